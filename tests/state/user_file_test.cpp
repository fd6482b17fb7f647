// The file layer under every reader and writer: each writer against the
// targets that break a naive atomic replace, each reader against the files
// that hang or exhaust a naive reader, and the layer's own rules.
//
// Every case runs in a child process with a bound on its time (a hang is a
// failure, never a timing figure). When the tests run as root the child
// drops to an unprivileged user, so that permissions mean what they mean to
// a user.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/debugger.h"
#include "debugger/debugger.h"
#include "frontend/debug_files.h"
#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "frontend/key_map_file.h"
#include "frontend/machine_files.h"
#include "frontend/path_field.h"
#include "frontend/printer_file.h"
#include "frontend/screenshot.h"
#include "frontend/sd_file.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_file.h"
#include "frontend/user_file.h"
#include "machine/system.h"
#include "support/file_outcome_print.h"
#include "support/test_env.h"

namespace quibel {
namespace {

namespace fs = std::filesystem;

// Serves as the user id and as the group id of the child. The group test near the end compares a
// file's group with it.
constexpr uid_t NOBODY = 65534;
constexpr int CHILD_TIME_LIMIT_MS = 30000;

struct Outcome {
    FileOutcome result;
    bool state_unchanged = true;
    bool hung = false;
    bool died = false;
};

// Crosses the pipe as raw bytes, which works because the child is a fork of this same program. It
// must hold plain values only: a string or vector member would arrive as a pointer into the dead
// child's memory.
struct ChildReport {
    FileOutcome result;
    bool state_unchanged;
};

// Runs `fn` in a child process, as an unprivileged user when root.
Outcome run_isolated(const std::function<ChildReport()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0)
        return Outcome{{}, false, false, true};
    // The child works on its own copy of everything `fn` captured. Changes to the machine stay in
    // the child, and the parent learns only what is in the report and what happened to the files.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The order matters. Groups go first, because after setuid the process no longer has the
        // right to change them, and a supplementary group left over from root could still open
        // files that the test expects to be closed.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0))
            ::_exit(2);
        ChildReport report = fn();
        // The child leaves through _exit, so it neither runs the exit handlers nor flushes the
        // buffered output that it inherited from the test program.
        const ssize_t n = ::write(fds[1], &report, sizeof report);
        ::_exit(n == sizeof report ? 0 : 3);
    }
    ::close(fds[1]);
    Outcome out;
    pollfd p{fds[0], POLLIN, 0};
    // A return of 0 means the time ran out. If the child dies without a report, the last write end
    // of the pipe closes, poll wakes up, the read gets 0 bytes and the child counts as died. This
    // needs the parent's own write end closed first, or every crash would look like a hang.
    if (::poll(&p, 1, CHILD_TIME_LIMIT_MS) <= 0) {
        ::kill(pid, SIGKILL);
        out.hung = true;
    } else {
        ChildReport report{};
        if (::read(fds[0], &report, sizeof report) == sizeof report) {
            out.result = report.result;
            out.state_unchanged = report.state_unchanged;
        } else {
            out.died = true;
        }
    }
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    return out;
}

// Gives each writer something to save: a tape, a card, a changed key and filled RAM. The machine
// keeps a pointer to `host`, so the caller's Host must outlive the returned system.
std::unique_ptr<FrontendSystem> make_machine(Host& host) {
    auto sys = std::make_unique<FrontendSystem>();
    sys->core.host = &host;
    TapeDeck& t = sys->core.tape;
    t.loaded = true;
    t.length = 5000;
    t.capacity = 5001;
    t.data.resize(5001);
    for (int i = 0; i < 5000; ++i)
        t.data[size_t(i)] = uint8_t(i * 7);
    t.modified = true;
    SdController& sd = sys->core.sd;
    std::vector<uint8_t> card(6000);
    for (size_t i = 0; i < card.size(); ++i)
        card[i] = uint8_t(i * 13);
    // The card holds 6000 bytes and the capacity below is set to SD_PREFIX more than that, so the
    // two must be changed together.
    sd_card_assign(sd.card, card);
    sd.capacity = SD_PREFIX + int32_t(card.size());
    sd.modified = true;
    sys->core.keymap.code[3] = 0x1FE;
    std::array<uint8_t, RAM_SIZE> ram;
    for (size_t i = 0; i < ram.size(); ++i)
        ram[i] = uint8_t(i);
    machine_ram_load(sys->core.machine, ram);
    return sys;
}

