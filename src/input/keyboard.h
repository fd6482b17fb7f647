// The VG5000 keyboard matrix and joystick ports, the user's PC-key
// assignment and the queue of key changes; the keys themselves and the
// input calls are the public core/keys.h.
//
// The matrix has no record of its own: its ten bytes are latches of the port
// layer (`Machine::port_latch`), rows 0-7 at 0x80-0x87 and the joysticks at
// 0x07 and 0x08, all active low (a cleared bit is a held key). An OUT to one
// of these ports overwrites the byte until the next key event changes it.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>

#include "core/key_map.h"
#include "core/keys.h"
#include "core/pc_keys.h"

namespace quibel {

struct System;

// Where the matrix lives in `Machine::port_latch`.
struct KeyMatrix {
    static constexpr int ROW_COUNT = 8;
    static constexpr uint8_t ROW_PORT = 0x80; // row r at ROW_PORT + r
    static constexpr std::array<uint8_t, 2> JOYSTICK_PORT{0x07, 0x08};
    static constexpr uint8_t RELEASED = 0xFF; // no key, centred, no button
};

// Joystick byte bits (0 = active); bits 6 and 7 are never changed.
inline constexpr uint8_t JOY_NORTH = 0x01;
inline constexpr uint8_t JOY_EAST = 0x02;
inline constexpr uint8_t JOY_SOUTH = 0x04;
inline constexpr uint8_t JOY_WEST = 0x08;
inline constexpr uint8_t JOY_BUTTON1 = 0x10;
inline constexpr uint8_t JOY_BUTTON2 = 0x20;

// The PC key assigned to each VG5000 key, indexed like `vg_key_table`.
struct KeyMap {
    std::array<PcKey, KEY_COUNT> code = default_key_map;
};

// Key changes the emulated program has not read yet. A change of a matrix
// row or joystick byte made on behalf of a key stays in force until the
// program has read it, so that a tap shorter than the program's keyboard
// scan still reaches it; the changes that follow wait their turn, in order,
// one per read. A change that would leave a bit as the waiting ones leave
// it is dropped, so a key is never pressed twice in a row. The host's
// joystick moves and buttons change their bits at once.
//
// What counts as read: a joystick change, a read of its port. A row change,
// while the program scans the keyboard as the BASIC ROM's routine does
// (rows 7 down to the first one holding a key, row 1 at the least, then
// row 0), one such scan begun after it, whatever rows that scan skipped:
// the ROM's other reads of single rows (its break check reads row 1 while
// it prints) see a key that its scan would not. Once no such scan has been
// made for KEY_ROM_SCAN_RECENT cycles, a read of the change's own row (a
// program reading the rows its own way). A program that reads neither gets
// the next change after KEY_UNREAD_TIMEOUT cycles.
struct KeyQueue {
    static constexpr int CAPACITY = 256;
    struct Change {
        uint8_t latch = 0; // index in port_latch: a row or a joystick byte
        uint8_t mask = 0;  // the key's bit
        bool released = false;
    };
    std::array<Change, CAPACITY> waiting{};
    uint16_t head = 0; // the oldest waiting change
    uint16_t count = 0;
    // The change applied last, until the program has read it.
    bool unread = false;
    uint8_t unread_latch = 0;
    uint64_t applied_at = 0; // Scheduler::elapsed then
    // A scan as the ROM's in progress: the row it read last (-1: none), and
    // whether it began after the unread change was applied.
    int8_t scan_row = -1;
    bool scan_after_change = false;
    bool rom_scanned = false; // such a scan was ever completed
    uint64_t rom_scan_at = 0; // Scheduler::elapsed at the last one
};

// One second at 4 MHz (50 interrupt periods): longer than BASIC takes to
// print a character or scroll between two of its scans.
inline constexpr uint64_t KEY_ROM_SCAN_RECENT = 4000000;
// Half a second at 4 MHz (25 interrupt periods).
inline constexpr uint64_t KEY_UNREAD_TIMEOUT = 2000000;

// The port layer's read of a keyboard latch (a row at 0x80-0x87 or a
// joystick byte at 0x07-0x08), after it took the value: follows the
// program's scans, and applies the next change once the last one is read.
void key_latch_was_read(System& sys, uint8_t latch);
// Applies the next change when the last one has waited KEY_UNREAD_TIMEOUT
// cycles unread (the facade calls it once per run).
void key_queue_poll(System& sys);

} // namespace quibel
