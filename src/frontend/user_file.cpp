#include "frontend/user_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <random>
#include <stdio.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/os_file.h"
#include "frontend/settings_file.h"

namespace quibel {

namespace {

namespace fs = std::filesystem;

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;

// The largest real file of each kind. A K7 tape of a 48 KB machine holds a
// few hundred recordings at most; a snapshot is its fixed part and one tape.
constexpr int64_t TAPE_CAP = 16 * MiB;
// A whole C90 cassette sampled at 48 kHz, 16 bits, stereo.
constexpr int64_t TAPE_RECORDING_CAP = 1024 * MiB;
constexpr int64_t SNAPSHOT_FIXED = 66349;
// The card's byte addresses are 31 bits, the made-up volume comes first.
constexpr int64_t SD_CAP = (int64_t(1) << 31) - 1 - 3072;
// Header, three paths and the recent files.
constexpr int64_t SETTINGS_CAP = SETTINGS_HEADER_SIZE + int64_t(3 + RECENT_FILES_MAX) * PATH_SIZE;
constexpr int64_t KEY_MAP_CAP = 300;
constexpr int64_t FIRMWARE_CAP = 16384;
// The image and five trap words.
constexpr int64_t USER_ROM_CAP = 16384 + 10;
// Far more than a listing that fills the machine's 48 KB.
constexpr int64_t KEYSIM_TEXT_CAP = 1 * MiB;
// The Z80's whole address space.
constexpr int64_t BINARY_CAP = 65536;
// Symbol files of large programs (a z88dk map lists every local label).
constexpr int64_t DEBUG_TEXT_CAP = 16 * MiB;
// A few lines of key=value.
constexpr int64_t DESKTOP_CONFIG_CAP = 64 * KiB;

constexpr size_t TEMP_RANDOM = 6;
constexpr size_t TEMP_BASE_MAX = 200; // of the file's name, in its temporary's
constexpr std::string_view TEMP_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int MAX_LINK_HOPS = 40;
// A temporary file modified this recently is never taken for stale, even
// when its lock can be taken (a writer between its create and its lock, or
// a file system whose locks do not reach other machines).
constexpr time_t TEMP_STALE_AGE_SECONDS = 15 * 60;
// The piece of a content written or compared at a time.
constexpr size_t CHUNK = 65536;

FileOutcome from_errno() {
    return file_outcome_from_errno(errno);
}

FileOutcome check_regular(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return file_outcome(FileError::is_folder);
    if (!S_ISREG(st.st_mode))
        return file_outcome(FileError::not_regular);
    return {};
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool pwrite_all(int fd, const uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

bool fd_fsync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void folder_fsync(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get()); // the rename is done; a folder that cannot be flushed changes nothing
}

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    if (cut == 0)
        return "/";
    return path.substr(0, cut);
}

// Opens a regular file of at most `cap` bytes for reading. Looked at
// before opening: opening a device or a FIFO may block or act.
FileOutcome open_regular(const fs::path& path, int64_t cap, UniqueFd& out, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0)
        return from_errno();
    if (FileOutcome r = check_regular(st); !r)
        return r;
    if (st.st_size > cap)
        return file_outcome(FileError::too_large, st.st_size, cap);
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in)
        return from_errno();
    if (::fstat(in.get(), &st) != 0)
        return from_errno();
    if (FileOutcome r = check_regular(st); !r)
        return r;
    if (st.st_size > cap)
        return file_outcome(FileError::too_large, st.st_size, cap);
    out = std::move(in);
    return {};
}

// Follows the symlinks at `path` to the name that is not a link: an existing
// file, or the name a dangling link points to.
FileOutcome resolve_links(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                target = current;
                return {};
            }
            return from_errno();
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return {};
        }
        std::array<char, PATH_MAX> buf{};
        ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n < 0)
            return from_errno();
        std::string link(buf.data(), size_t(n));
        if (link.empty())
            return file_outcome(FileError::missing);
        current = link.front() == '/' ? link : folder_of(current) + "/" + link;
    }
    return file_outcome_from_errno(ELOOP);
}