// Subfolders are searched as well, which covers `real`, where the symlink case keeps the file that
// is written. With the error_code overloads a folder that cannot be read ends the search with
// false instead of an exception.
bool has_temporaries(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(USER_FILE_TEMP_SUFFIX) != std::string::npos)
            return true;
    return false;
}

// Uses plain stdio, so that preparing a case does not depend on the layer under test. A failed
// ASSERT returns from this helper only, and the calling test goes on.
void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// ---- Writers.

struct Writer {
    const char* name;
    // Must be the name that `write` uses inside the folder: the test puts its target there before
    // the writer runs and reads the result from there afterwards.
    const char* file_name;
    bool appends; // the printer adds to the file instead of replacing it
    FileOutcome (*write)(FrontendSystem& sys, const fs::path& folder);
};

// tape_save takes no path. The target is stored in the machine's media first, and the card writer
// below works the same way.
FileOutcome write_tape(FrontendSystem& sys, const fs::path& folder) {
    path_store(*sys.core.host, sys.media.tape_path, (folder / "t.k7").string());
    return tape_save(sys);
}
FileOutcome write_sd(FrontendSystem& sys, const fs::path& folder) {
    path_store(*sys.core.host, sys.media.sd_path, (folder / "c.sd").string());
    return sd_save(sys);
}
FileOutcome write_snapshot(FrontendSystem& sys, const fs::path& folder) {
    return snapshot_write(sys, (folder / "s.mrx").string());
}
FileOutcome write_screenshot(FrontendSystem& sys, const fs::path& folder) {
    return screenshot_write(screen_frame(sys.core), (folder / "p.bmp").string());
}
// settings_save is given no path either: pointing the quick folder at `folder` is what makes the
// settings file land there.
FileOutcome write_settings(FrontendSystem& sys, const fs::path& folder) {
    path_store(*sys.core.host, sys.settings.quick_folder, folder.string() + "/");
    return settings_save(sys);
}
FileOutcome write_key_map(FrontendSystem& sys, const fs::path& folder) {
    return key_map_save(sys.core, (folder / KEY_MAP_FILE_NAME).string());
}
FileOutcome write_trace(FrontendSystem& sys, const fs::path& folder) {
    Debugger dbg(sys.core);
    return debugger_history_write(dbg, (folder / TRACE_FILE_NAME).string());
}
FileOutcome write_printer(FrontendSystem&, const fs::path& folder) {
    PrinterFile printer;
    printer.folder = folder.string();
    FileOutcome first;
    bool stopped = false;
    // The bytes go in one at a time and the loop does not stop at a failure. `first` starts as a
    // success and takes the first failing outcome, so a later success cannot hide it.
    for (char c : std::string("10 LPRINT\r\n")) {
        FileOutcome r = printer_file_write(printer, "", uint8_t(c), stopped);
        if (first && !r)
            first = r;
    }
    return first;
}

// The tests pick a row by its index, and the first column becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
const Writer WRITERS[] = {
    {"tape", "t.k7", false, write_tape},
    {"sd", "c.sd", false, write_sd},
    {"snapshot", "s.mrx", false, write_snapshot},
    {"screenshot", "p.bmp", false, write_screenshot},
    {"settings", SETTINGS_FILE_NAME, false, write_settings},
    {"key_map", KEY_MAP_FILE_NAME, false, write_key_map},
    {"trace", TRACE_FILE_NAME, false, write_trace},
    {"printer", PRINTER_FILE_NAME, true, write_printer},
};

enum class Target {
    read_only_file,
    read_only_folder, // with a writable file
    symlink,
    hard_links,
    fifo,
    device,
    folder,
    full_disk,
};

const char* target_name(Target t) {
    // Indexed by the enum's value, so the order must be that of Target. A value added there
    // without a name here would read past the end of the array.
    constexpr const char* names[] = {"read_only_file", "read_only_folder", "symlink", "hard_links",
                                     "fifo",           "device",           "folder",  "full_disk"};
    return names[int(t)];
}

class WriterTest : public ::testing::TestWithParam<std::tuple<int, Target>> {
  protected:
    // Runs even when an ASSERT has ended the test early, and before `dir_` is destroyed. A folder
    // left at 0555 or a tmpfs still mounted would keep the temporary folder from being removed.
    void TearDown() override {
        ::chmod(folder_.c_str(), 0777);
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }

