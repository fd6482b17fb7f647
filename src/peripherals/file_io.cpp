/*
 * Reads whole regular files into memory and creates empty ones, with a UniqueFd holding the
 * descriptor in both cases.
 */
#include "peripherals/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "state/unique_fd.h"

namespace quibel {

ReadResult read_whole_file(const std::string& path, std::vector<uint8_t>& out, int64_t max_size,
                           int64_t spare) {
    if (path.empty())
        return ReadResult::missing;
    UniqueFd in;
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; it is
    // refused just below.
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::failed;
    if (st.st_size > max_size)
        return ReadResult::too_large;
    std::vector<uint8_t> bytes;
    try {
        // New elements are zero, which gives the `spare` bytes behind the content their value.
        bytes.resize(static_cast<size_t>(st.st_size + spare));
    } catch (const std::bad_alloc&) {
        return ReadResult::failed;
    }
    size_t done = 0;
    const auto want = static_cast<size_t>(st.st_size);
    // A read may deliver less than asked, so this goes on until the size given by fstat is
    // reached.
    while (done < want) {
        ssize_t n = ::read(in.fd, bytes.data() + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ReadResult::failed; // error, or the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    out = std::move(bytes);
    return ReadResult::ok;
}

bool create_empty_file(const std::string& path) {
    UniqueFd out;
    // With O_EXCL the test for an existing file and the creation are a single step, so a file that
    // appears meanwhile is not opened.
    out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return out.fd >= 0;
}

} // namespace quibel