bool is_temp_name(std::string_view name) {
    const std::string_view suffix = USER_FILE_TEMP_SUFFIX;
    if (name.size() <= suffix.size() + TEMP_RANDOM)
        return false;
    const size_t at = name.size() - TEMP_RANDOM - suffix.size();
    if (name.substr(at, suffix.size()) != suffix)
        return false;
    return std::all_of(name.end() - TEMP_RANDOM, name.end(),
                       [](char c) { return TEMP_LETTERS.find(c) != std::string_view::npos; });
}

// Removes the temporary files of this program in `folder` that no running
// writer holds (a writer keeps its temporary file locked until it has been
// renamed) and that have not been modified for TEMP_STALE_AGE_SECONDS.
void remove_stale_temporaries(const std::string& folder) {
    UniqueFd dir_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd)
        return;
    DIR* dir = ::fdopendir(::dup(dir_fd.get()));
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temp_name(entry->d_name))
            continue;
        UniqueFd f(::openat(dir_fd.get(), entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!f)
            continue;
        struct stat st {};
        if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a writer is at work
        // Still the file just locked (not replaced meanwhile), and old?
        struct stat now {};
        if (::fstatat(dir_fd.get(), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
            now.st_mtime < ::time(nullptr) - TEMP_STALE_AGE_SECONDS)
            ::unlinkat(dir_fd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates and locks a new temporary file beside `target` with the
// permissions `mode` (less the umask), so that it is never open to more
// users than the file it replaces.
FileOutcome create_temp(const std::string& target, mode_t mode, UniqueFd& out, std::string& name) {
    static std::minstd_rand random(std::random_device{}());
    // A name of the file's own (shortened, so that the suffix always fits).
    const std::string folder = folder_of(target);
    std::string base = target.substr(target.find_last_of('/') + 1);
    if (base.size() > TEMP_BASE_MAX)
        base.resize(TEMP_BASE_MAX);
    const std::string stem = (target.find('/') == std::string::npos ? "" : folder + "/") + base;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + USER_FILE_TEMP_SUFFIX;
        for (size_t i = 0; i < TEMP_RANDOM; ++i)
            name += TEMP_LETTERS[random() % TEMP_LETTERS.size()];
        UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return from_errno();
        }
        ::flock(fd.get(), LOCK_EX);
        // Another run may have taken it for stale between the open and the lock.
        struct stat mine {
        }, named{};
        if (::fstat(fd.get(), &mine) != 0 || ::lstat(name.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev)
            continue;
        out = std::move(fd);
        return {};
    }
    return file_outcome_from_errno(EEXIST);
}

bool temp_fails_over_to_in_place(const FileOutcome& r) {
    switch (r.sys_errno) {
    case EACCES:
    case EPERM:
    case ENOSPC:
    case EDQUOT:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

// Writes the content's bytes [from, to) at the same offsets of `fd`, a
// piece at a time.
FileOutcome write_range(int fd, const UserFileSource& source, int64_t from, int64_t to,
                        std::span<uint8_t> buf) {
    for (int64_t at = from; at < to;) {
        const auto piece = buf.first(size_t(std::min<int64_t>(int64_t(buf.size()), to - at)));
        if (FileOutcome r = source(at, piece); !r)
            return r;
        if (!pwrite_all(fd, piece.data(), piece.size(), off_t(at)))
            return from_errno();
        at += int64_t(piece.size());
    }
    return {};
}

// Rewrites the open file `fd` (whose size is `old_size`) with the content.
// Room for a longer content is taken first, so that a full disk fails while
// the old content is still whole; then the content is written, flushed and,
// when the file is readable, read back. The content may be read from the
// same file: each piece is taken before the file's piece at its offset is
// written.
FileOutcome rewrite_in_place(int fd, bool readable, int64_t old_size, int64_t new_size,
                             const UserFileSource& source) {
    std::vector<uint8_t> buffers;
    try {
        buffers.resize(2 * CHUNK);
    } catch (const std::bad_alloc&) {
        return file_outcome_from_errno(ENOMEM);
    }
    const std::span<uint8_t> buf(buffers.data(), CHUNK), back(buffers.data() + CHUNK, CHUNK);
    if (new_size > old_size) {
        if (os_space_reserve(fd, new_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return from_errno();
        // The part past the old end first: a failure there leaves the old
        // content as it was once the file is cut back.
        FileOutcome r = write_range(fd, source, old_size, new_size, buf);
        if (r && !fd_fsync(fd))
            r = from_errno();
        if (!r) {
            while (::ftruncate(fd, off_t(old_size)) != 0 && errno == EINTR) {
            }
            return r;
        }
    }
    if (FileOutcome r = write_range(fd, source, 0, std::min(new_size, old_size), buf); !r)
        return r;
    if (new_size < old_size && ::ftruncate(fd, off_t(new_size)) != 0)
        return from_errno();
    if (!fd_fsync(fd))
        return from_errno();
    if (!readable)
        return {};
    int64_t done = 0;
    while (done < new_size) {
        const size_t want = size_t(std::min<int64_t>(int64_t(CHUNK), new_size - done));
        ssize_t n = ::pread(fd, back.data(), want, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return file_outcome(FileError::verify_failed);
        if (FileOutcome r = source(done, buf.first(size_t(n))); !r)
            return r;
        if (std::memcmp(back.data(), buf.data(), size_t(n)) != 0)
            return file_outcome(FileError::verify_failed);
        done += n;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != new_size)
        return file_outcome(FileError::verify_failed);
    return {};
}

} // namespace

int64_t user_file_cap(UserFileKind kind) {
    switch (kind) {
    case UserFileKind::tape:
        return TAPE_CAP;
    case UserFileKind::tape_recording:
        return TAPE_RECORDING_CAP;
    case UserFileKind::sd_image:
        return SD_CAP;
    case UserFileKind::snapshot:
        return SNAPSHOT_FIXED + TAPE_CAP;
    case UserFileKind::settings:
        return SETTINGS_CAP;
    case UserFileKind::key_map:
        return KEY_MAP_CAP;
    case UserFileKind::firmware:
        return FIRMWARE_CAP;
    case UserFileKind::user_rom:
        return USER_ROM_CAP;
    case UserFileKind::keysim_text:
        return KEYSIM_TEXT_CAP;
    case UserFileKind::binary:
        return BINARY_CAP;
    case UserFileKind::debug_text:
        return DEBUG_TEXT_CAP;
    case UserFileKind::desktop_config:
        return DESKTOP_CONFIG_CAP;
    case UserFileKind::screenshot:
    case UserFileKind::printer:
    case UserFileKind::trace:
        return 0;
    }
    return 0;
}

FileOutcome user_file_read(const fs::path& path, UserFileKind kind, std::vector<uint8_t>& out,
                           size_t spare) {
    if (path.empty())
        return file_outcome(FileError::missing);
    const int64_t cap = user_file_cap(kind);
    struct stat st {};
    UniqueFd in;
    if (FileOutcome r = open_regular(path, cap, in, st); !r)
        return r;
    std::vector<uint8_t> bytes;
    try {
        // Read to the end (a file may grow, or report no size), never past the cap.
        size_t done = 0;
        const size_t expected = size_t(std::min<int64_t>(st.st_size, cap));
        bytes.reserve(expected + 1 + spare); // no copy when the size was right
        bytes.resize(expected + 1);
        for (;;) {
            if (done == bytes.size()) {
                if (int64_t(done) > cap)
                    return file_outcome(FileError::too_large, int64_t(done), cap);
                bytes.resize(std::min<size_t>(size_t(cap) + 1, std::max<size_t>(2 * done, 4096)));
            }
            ssize_t n = ::read(in.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return from_errno();
            }
            if (n == 0)
                break;
            done += size_t(n);
        }
        if (int64_t(done) > cap)
            return file_outcome(FileError::too_large, int64_t(done), cap);
        bytes.resize(done);
        bytes.resize(done + spare, 0);
    } catch (const std::bad_alloc&) {
        return file_outcome_from_errno(ENOMEM);
    }
    out = std::move(bytes);
    return {};
}

FileOutcome user_file_read_prefix(const fs::path& path, size_t count, std::vector<uint8_t>& out) {
    if (path.empty())
        return file_outcome(FileError::missing);
    struct stat st {};
    UniqueFd in;
    if (FileOutcome r = open_regular(path, INT64_MAX, in, st); !r)
        return r;
    std::vector<uint8_t> bytes(count);
    size_t done = 0;
    if (FileOutcome r = user_file_read_at(in, 0, bytes, done); !r)
        return r;
    bytes.resize(done);
    out = std::move(bytes);
    return {};
}

FileOutcome user_file_open_read(const fs::path& path, UserFileKind kind, UniqueFd& out,
                                int64_t& size) {
    if (path.empty())
        return file_outcome(FileError::missing);
    struct stat st {};
    UniqueFd in;
    if (FileOutcome r = open_regular(path, user_file_cap(kind), in, st); !r)
        return r;
    out = std::move(in);
    size = st.st_size;
    return {};
}

FileOutcome user_file_read_at(const UniqueFd& file, int64_t offset, std::span<uint8_t> out,
                              size_t& got) {
    got = 0;
    if (!file)
        return file_outcome_from_errno(EBADF);
    while (got < out.size()) {
        ssize_t n =
            ::pread(file.get(), out.data() + got, out.size() - got, off_t(offset) + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return from_errno();
        if (n == 0)
            break;
        got += size_t(n);
    }
    return {};
}

namespace {

// Gives `from` the name `to` unless a file already has it (EEXIST).
int rename_new(const char* from, const char* to) {
    int r = os_rename_noreplace(from, to);
    if (r == 0 || (errno != EINVAL && errno != ENOSYS))
        return r;
    // A file system without the no-replace rename: a second name (which
    // never replaces), then the first one removed; without hard links, a
    // rename of a name seen free.
    r = ::link(from, to);
    if (r == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return r;
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return errno == ENOENT ? ::rename(from, to) : -1;
}

FileOutcome write_file(const fs::path& path, int64_t size, const UserFileSource& source,
                       UniqueFd* written, bool replace) {
    if (path.empty())
        return file_outcome(FileError::missing);
    std::string target;
    if (replace) {
        if (FileOutcome r = resolve_links(path.string(), target); !r)
            return r;
    } else {
        target = path.string();
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0)
            return file_outcome_from_errno(EEXIST);
    }

    // What stands there now, and may the user write it?
    struct stat st {};
    UniqueFd existing;
    bool readable = true;
    auto in_place = [&] {
        FileOutcome r = rewrite_in_place(existing.get(), readable, st.st_size, size, source);
        if (r && readable && written != nullptr)
            *written = std::move(existing);
        return r;
    };
    if (::stat(target.c_str(), &st) == 0) {
        if (FileOutcome r = check_regular(st); !r)
            return r;
        existing.reset(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!existing && errno == EACCES) {
            readable = false;
            existing.reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        }
        if (!existing)
            return from_errno();
        if (::fstat(existing.get(), &st) != 0)
            return from_errno();
        if (FileOutcome r = check_regular(st); !r)
            return r;
        // Every name of a multiply-linked file must see the new content.
        if (st.st_nlink > 1)
            return in_place();
    } else if (errno != ENOENT) {
        return from_errno();
    }

    const std::string folder = folder_of(target);
    remove_stale_temporaries(folder);
    // Born with the permissions of the file it replaces (a new file: the
    // umask's); the group's bits wait until the file has the old file's
    // group.
    const bool other_group = existing && st.st_gid != ::getegid();
    const mode_t mode = existing ? (st.st_mode & (other_group ? 0707 : 0777)) : 0666;
    UniqueFd temp;
    std::string temp_name;
    FileOutcome made = create_temp(target, mode, temp, temp_name);
    if (!made) {
        if (existing && temp_fails_over_to_in_place(made))
            return in_place();
        return made;
    }
    // The temporary file stays open, and so locked, until it has been
    // renamed: another writer's clean-up never takes it for stale.
    auto drop_temp = [&] {
        ::unlink(temp_name.c_str());
        temp.reset();
    };
    if (existing) {
        // The owner and group are kept when allowed; a group that could not
        // be kept gets none of the old group's rights.
        bool group_kept = !other_group;
        if (st.st_uid != ::geteuid() || other_group) {
            struct stat now {};
            if (::fchown(temp.get(), st.st_uid, st.st_gid) != 0)
                (void)::fchown(temp.get(), uid_t(-1), st.st_gid); // the group alone
            group_kept = ::fstat(temp.get(), &now) == 0 && now.st_gid == st.st_gid;
        }
        ::fchmod(temp.get(), st.st_mode & (group_kept ? 07777 : 07707));
    }
    FileOutcome filled;
    {
        std::vector<uint8_t> buf;
        try {
            buf.resize(size_t(std::min<int64_t>(size, int64_t(CHUNK))));
        } catch (const std::bad_alloc&) {
            filled = file_outcome_from_errno(ENOMEM);
        }
        for (int64_t at = 0; filled && at < size;) {
            const auto piece = std::span<uint8_t>(buf).first(
                size_t(std::min<int64_t>(int64_t(buf.size()), size - at)));
            filled = source(at, piece);
            if (filled && !write_all(temp.get(), piece.data(), piece.size()))
                filled = from_errno();
            at += int64_t(piece.size());
        }
    }
    if (filled && !fd_fsync(temp.get()))
        filled = from_errno();
    if (!filled) {
        drop_temp();
        if (existing && temp_fails_over_to_in_place(filled))
            return in_place();
        return filled;
    }
    if ((replace ? ::rename(temp_name.c_str(), target.c_str())
                 : rename_new(temp_name.c_str(), target.c_str())) != 0) {
        FileOutcome r = from_errno();
        drop_temp();
        return r;
    }
    folder_fsync(folder);
    ::flock(temp.get(), LOCK_UN);
    if (written != nullptr)
        *written = std::move(temp);
    return {};
}

} // namespace

FileOutcome user_file_write(const fs::path& path, int64_t size, const UserFileSource& source,
                            UniqueFd* written) {
    return write_file(path, size, source, written, true);
}

FileOutcome user_file_write_new(const fs::path& path, std::span<const uint8_t> data) {
    return write_file(
        path, int64_t(data.size()),
        [data](int64_t at, std::span<uint8_t> out) {
            std::memcpy(out.data(), data.data() + at, out.size());
            return FileOutcome{};
        },
        nullptr, false);
}

FileOutcome user_file_write(const fs::path& path, std::span<const uint8_t> data) {
    return user_file_write(path, int64_t(data.size()), [data](int64_t at, std::span<uint8_t> out) {
        std::memcpy(out.data(), data.data() + at, out.size());
        return FileOutcome{};
    });
}

FileOutcome user_file_create_empty(const fs::path& path) {
    if (path.empty())
        return file_outcome(FileError::missing);
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (out)
        return {};
    if (errno != EEXIST)
        return from_errno();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return from_errno();
    return check_regular(st);
}

FileOutcome user_file_remove(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FileOutcome{} : from_errno();
    if (!S_ISLNK(st.st_mode)) {
        if (FileOutcome r = check_regular(st); !r)
            return r;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return from_errno();
    return {};
}

namespace {

constexpr int ASIDE_NAMES = 99;

std::string aside_name(const fs::path& path, std::string_view suffix, int n) {
    std::string name = path.string() + std::string(suffix);
    if (n > 1)
        name += "-" + std::to_string(n);
    return name;
}

} // namespace

std::string user_file_aside_name(const fs::path& path, std::string_view suffix) {
    for (int n = 1; n <= ASIDE_NAMES; ++n) {
        std::string name = aside_name(path, suffix, n);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

FileOutcome user_file_keep_aside(const fs::path& path, std::string_view suffix,
                                 std::string& kept_as) {
    for (int n = 1; n <= ASIDE_NAMES; ++n) {
        std::string name = aside_name(path, suffix, n);
        if (rename_new(path.c_str(), name.c_str()) == 0) {
            folder_fsync(folder_of(name));
            kept_as = std::move(name);
            return {};
        }
        if (errno != EEXIST)
            return from_errno();
    }
    return file_outcome_from_errno(EEXIST);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

FileOutcome user_file_open_append(const fs::path& path, UniqueFd& out) {
    if (path.empty())
        return file_outcome(FileError::missing);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (FileOutcome r = check_regular(st); !r)
            return r;
    }
    UniqueFd f(::open(path.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (!f)
        return from_errno();
    if (::fstat(f.get(), &st) != 0)
        return from_errno();
    if (FileOutcome r = check_regular(st); !r)
        return r;
    out = std::move(f);
    return {};
}

FileOutcome user_file_append(const UniqueFd& file, std::span<const uint8_t> data) {
    if (!file)
        return file_outcome_from_errno(EBADF);
    if (!write_all(file.get(), data.data(), data.size()))
        return from_errno();
    return {};
}

} // namespace quibel