    // A page of old content: appending to it needs a new block.
    std::vector<uint8_t> old_content() const {
        std::vector<uint8_t> old(4096);
        for (size_t i = 0; i < old.size(); ++i)
            old[i] = uint8_t('a' + i % 26);
        return old;
    }

    test::TempDir dir_;
    fs::path folder_;
    // Set only after the mount has succeeded, so that TearDown does not try to unmount a plain
    // folder.
    bool mounted_ = false;
};

// The writer runs once in a plain folder to get the expected bytes, then in a child process
// against the prepared target. The reported outcome and the content found afterwards must agree
// with each other.
TEST_P(WriterTest, EndsWithTheOldOrTheNewContentAndSaysWhatHappened) {
    const Writer& w = WRITERS[std::get<0>(GetParam())];
    const Target target = std::get<1>(GetParam());
    Host host;
    auto sys = make_machine(host);

    // What the writer writes in a plain folder.
    const fs::path scratch = dir_ / "scratch";
    fs::create_directory(scratch);
    ASSERT_TRUE(w.write(*sys, scratch));
    // These bytes are compared with what the same machine writes into another folder later, so a
    // writer's output must not depend on the folder or on the time. A timestamp in a file format
    // would break this test.
    const std::vector<uint8_t> written = test::read_file(scratch / w.file_name);
    ASSERT_FALSE(written.empty());

    ::chmod(dir_.path().c_str(), 0755);
    // Under root the child becomes another user: the 0755 above lets it pass through the outer
    // folder, and 0777 lets it create files in this one. The targets below get 0666 for the same
    // reason, whatever the umask is.
    folder_ = dir_ / "case";
    fs::create_directory(folder_);
    ::chmod(folder_.c_str(), 0777);
    const fs::path name = folder_ / w.file_name;
    fs::path content_file = name; // where the content ends up
    const std::vector<uint8_t> old = old_content();
    // For the printer the expected result is the 4096 old bytes followed by the new ones, for the
    // other writers the new bytes alone.
    std::vector<uint8_t> fresh = w.appends ? old : std::vector<uint8_t>{};
    fresh.insert(fresh.end(), written.begin(), written.end());

    // A default outcome is a success. The cases below that leave `expected` alone require the
    // write to work.
    FileOutcome expected;
    switch (target) {
    case Target::read_only_file:
        write_bytes(name, old);
        ::chmod(name.c_str(), 0444);
        // The folder is writable, so a rename over this file would succeed although its mode is
        // 0444. The writer has to respect the file's own permissions and refuse.
        expected = file_outcome_from_errno(EACCES);
        break;
    // No temporary file can be created in a 0555 folder, yet the file itself is writable. The
    // write must still succeed, by rewriting the file in place, which the inode check below
    // confirms.
    case Target::read_only_folder:
        write_bytes(name, old);
        ::chmod(name.c_str(), 0666);
        ::chmod(folder_.c_str(), 0555);
        break;
    case Target::symlink:
        fs::create_directory(folder_ / "real");
        ::chmod((folder_ / "real").c_str(), 0777);
        content_file = folder_ / "real" / "target";
        write_bytes(content_file, old);
        ::chmod(content_file.c_str(), 0666);
        // The link's text is relative and is resolved from the folder that holds the link, so it
        // leads to `content_file` whatever the current directory is.
        fs::create_symlink(fs::path("real") / "target", name);
        break;
    case Target::hard_links:
        write_bytes(name, old);
        ::chmod(name.c_str(), 0666);
        // A rename would give `name` a new inode and leave `other` with the old content. Both
        // names must end with the new content, so this file too has to be rewritten in place.
        fs::create_hard_link(name, folder_ / "other");
        break;
    case Target::fifo:
        // With no reader at the other end, a plain blocking open for writing would never return.
        // This is the case the time limit is there for.
        ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        expected = file_outcome(FileError::not_regular);
        break;
    case Target::device:
        // Replacing the node by a regular file would look like a successful write. The comparison
        // of file kinds below would catch that.
        if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "mknod of a device node needs root (" << std::strerror(errno) << ")";
        expected = file_outcome(FileError::not_regular);
        break;
    case Target::folder:
        fs::create_directory(name);
        expected = file_outcome(FileError::is_folder);
        break;
    case Target::full_disk: {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                         << "): the full-disk case needs root";
        // The mount hides what the folder held before, so the target and the filler are created
        // only after it.
        mounted_ = true;
        write_bytes(name, old);
        ::chmod(name.c_str(), 0666);
        // Fill what is left.
        int fill = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT, 0666);
        // The old file is written before the disk is filled and so keeps its page. Appending to
        // its 4096 bytes needs another page and fails, and so does a replacement of 4097 bytes,
        // while one of 4096 or fewer still fits.
        std::vector<uint8_t> block(4096, 0xEE);
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::write(fill, block.data(), 1); // the last partial block
        ::close(fill);
        // A content that fits where the old one was is rewritten in place.
        if (w.appends || written.size() > old.size())
            expected = file_outcome_from_errno(ENOSPC);
        break;
    }
    }
    // lstat looks at the link itself, not at the file it leads to, so a link replaced by a regular
    // file is noticed as a change of kind.
    struct stat before {};
    ::lstat(name.c_str(), &before);

    // The state flag is fixed to true because this test does not compare the machine. A writer may
    // change it, and that stays in the child.
    Outcome out = run_isolated([&] { return ChildReport{w.write(*sys, folder_), true}; });
    ASSERT_FALSE(out.hung) << "the writer hung";
    ASSERT_FALSE(out.died) << "the writer died";

    EXPECT_EQ(out.result.error, expected.error) << testing::PrintToString(out.result);
    // The errno is compared only where the case names one. For a FIFO, a device or a folder the
    // error kind is enough.
    if (expected.sys_errno) {
        EXPECT_EQ(out.result.sys_errno, expected.sys_errno);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the target changed kind";
    // Content is read only from regular files and links, since opening a FIFO here would block the
    // test itself. Success must go with the complete new content and failure with the complete old
    // content, so a truncated or mixed file fails either way.
    if (S_ISREG(before.st_mode) || S_ISLNK(before.st_mode)) {
        EXPECT_EQ(test::read_file(content_file), out.result ? fresh : old);
    }
    if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "permissions changed";
    }
    // A file replaced by a rename has a new inode number, so an equal number shows that the
    // existing file was written.
    if (target == Target::hard_links || target == Target::read_only_folder) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "not rewritten in place";
    }
    if (target == Target::hard_links) {
        EXPECT_EQ(test::read_file(folder_ / "other"), fresh);
    }
    ::chmod(folder_.c_str(), 0777);
    EXPECT_FALSE(has_temporaries(folder_));
}

