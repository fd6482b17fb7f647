// Shared pieces of the fuzz targets: a private scratch folder, fresh
// machines, and a small reader over the fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>

#include "frontend/frontend_system.h"
#include "frontend/settings_file.h"
#include "machine/system.h"

namespace quibel::fuzz {

// A folder of our own, created on first use and removed at exit: in memory
// (/dev/shm) when the system has it, since every input rewrites files there
// and a disk file system may flush each rewrite; otherwise under the
// system's temporary folder.
inline const std::string& scratch_folder() {
    static const std::string folder = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (::access(base.c_str(), W_OK | X_OK) != 0) {
            base = std::filesystem::temp_directory_path(ec);
            if (ec)
                base = "/tmp";
        }
        std::string pattern = (base / "quibel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("quibel fuzz: scratch folder");
            std::abort();
        }
        static const std::string remove_me = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_me, ignored);
        });
        return pattern + "/";
    }();
    return folder;
}

// For the length of one input the process works in the scratch folder, so
// that the files the core names relative to the current folder
// ("quibel.rom", "quibel.key", the printer file) are read and made there,
// never in the working tree. The folder the fuzzer was started in comes back
// before the fuzzer writes its corpus.
class ScratchCwd {
  public:
    ScratchCwd() : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (saved_ < 0 || ::chdir(scratch_folder().c_str()) != 0) {
            std::perror("quibel fuzz: scratch folder");
            std::abort();
        }
    }
    ~ScratchCwd() {
        if (::fchdir(saved_) != 0)
            std::abort();
        ::close(saved_);
    }
    ScratchCwd(const ScratchCwd&) = delete;
    ScratchCwd& operator=(const ScratchCwd&) = delete;

  private:
    int saved_;
};

// Full name of `name` in the scratch folder.
inline std::string scratch_path(const char* name) {
    return scratch_folder() + name;
}

// Replaces the scratch file `name` by `size` bytes of `data`.
inline bool write_scratch(const char* name, const uint8_t* data, size_t size) {
    // A new file rather than a truncated one (which some file systems flush
    // on close).
    std::remove(scratch_path(name).c_str());
    std::FILE* f = std::fopen(scratch_path(name).c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

inline void remove_scratch(const char* name) {
    std::remove(scratch_path(name).c_str());
}

// A machine as the program starts it, with every file it makes by itself
// (settings, printer, quick snapshots) going to the scratch folder. Each of
// the two slots is built once and then rebuilt in place for every input:
// the same fresh state without mapping and faulting in a megabyte each time.
inline FrontendSystem& fresh_system(int slot = 0) {
    static std::unique_ptr<FrontendSystem> slots[2];
    std::unique_ptr<FrontendSystem>& p = slots[slot & 1];
    if (!p) {
        p = std::make_unique<FrontendSystem>();
    } else {
        p->~FrontendSystem();
        new (p.get()) FrontendSystem();
    }
    FrontendSystem& sys = *p;
    settings_defaults(sys);
    sys.settings.quick_folder = scratch_folder();
    set_line_period(sys.core);
    machine_set_ram_bounds(sys.core);
    return sys;
}

// Fills `n` bytes with a fixed pseudo-random pattern from `seed` (a stand-in
// for firmware contents, and cheap bulk data from a short input).
inline void fill_pattern(uint8_t* out, size_t n, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = uint8_t(x >> 24);
    }
}

// True when every pixel of the frame buffer is one of its 16 palette
// colours: a colour index out of range, or a cell written through a wrong
// offset, shows here even where it stays inside the record.
inline bool frame_uses_palette(const FrameBuffer& fb) {
    uint32_t last = fb.palette[0];
    for (uint32_t px : fb.pixels) {
        if (px == last)
            continue;
        bool found = false;
        for (uint32_t c : fb.palette)
            found = found || c == px;
        if (!found)
            return false;
        last = px;
    }
    return true;
}

// Consumes the fuzzer's input from the front; reads past the end give 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint16_t word() {
        uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    }
    uint32_t dword() { return uint32_t(word()) | uint32_t(word()) << 16; }
    size_t left() const { return pos < size ? size - pos : 0; }
    const uint8_t* rest() const { return data + (pos < size ? pos : size); }
};

} // namespace quibel::fuzz
