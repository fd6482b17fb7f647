// The machine as a frontend builds and resets it: its options, its
// firmware images, the two resets and its RAM. A public header of the core;
// the machine itself is made by system_create (core/system_ptr.h).
//
// A frontend gives the options and the firmware images as bytes (it reads
// the files itself), then resets the machine, then runs it (core/run.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/machine_options.h"

namespace quibel {

struct System;

// Stores the options, each brought into its range (BASIC 0..2, RAM 0..2,
// clock 400..40000 kHz, VY5040 0 or 1). The clock and the RAM bounds take
// effect at once, the ROM and the VY5040 at the next hard reset.
void machine_options_set(System& sys, const MachineOptions& options);
const MachineOptions& machine_options(const System& sys);

// The firmware images, in the order of the firmware search.
enum class FirmwareImage : uint8_t { basic10, basic11, charset, vxdos };
inline constexpr int FIRMWARE_IMAGES = 4;

// The image's size in bytes (16384, 16384, 8192, 4096).
size_t firmware_image_size(FirmwareImage image);
// Takes `bytes` as the image: false, and the image left as it was, when they
// are not of its size. Empty bytes remove it (the machine runs without it).
// `missing_detail` is what the hard reset warns (Warning::firmware_missing)
// when the options need the image and it is missing: where the frontend
// looked for it. The machine's memory follows at once.
bool firmware_image_set(System& sys, FirmwareImage image, std::span<const uint8_t> bytes,
                        std::string_view missing_detail = {});
bool firmware_present(const System& sys, FirmwareImage image);
// Whether the options need the image (the chosen BASIC, the character
// generator, VxDOS with the VY5040).
bool firmware_needed(const System& sys, FirmwareImage image);
std::string_view firmware_missing_detail(const System& sys, FirmwareImage image);

// The user ROM (BASIC choice 2): its first 16 KB (fewer leave the rest as it
// was), then up to five big-endian words of trap and patch addresses, taken
// when the whole image is there. Empty bytes keep the image and clear the
// words, as for a user ROM that could not be read. Used from the next hard
// reset on.
void custom_rom_set(System& sys, std::span<const uint8_t> bytes);

// Power off and on of the machine itself: the processor, the video chip,
// the ROM in force (each missing image the options need warned once per
// image given), RAM cleared, the debugger's counters started again. A
// frontend mounts its media again after it, then tells machine_configured
// (hard_reset does both for a frontend without media).
void hard_reset_machine(System& sys);
// hard_reset_machine, then machine_configured.
void hard_reset(System& sys);
// CTRL+DELTA: back to BASIC with the program kept (counters, sound,
// keyboard and joystick latches, PC = 0x0033).
void program_reset(System& sys);

// The RAM as the Z80 sees it from 0x4000: the 16 KB of the base machine,
// then the expansion up to the RAM top (VxDOS in its window with the
// VY5040), for cheats, achievements and tools. Valid until the options
// change.
std::span<uint8_t> machine_ram(System& sys);

} // namespace quibel