// Eight writers by eight targets make 64 tests. A new row in WRITERS is picked up through its
// size, but a new Target must be added to this list by hand.
INSTANTIATE_TEST_SUITE_P(
    EveryWriter, WriterTest,
    ::testing::Combine(::testing::Range(0, int(std::size(WRITERS))),
                       ::testing::Values(Target::read_only_file, Target::read_only_folder,
                                         Target::symlink, Target::hard_links, Target::fifo,
                                         Target::device, Target::folder, Target::full_disk)),
    [](const auto& info) {
        return std::string(WRITERS[std::get<0>(info.param)].name) + "_" +
               target_name(std::get<1>(info.param));
    });

// ---- Readers.

struct Reader {
    const char* name;
    const char* file_name;
    // Must be the kind that `read` really uses: the over_cap case takes the limit from it, both
    // for the size of the file and for the expected outcome.
    UserFileKind kind;
    FileOutcome (*read)(FrontendSystem& sys, const fs::path& folder);
    // Sets what names the file, before the machine state is taken.
    void (*prepare)(FrontendSystem& sys, const fs::path& folder) = nullptr;
    bool missing_is_default = false; // a missing file is no error (the key map)
};

// The deck is reset after the test has taken the machine's state, so the comparison relies on a
// fresh machine already having such a default deck. The card reader below does the same with the
// controller.
FileOutcome read_tape(FrontendSystem& sys, const fs::path& folder) {
    sys.core.tape = TapeDeck{};
    return tape_mount(sys, (folder / "t.k7").string());
}
FileOutcome read_sd(FrontendSystem& sys, const fs::path& folder) {
    sys.core.sd = SdController{};
    return sd_mount(sys, (folder / "c.sd").string());
}
FileOutcome read_snapshot(FrontendSystem& sys, const fs::path& folder) {
    return snapshot_read(sys, (folder / "s.mrx").string());
}
FileOutcome read_settings(FrontendSystem& sys, const fs::path& folder) {
    return settings_load_from(sys, folder.string()).file;
}
FileOutcome read_key_map(FrontendSystem& sys, const fs::path& folder) {
    return key_map_load(sys.core, (folder / KEY_MAP_FILE_NAME).string());
}
FileOutcome read_firmware(FrontendSystem& sys, const fs::path& folder) {
    return firmware_read_image(folder / "basic11.rom", sys.core.firmware.basic11);
}
void choose_user_rom(FrontendSystem& sys, const fs::path&) {
    sys.core.options.basic_rom = BasicRom::user;
}
// custom_rom_read takes no path, so the folder is made the current directory first. That is a
// setting of the whole process, and it does not leak into other tests because readers run in a
// child.
FileOutcome read_user_rom(FrontendSystem& sys, const fs::path& folder) {
    if (::chdir(folder.c_str()) != 0)
        return file_outcome_from_errno(errno);
    return custom_rom_read(sys);
}
// sim_load_file takes its path from the settings. It is stored here, ahead of the read, so that
// setting it does not count as a change made by the reader.
void name_keysim_text(FrontendSystem& sys, const fs::path& folder) {
    path_store(*sys.core.host, sys.settings.text_file_path, (folder / "text.txt").string());
}
FileOutcome read_keysim_text(FrontendSystem& sys, const fs::path&) {
    return sim_load_file(sys);
}
FileOutcome read_binary(FrontendSystem& sys, const fs::path& folder) {
    Debugger dbg(sys.core);
    return debugger_load_binary(dbg, (folder / "code.bin").string(), 0x4000);
}

