// The one way every user file is read and written.
//
// Reading never blocks: a FIFO, a device, a socket or a folder in place of a
// file is refused before anything is read, and each kind of file has a size
// cap, the size its largest real file needs.
//
// Writing replaces a file atomically, as a plain open would allow it: the
// bytes go to a temporary file beside the target (after following symlinks),
// which is flushed and renamed over it, and the folder is flushed. A target
// the user may not write, or that is not a regular file, is refused. An
// existing file keeps its permissions; a new one gets the umask's. A file
// with several hard links, or one whose folder cannot hold the temporary
// file, is rewritten in place instead (room reserved first, then written,
// flushed and read back). Temporary files left by a killed run of this
// program are removed the next time it writes in their folder.
//
// Failures come back as a FileOutcome: what went wrong as a value (with the
// system's error number and, for a size, the figures), which the host turns
// into text in its language.
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/file_outcome.h"

namespace quibel {

// The kinds of user file, each with its own size cap for reading.
enum class UserFileKind : uint8_t {
    tape,           // K7 image
    tape_recording, // WAV recording of a tape
    sd_image,       // .sd card image
    snapshot,       // .mrx: fixed part and a tape
    screenshot,     // written only
    settings,       // quibel.ini
    key_map,        // quibel.key
    firmware,       // BASIC, VxDOS and character generator images
    user_rom,       // quibel.rom
    keysim_text,    // text typed by the keyboard simulation
    printer,        // appended to only
    trace,          // debugger trace, written only
    binary,         // debugger "Load binary file"
    desktop_config, // the desktop's own settings read by the program (user-dirs.dirs)
};

// Largest file of the kind that is read (0: the kind is never read).
int64_t user_file_cap(UserFileKind kind);

// Reads a whole regular file into `out`, followed by `spare` zero bytes.
// `out` is changed only on success.
FileOutcome user_file_read(const std::filesystem::path& path, UserFileKind kind,
                           std::vector<uint8_t>& out, size_t spare = 0);

// The first `count` bytes (fewer when the file is shorter) of a regular
// file, whatever its size.
FileOutcome user_file_read_prefix(const std::filesystem::path& path, size_t count,
                                  std::vector<uint8_t>& out);

// Replaces the file at `path` (the file a symlink names) with `data`, as the
// header describes. On failure the old content is intact, or the failure is
// verify_failed (an in-place rewrite that could not be completed), and no
// temporary file is left.
FileOutcome user_file_write(const std::filesystem::path& path, std::span<const uint8_t> data);

// Creates an empty file when nothing exists at `path` (an existing file is
// left alone and is not an error; anything but a regular file is).
FileOutcome user_file_create_empty(const std::filesystem::path& path);

// Deletes the file (or the symlink) at `path`; a missing one is not an error,
// a folder or other non-regular file is refused.
FileOutcome user_file_remove(const std::filesystem::path& path);

// A file descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens a regular file for appending, creating it (umask applied) when
// missing; never blocks on a FIFO, refuses what is not a regular file.
FileOutcome user_file_open_append(const std::filesystem::path& path, UniqueFd& out);
// Writes all of `data` at the end of a file opened by user_file_open_append.
FileOutcome user_file_append(const UniqueFd& file, std::span<const uint8_t> data);

// A regular file opened to be read in pieces (a recording too large to
// hold in memory), with the checks of user_file_read: never blocks, regular
// files only, refused above the kind's cap.
struct UserFileInput {
    UniqueFd fd;
    int64_t size = 0; // when opened
};
FileOutcome user_file_open_read(const std::filesystem::path& path, UserFileKind kind,
                                UserFileInput& out);
// Reads up to `out.size()` bytes at `offset`; `got` is fewer at the end.
FileOutcome user_file_read_at(const UserFileInput& in, int64_t offset, std::span<uint8_t> out,
                              size_t& got);

// A file replaced by content written in pieces (a recording too large to
// hold in memory), with the guarantees of user_file_write: the pieces go to
// a locked temporary file beside the target (after following symlinks),
// which takes the target's permissions and replaces it at the commit. A
// file with several hard links, or one whose folder cannot hold the
// temporary file, is written in place instead, cut to its new length at the
// commit. A stream neither committed nor abandoned is abandoned when it goes
// out of scope: the temporary file is removed and the target left as it was
// (unless written in place).
struct UserFileStream {
    std::string target;    // the file replaced (symlinks followed)
    std::string temp_name; // empty when written in place
    UniqueFd fd;
    int64_t written = 0;
    UserFileStream() = default;
    UserFileStream(UserFileStream&&) = default;
    UserFileStream& operator=(UserFileStream&&) = default;
    ~UserFileStream();
};
FileOutcome user_file_stream_open(const std::filesystem::path& path, UserFileStream& out);
FileOutcome user_file_stream_write(UserFileStream& stream, std::span<const uint8_t> data);
// Flushes the content and puts it in place of the target.
FileOutcome user_file_stream_commit(UserFileStream& stream);
void user_file_stream_abandon(UserFileStream& stream);

// The name pattern of this program's temporary files: `name` followed by
// this suffix and six letters or digits.
inline constexpr const char* USER_FILE_TEMP_SUFFIX = ".quibel-tmp-";

} // namespace quibel
