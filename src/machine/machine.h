// The VG5000 machine: memory map, ROM images and their tape patches, the two
// resets, the I/O ports and the ROM trap dispatch.
//
// `Machine::memory` is the one image of the 64 KB the CPU reads. `bus_read`
// and `bus_write` are the memory hot path; they are defined inline in
// machine/bus.h, which machine/system.h includes, together with
// `MachineBus`, the bus type the CPU core is instantiated with.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/machine.h"
#include "core/machine_options.h"

namespace quibel {

struct System;
struct CpuRegs;

inline constexpr int ROM_SIZE = 0x4000;
inline constexpr int RAM_SIZE = 0xC000;
inline constexpr int VXDOS_SIZE = 0x1000;
inline constexpr uint16_t RAM_START = 0x4000;
inline constexpr uint16_t VXDOS_START = 0xE000;
inline constexpr uint16_t VXDOS_END = 0xEFFF;
inline constexpr uint16_t PROGRAM_RESET_ADDRESS = 0x0033;
// The user ROM: 16 KB and up to five trap words.
inline constexpr int CUSTOM_TRAP_WORDS = 5;

// Built-in trap and patch table, the same for BASIC 1.0 and 1.1.
inline constexpr int BUILTIN_TRAP_READ_BYTE = 0x3B48;
inline constexpr int BUILTIN_TRAP_WRITE_BYTE = 0x3AA9;
inline constexpr int BUILTIN_TRAP_FIND_LEADER = 0x3AF3;
inline constexpr int BUILTIN_PATCH_SAVE_END = 0x1E00;
inline constexpr int BUILTIN_PATCH_SAVE_START = 0x3A81;

// I/O port numbers (low byte of the port address).
inline constexpr uint8_t PORT_JOYSTICK_0 = 0x07;
inline constexpr uint8_t PORT_JOYSTICK_1 = 0x08;
inline constexpr uint8_t PORT_PRINTER = 0x11;
inline constexpr uint8_t PORT_KEYBOARD_ROW0 = 0x80; // rows 0-7 at 0x80-0x87
inline constexpr uint8_t PORT_EF9345_ADDRESS = 0x8F;
inline constexpr uint8_t PORT_SOUND = 0xAF;
inline constexpr uint8_t PORT_EF9345_DATA = 0xCF;
inline constexpr uint8_t PORT_SD = 0xF0;

// The 64 KB the CPU addresses, in 4 KB pages (every bound of the map is on a
// page boundary).
inline constexpr int MEMORY_SIZE = 0x10000;
inline constexpr int MEMORY_PAGE_BITS = 12;
inline constexpr int MEMORY_PAGE_SIZE = 1 << MEMORY_PAGE_BITS;
inline constexpr int MEMORY_PAGES = MEMORY_SIZE / MEMORY_PAGE_SIZE;

struct Machine {
    // The user ROM as the frontend gave it (custom_rom_set); keeps its
    // content across hard resets. Declared first: `rom` is initialised from it.
    std::array<uint8_t, ROM_SIZE> custom_rom{};
    // The trap and patch words that came with it (read, write, leader,
    // save end, save start); 0 = none.
    std::array<int32_t, CUSTOM_TRAP_WORDS> custom_traps{};
    // ROM in force at 0x0000-0x3FFF: one of the two BASIC images of
    // `System::firmware`, or `custom_rom`. Never null.
    uint8_t* rom = custom_rom.data();
    // Memory as the CPU reads it, one load per address: a copy of `rom` at
    // 0x0000-0x3FFF, the RAM, VxDOS at 0xE000-0xEFFF with the VY5040 option,
    // zeros above the RAM top. The RAM the map shows lives here.
    std::array<uint8_t, MEMORY_SIZE> memory{};
    // The RAM the map hides (under the VxDOS window, above the RAM top), at
    // index address - 0x4000; only the hidden pages' bytes are kept here.
    std::array<uint8_t, RAM_SIZE> ram_hidden{};
    // Bit p set: page p of `memory` holds RAM (and takes the CPU's writes).
    uint16_t ram_pages = 0;
    // Lowest address bus_write may change: 0x4000, 0 during debugger writes.
    int32_t write_floor = 0x4000;
    // Highest RAM address: ram_expansion * 0x4000 + 0x7FFF.
    int32_t ram_top = 0x7FFF;
    // ROM trap and patch addresses; 0 = none.
    int32_t trap_read_byte = 0;
    int32_t trap_write_byte = 0;
    int32_t trap_find_leader = 0;
    int32_t patch_save_end = 0;
    int32_t patch_save_start = 0;
    // Last value seen on each I/O port; keyboard rows and joysticks are
    // active-low latches written by the input side too.
    std::array<uint8_t, 256> port_latch{};
    // One-bit sound output (port 0xAF bits 0 and 3).
    int32_t sound_level = 0;
};

// Memory callbacks (inline, machine/bus.h).
inline uint8_t bus_read(const System& sys, uint16_t addr);
inline void bus_write(System& sys, uint16_t addr, uint8_t value);

// Port callbacks: the low byte of `port` selects the port.
uint8_t io_in(System& sys, uint16_t port);
void io_out(System& sys, uint16_t port, uint8_t value);

// ED FE trap: runs the tape handler whose trap address + 2 equals PC.
// False when there is none (the ED FE runs on as a no-op).
bool rom_trap(System& sys, CpuRegs& regs);

// The user ROM: its first ROM_SIZE bytes (fewer leave the rest as it was),
// then up to CUSTOM_TRAP_WORDS big-endian words of trap and patch addresses,
// taken when the whole image is there. A word whose patch would fall
// outside the image is dropped (0). Empty bytes keep the image and clear
// the words, as for a user ROM that could not be read.
void custom_rom_set(Machine& m, std::span<const uint8_t> bytes);
// Selects `rom` from the ROM choice, fills the trap table (the user ROM's
// words when it is chosen) and applies the patches.
void load_rom(System& sys);
// Applies the trap and patch bytes of the trap table to the ROM in force
// (`rom`), leaving `memory` as it is.
void machine_rom_patch(Machine& m);
// Zeroes RAM; copies VxDOS to 0xE000-0xEFFF when the VY5040 option is on.
void clear_ram(System& sys);
// RAM bounds from the settings: write_floor 0x4000, ram_top from ram_expansion.
void machine_set_ram_bounds(System& sys);
// Makes `memory` and `ram_pages` again from `rom`, the firmware, ram_top
// and the VY5040 option, moving RAM between `memory` and `ram_hidden` as the
// map now shows or hides it. Called by whatever changes one of them.
void machine_map_memory(System& sys);
// The RAM as stored (snapshots, state images): 0x4000-0xFFFF in order, the
// bytes the map hides included.
void machine_ram_save(const Machine& m, std::span<uint8_t, RAM_SIZE> out);
void machine_ram_load(Machine& m, std::span<const uint8_t, RAM_SIZE> in);

} // namespace quibel