const Reader READERS[] = {
    {"tape", "t.k7", UserFileKind::tape, read_tape},
    {"sd", "c.sd", UserFileKind::sd_image, read_sd},
    {"snapshot", "s.mrx", UserFileKind::snapshot, read_snapshot},
    {"settings", SETTINGS_FILE_NAME, UserFileKind::settings, read_settings},
    {"key_map", KEY_MAP_FILE_NAME, UserFileKind::key_map, read_key_map, nullptr, true},
    {"firmware", "basic11.rom", UserFileKind::firmware, read_firmware},
    {"user_rom", "quibel.rom", UserFileKind::user_rom, read_user_rom, choose_user_rom},
    {"keysim_text", "text.txt", UserFileKind::keysim_text, read_keysim_text, name_keysim_text},
    {"binary", "code.bin", UserFileKind::binary, read_binary},
};

enum class Source { fifo, dev_zero, folder, over_cap, dangling_link, link_loop };

const char* source_name(Source s) {
    // Must keep the order of Source, which is used as the index.
    constexpr const char* names[] = {"fifo",     "dev_zero",      "folder",
                                     "over_cap", "dangling_link", "link_loop"};
    return names[int(s)];
}

// What a reader may change: the machine and the media it holds.
std::vector<uint8_t> machine_state(const FrontendSystem& sys) {
    // The card, the key codes and the typed text are added to the serialized snapshot, so a change
    // in one of them shows whether or not the snapshot covers it.
    std::vector<uint8_t> state = snapshot_serialize(sys);
    const std::vector<uint8_t> card = sd_card_bytes(sys.core.sd.card);
    state.insert(state.end(), card.begin(), card.end());
    for (PcKey k : sys.core.keymap.code)
        state.push_back(uint8_t(k));
    state.insert(state.end(), sys.core.keysim.text.begin(), sys.core.keysim.text.end());
    return state;
}

class ReaderTest : public ::testing::TestWithParam<std::tuple<int, Source>> {};

