// Opening a file by its kind, as File > Open does, for the frontends that
// stand on the facade alone (the libretro core, the web page): a tape is
// mounted and, with autostart, the machine restarts and types its loading
// command; a snapshot is restored; an SD card image is mounted; a listing
// is typed in.
#pragma once

#include "frontend/library.h"

#include <filesystem>

#include "frontend/emulator.h"

namespace quibel {

enum class OpenKind : uint8_t { unknown, tape, snapshot, sd, listing };

// By extension, in any case: .k7 and .wav tapes, .mrx snapshots, .sd cards,
// .bas and .txt listings.
OpenKind open_kind_of(const std::filesystem::path& path);

struct OpenOptions {
    bool autostart = true;     // a tape restarts the machine and types CLOAD and RUN (or CLOADM)
    bool tape_writable = true; // CSAVE writes on the tape
    // When set, a tape whose file cannot be written (or a WAV recording)
    // is mounted as a K7 copy of the same name in this folder, made once
    // and used again the next time, so that CSAVE has somewhere to go.
    std::filesystem::path tape_copy_folder;
};

// False when the file is of no known kind or could not be opened (the
// emulator's warnings say why).
bool media_open(Emulator& emu, const std::filesystem::path& path, const OpenOptions& options);

} // namespace quibel
