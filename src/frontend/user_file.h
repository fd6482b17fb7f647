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
// existing file keeps its permissions, which its temporary file has from
// its creation on; a new one gets the umask's. A file
// with several hard links, or one whose folder cannot hold the temporary
// file, is rewritten in place instead (room reserved first, then written,
// flushed and read back). A writer holds a lock on its temporary file until
// the rename; temporary files left by a killed run of this program (no lock
// held, not modified for a quarter of an hour) are removed the next time it
// writes in their folder.
//
// Failures come back as a FileOutcome: what went wrong as a value (with the
// system's error number and, for a size, the figures), which the host turns
// into text in its language.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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
    debug_text,     // debugger symbol files and scripts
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

class UniqueFd;

// Gives the content's bytes from `offset` on, out.size() of them (never past
// the size given to the writer); a failure ends the write with its reason.
using UserFileSource = std::function<FileOutcome(int64_t offset, std::span<uint8_t> out)>;

// The same for a content of `size` bytes taken a piece at a time, in order
// (a content too large to be held whole). An in-place rewrite asks for each
// piece before it writes over the file's bytes at its offset, and asks again
// to check what it reads back, so the source may read the old file itself.
// On success `written`, when given, receives a descriptor open for reading on
// the file now at the path (empty when there is none to give).
FileOutcome user_file_write(const std::filesystem::path& path, int64_t size,
                            const UserFileSource& source, UniqueFd* written = nullptr);

// Opens a regular file for reading, never blocking, and gives its size,
// which must not pass the kind's cap.
FileOutcome user_file_open_read(const std::filesystem::path& path, UserFileKind kind, UniqueFd& out,
                                int64_t& size);
// Reads out.size() bytes at `offset` of a file opened by
// user_file_open_read; `got` tells how many there were before its end.
FileOutcome user_file_read_at(const UniqueFd& file, int64_t offset, std::span<uint8_t> out,
                              size_t& got);

// Writes a new file at `path` as user_file_write does, but never replaces
// one: a name that exists, or is taken meanwhile by another program, fails
// with EEXIST (and the other file stays as it is).
FileOutcome user_file_write_new(const std::filesystem::path& path, std::span<const uint8_t> data);

// Creates an empty file when nothing exists at `path` (an existing file is
// left alone and is not an error; anything but a regular file is).
FileOutcome user_file_create_empty(const std::filesystem::path& path);

// Deletes the file (or the symlink) at `path`; a missing one is not an error,
// a folder or other non-regular file is refused.
FileOutcome user_file_remove(const std::filesystem::path& path);

// Moves the file (or the symlink) at `path` to the first free name of
// `path` + `suffix`, `path` + `suffix` + "-2" ... "-99", never replacing a
// file, so that a file the program cannot use is kept for the user; `kept_as`
// receives the name.
FileOutcome user_file_keep_aside(const std::filesystem::path& path, std::string_view suffix,
                                 std::string& kept_as);
// The name user_file_keep_aside would give the file now (empty when none of
// the names is free).
std::string user_file_aside_name(const std::filesystem::path& path, std::string_view suffix);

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

// The name pattern of this program's temporary files: `name` followed by
// this suffix and six letters or digits.
inline constexpr const char* USER_FILE_TEMP_SUFFIX = ".quibel-tmp-";

} // namespace quibel