TEST_P(ReaderTest, RefusesWithoutHangingOrChangingAnything) {
    const Reader& r = READERS[std::get<0>(GetParam())];
    const Source source = std::get<1>(GetParam());
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const fs::path name = dir / r.file_name;
    const int64_t cap = user_file_cap(r.kind);
    FileOutcome expected;
    switch (source) {
    case Source::fifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        expected = file_outcome(FileError::not_regular);
        break;
    case Source::dev_zero:
        // /dev/zero reports a size of 0 but never ends. A check of the size alone would let it
        // through, and reading to the end would use up the memory.
        fs::create_symlink("/dev/zero", name);
        expected = file_outcome(FileError::not_regular);
        break;
    case Source::folder:
        fs::create_directory(name);
        expected = file_outcome(FileError::is_folder);
        break;
    case Source::over_cap: {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0666);
        // One byte over the limit is the smallest size that must be refused. The expected outcome
        // carries both numbers, the size found and the cap.
        ASSERT_EQ(::ftruncate(fd, off_t(cap + 1)), 0); // sparse: no disk used
        ::close(fd);
        expected = file_outcome(FileError::too_large, cap + 1, cap);
        break;
    }
    case Source::dangling_link:
        fs::create_symlink("nowhere", name);
        // Opening the link follows it to a name that does not exist, which gives ENOENT. The key
        // map reader treats this as having no file and reports a success.
        expected = r.missing_is_default ? FileOutcome{} : file_outcome_from_errno(ENOENT);
        break;
    case Source::link_loop:
        // The two links name each other, so the system gives up following them and reports ELOOP.
        fs::create_symlink("loop", name);
        fs::create_symlink(r.file_name, dir / "loop");
        expected = file_outcome_from_errno(ELOOP);
        break;
    }
    struct stat before {};
    ::lstat(name.c_str(), &before);
    Host host;
    auto sys = std::make_unique<FrontendSystem>();
    sys->core.host = &host;
    if (r.prepare)
        r.prepare(*sys, dir.path());

    Outcome out = run_isolated([&] {
        // The state is taken and compared inside the child, because the parent never sees the
        // machine that the reader worked on. Only the answer travels back.
        const std::vector<uint8_t> state = machine_state(*sys);
        FileOutcome result = r.read(*sys, dir.path());
        return ChildReport{result, machine_state(*sys) == state};
    });
    ASSERT_FALSE(out.hung) << "the reader hung";
    ASSERT_FALSE(out.died) << "the reader died";
    // Unlike the writer test, this compares whole outcomes, including the errno and the sizes.
    EXPECT_EQ(out.result, expected);
    EXPECT_TRUE(out.state_unchanged);
    // A refused file must be left as it was: same kind, same permissions, same length.
    struct stat after {};
    ASSERT_EQ(::lstat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
}

// Nine readers by six sources make 54 tests. As with the writers, a new Source must be added to
// the list by hand.
INSTANTIATE_TEST_SUITE_P(EveryReader, ReaderTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(READERS))),
                                            ::testing::Values(Source::fifo, Source::dev_zero,
                                                              Source::folder, Source::over_cap,
                                                              Source::dangling_link,
                                                              Source::link_loop)),
                         [](const auto& info) {
                             return std::string(READERS[std::get<0>(info.param)].name) + "_" +
                                    source_name(std::get<1>(info.param));
                         });

// ---- The layer's own rules.

TEST(UserFile, ExistingPermissionsAreKeptAndNewFilesFollowTheUmask) {
    test::TempDir dir;
    const std::vector<uint8_t> data{1, 2, 3};
    write_bytes(dir / "old", {9});
    ::chmod((dir / "old").c_str(), 0604);
    ASSERT_TRUE(user_file_write(dir / "old", data));
    struct stat st {};
    ::stat((dir / "old").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
    // whole process, so it is put back before the ASSERT, which could otherwise leave the test
    // early with the changed value.
    const mode_t saved = ::umask(027);
    const FileOutcome made = user_file_write(dir / "new", data);
    ::umask(saved);
    ASSERT_TRUE(made);
    ::stat((dir / "new").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::read_file(dir / "new"), data);
}

void age_file(const fs::path& path, time_t seconds) {
    // Sets both the access and the modification time, and with AT_SYMLINK_NOFOLLOW those of a link
    // itself rather than of its target.
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(UserFile, OnlyItsOwnStaleTemporariesAreRemoved) {
    test::TempDir dir;
    // Six characters after the marker, an hour old and not locked: only a file that meets all
    // three may go. Of those kept, `AbC12` and `old!!` have five characters, `a.k7` has no marker,
    // and `Fresh1` has the right form but was written just now.
    const char* stale = "a.k7.quibel-tmp-AbC123";
    // The last one is unlocked but new: a writer between its create and its lock.
    const char* kept[] = {"a.k7.quibel-tmp-AbC12", "notes.quibel-tmp-old!!", "a.k7",
                          "c.sd.quibel-tmp-Fresh1"};
    write_bytes(dir / stale, {1});
    age_file(dir / stale, 3600);
    for (const char* name : kept) {
        write_bytes(dir / name, {2});
        if (std::string_view(name) != "c.sd.quibel-tmp-Fresh1")
            age_file(dir / name, 3600);
    }
    // A temporary file another writer is filling now (it holds the lock).
    write_bytes(dir / "b.mrx.quibel-tmp-zzzzzz", {3});
    age_file(dir / "b.mrx.quibel-tmp-zzzzzz", 3600);
    // A flock lock belongs to one open of the file, so it also holds off a second open made by
    // this same process. It lasts until `busy` is closed at the end of the test.
    UniqueFd busy(::open((dir / "b.mrx.quibel-tmp-zzzzzz").c_str(), O_RDONLY));
    ASSERT_EQ(::flock(busy.get(), LOCK_EX), 0);

    // The file written here has nothing to do with the leftovers, which shows that a write clears
    // stale temporaries of other targets in its folder too.
    ASSERT_TRUE(user_file_write(dir / "quibel.ini", std::vector<uint8_t>{5}));
    EXPECT_FALSE(fs::exists(dir / stale));
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "b.mrx.quibel-tmp-zzzzzz"));
}

