/*
 * Saves bytes by filling a mkstemp file beside the target, syncing and closing it, then renaming
 * it into place; a failure once that file exists unlinks it and returns false.
 */
#include "state/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/unique_fd.h"

namespace quibel {

namespace {

// A write may take only part of the data or be interrupted by a signal, so the loop goes on from
// where it stopped.
bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

bool write_file_atomic(const std::string& path, std::span<const uint8_t> data, bool regular_only) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && regular_only && !S_ISREG(st.st_mode))
        return false;

    std::string tmp = path + ".quibel-tmp-XXXXXX";
    UniqueFd out;
    out.fd = ::mkstemp(tmp.data());
    if (out.fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    ::fchmod(out.fd, exists ? (st.st_mode & 07777) : 0644);
    bool ok = write_all(out.fd, data.data(), data.size()) && ::fsync(out.fd) == 0;
    // The close runs even after a failed write, and its own error also prevents the rename.
    ok = (::close(out.fd) == 0) && ok;
    out.fd = -1;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace quibel