TEST(UserFile, WritersInOneFolderNeverFailEachOther) {
    // Programs saving screenshots, tapes and settings side by side: each
    // one's clean-up of stale temporaries must leave the others' alone.
    test::TempDir dir;
    constexpr int WRITERS = 8, WRITES = 200;
    std::vector<pid_t> children;
    for (int w = 0; w < WRITERS; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each child has a file of its own, so the only thing they share is the folder and the
            // clean-up done in it.
            const fs::path file = dir / ("quibel" + std::to_string(w) + ".png");
            const std::vector<uint8_t> data(3000, uint8_t(w));
            // An exit status keeps only the low 8 bits, so 256 failures would arrive as 0. Capping
            // the count at 100 rules that out.
            int failures = 0;
            for (int i = 0; i < WRITES; ++i)
                if (!user_file_write(file, data))
                    ++failures;
            ::_exit(std::min(failures, 100));
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (int w = 0; w < WRITERS; ++w) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[size_t(w)], &status, 0), children[size_t(w)]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes of writer " << w;
        EXPECT_EQ(test::read_file(dir / ("quibel" + std::to_string(w) + ".png")),
                  std::vector<uint8_t>(3000, uint8_t(w)));
    }
    EXPECT_FALSE(has_temporaries(dir.path()));
}

TEST(UserFile, QuickFilesOfProgramsInOneFolderNeverReplaceEachOther) {
    // Each program takes the first free number; one that another program
    // takes meanwhile is never written over.
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    constexpr int PROGRAMS = 4, SHOTS = 12;
    std::vector<pid_t> children;
    for (int p = 0; p < PROGRAMS; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Host host;
            auto sys = make_machine(host);
            sys->settings.quick_folder = dir.path().string() + "/";
            sys->settings.pictures_folder = sys->settings.quick_folder;
            int saved = 0;
            for (int i = 0; i < SHOTS; ++i) {
                // The comparison binds tighter than +=, so each save adds 1 or 0. With 12 rounds
                // of two saves a program should exit with 24.
                saved += screenshot_quick(screen_frame(sys->core), sys->settings).status ==
                         ScreenshotStatus::saved;
                saved += snapshot_quick_save(*sys).status == SnapshotStatus::saved;
            }
            ::_exit(saved);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2 * SHOTS) << "files saved by one program";
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files += entry.path().filename().string().rfind("quibel", 0) == 0;
    // 4 programs, 12 rounds and 2 files make 96. If one program wrote over another's file, both
    // would still report a save, and only this count would fall short.
    EXPECT_EQ(files, 2 * PROGRAMS * SHOTS) << "one file for each save";
}

TEST(UserFile, AWriteOfANewFileNeverReplacesOne) {
    test::TempDir dir;
    write_bytes(dir / "taken.png", {1});
    // A dangling link makes the name taken although an existence check that follows links finds
    // nothing. The write must fail with EEXIST and must not create `nowhere` through the link.
    fs::create_symlink("nowhere", dir / "link.png");
    for (const char* name : {"taken.png", "link.png"}) {
        const FileOutcome r = user_file_write_new(dir / name, std::vector<uint8_t>{2});
        EXPECT_EQ(r.sys_errno, EEXIST) << name;
    }
    EXPECT_EQ(test::read_file(dir / "taken.png"), std::vector<uint8_t>{1});
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    ASSERT_TRUE(user_file_write_new(dir / "new.png", std::vector<uint8_t>{3}));
    EXPECT_EQ(test::read_file(dir / "new.png"), std::vector<uint8_t>{3});
    EXPECT_FALSE(has_temporaries(dir.path()));
}

TEST(UserFile, ATemporaryFileIsBornWithTheTargetsPermissions) {
    // A file system that refuses to change permissions (the child's fchmod
    // fails): the replaced file must still not be opened to more users.
    test::TempDir dir;
    write_bytes(dir / "private.mrx", {1});
    ASSERT_EQ(::chmod((dir / "private.mrx").c_str(), 0600), 0);
    const pid_t pid = ::fork();
    // The filter cannot be removed once installed, so it goes into a child. With umask 022 a
    // temporary made with the usual 0666 would be 0644, and with fchmod failing it would stay
    // readable by everyone. Exit status 2 means no filter, 1 a failed write.
    if (pid == 0) {
        ::umask(022);
        // Loads the system call's number and compares it with fchmod. On a match the next
        // instruction runs and returns EPERM; otherwise that one is skipped and the call is
        // allowed.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{sizeof filter / sizeof filter[0], filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(2);
        ::_exit(user_file_write(dir / "private.mrx", std::vector<uint8_t>{1, 2}) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "a seccomp filter cannot be installed here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "private.mrx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(test::read_file(dir / "private.mrx"), (std::vector<uint8_t>{1, 2}));
}

TEST(UserFile, AGroupThatCannotBeKeptGetsNoneOfItsRights) {
    // A file of another user and group that this user may write: the new
    // file is this user's, and its group is not given the old group's rights.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user and group";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const fs::path file = dir / "shared.k7";
    write_bytes(file, {1});
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    // The final 2 lets other users write, which is the only right the child has to this file. The
    // 6 in the middle belongs to root's group and must not pass to the child's group: 0662 without
    // the group's bits is the 0602 expected below.
    ASSERT_EQ(::chmod(file.c_str(), 0662), 0);
    Outcome out = run_isolated([&] {
        return ChildReport{user_file_write(file, std::vector<uint8_t>{2}), true};
    });
    ASSERT_FALSE(out.hung || out.died);
    ASSERT_TRUE(out.result);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, NOBODY);
    EXPECT_EQ(st.st_mode & 07777, 0602u);
}

TEST(UserFile, ANameAsLongAsTheSystemAllowsIsWritten) {
    test::TempDir dir;
    // Adding a marker such as `.quibel-tmp-` and six characters would make 272, more than the 255
    // that Linux file systems commonly allow. The temporary's name therefore cannot simply be the
    // whole target name with a suffix.
    const fs::path name = dir / (std::string(251, 'n') + ".k7"); // 254 characters
    const std::vector<uint8_t> data{7, 8};
    ASSERT_TRUE(user_file_write(name, data));
    ASSERT_TRUE(user_file_write(name, data)); // and replaced
    EXPECT_EQ(test::read_file(name), data);
    EXPECT_FALSE(has_temporaries(dir.path()));
}

TEST(UserFile, ReadsAFileWithoutASizeToItsEnd) {
    // /proc files report no size; the content is there all the same.
    std::vector<uint8_t> out;
    // A reader that took the reported size of 0 at its word would return nothing and still call it
    // a success. The search for `Name:` checks that real content arrived.
    ASSERT_TRUE(user_file_read("/proc/self/status", UserFileKind::keysim_text, out));
    EXPECT_NE(std::string(out.begin(), out.end()).find("Name:"), std::string::npos);
}

TEST(UserFile, CreateEmptyLeavesAnExistingFileAndRefusesOtherKinds) {
    test::TempDir dir;
    write_bytes(dir / "tape.k7", {1, 2});
    // An existing file counts as a success and keeps its two bytes, so a caller can ask for the
    // file without knowing whether it is there.
    EXPECT_TRUE(user_file_create_empty(dir / "tape.k7"));
    EXPECT_EQ(test::read_file(dir / "tape.k7").size(), 2u);
    EXPECT_TRUE(user_file_create_empty(dir / "new.k7"));
    EXPECT_TRUE(fs::is_regular_file(dir / "new.k7"));
    fs::create_directory(dir / "f");
    EXPECT_EQ(user_file_create_empty(dir / "f").error, FileError::is_folder);
    // Only the file itself is created, not the folders leading to it.
    EXPECT_EQ(user_file_create_empty(dir / "none" / "x.k7").error, FileError::missing);
}

} // namespace
} // namespace quibel
