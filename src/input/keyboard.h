// The VG5000 keyboard matrix and joystick ports, the table of the 75
// emulated VG5000 keys, the user's PC-key assignment and the translation of
// host key and joystick events into matrix bits.
//
// The matrix has no record of its own: its ten bytes are latches of the port
// layer (`Machine::port_latch`), rows 0-7 at 0x80-0x87 and the joysticks at
// 0x07 and 0x08, all active low (a cleared bit is a held key). An OUT to one
// of these ports overwrites the byte until the next key event changes it.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <string_view>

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

// Axis thresholds of `joystick_move` (axis range 0-65535, centre 32767).
inline constexpr uint16_t JOY_LOW_THRESHOLD = 27767;  // at or below: north / west
inline constexpr uint16_t JOY_HIGH_THRESHOLD = 37767; // above: south / east

inline constexpr int KEY_COUNT = 75;
inline constexpr int KEY_DELTA = 11;          // not in the matrix: raises the NMI
inline constexpr int KEY_FIRST_JOYSTICK = 63; // 63-68 joystick 0, 69-74 joystick 1
inline constexpr uint8_t VG_CODE_NONE = 0xFF; // code of DELTA

// Key names the customisation window shows, in UTF-8 ("×", "÷"...).
struct VgKey {
    const char* name;
    // Matrix keys: row * 16 + bit. DELTA: 0xFF. Joysticks: 0x80 + index - 63.
    uint8_t code;
};

// The 75 keys; the index is the one `KeyMap`, the key map file and the key
// cap controls use.
inline constexpr std::array<VgKey, KEY_COUNT> vg_key_table{{
    {"CTRL", 0x06},       {"1", 0x25},          {"2", 0x36},          {"3", 0x32},
    {"4", 0x33},          {"5", 0x34},          {"6", 0x35},          {"7", 0x55},
    {"8", 0x56},          {"9", 0x57},          {"0", 0x51},          {"DELTA", 0xFF},
    {":", 0x26},          {";", 0x37},          {"]", 0x52},          {"..", 0x53},
    {",", 0x54},          {"<", 0x65},          {"PRT", 0x66},        {"+", 0x61},
    {"-", 0x60},          {"LIST", 0x00},       {"A", 0x17},          {"Z", 0x27},
    {"E", 0x31},          {"R", 0x62},          {"T", 0x63},          {"Y", 0x64},
    {"U", 0x44},          {"I", 0x45},          {"O", 0x46},          {"P", 0x47},
    {"×", 0x41},          {"÷", 0x40},          {"RUN", 0x10},        {"Q", 0x11},
    {"S", 0x30},          {"D", 0x67},          {"F", 0x42},          {"G", 0x43},
    {"H", 0x74},          {"J", 0x73},          {"K", 0x75},          {"L", 0x76},
    {"M", 0x77},          {"=", 0x70},          {"EFF", 0x71},        {"INS", 0x07},
    {"W", 0x20},          {"X", 0x21},          {"C", 0x22},          {"V", 0x23},
    {"B", 0x24},          {"N", 0x72},          {"MINUSCULE", 0x13},  {"RET", 0x15},
    {"HAUT", 0x16},       {"BAS", 0x05},        {"MAJ GAUCHE", 0x02}, {"ESPACE", 0x12},
    {"MAJ DROITE", 0x02}, {"GAUCHE", 0x03},     {"DROITE", 0x04},     {"NORD(0)", 0x80},
    {"EST(0)", 0x81},     {"SUD(0)", 0x82},     {"OUEST(0)", 0x83},   {"BOUTON1(0)", 0x84},
    {"BOUTON2(0)", 0x85}, {"NORD(1)", 0x86},    {"EST(1)", 0x87},     {"SUD(1)", 0x88},
    {"OUEST(1)", 0x89},   {"BOUTON1(1)", 0x8A}, {"BOUTON2(1)", 0x8B},
}};

// PC key codes: the 8-bit set-1 scan code, plus 0x100 for an extended key
// (the scan-code field of a Windows key message); 0 means no PC key.
using PcKey = int32_t;
inline constexpr PcKey PC_KEY_NONE = 0;
inline constexpr uint32_t PC_KEY_MASK = 0x1FF;

inline constexpr std::array<PcKey, KEY_COUNT> default_key_map{
    0x01D, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A, // 0-9
    0x00B, 0x00E, 0x034, 0x033, 0x035, 0x01B, 0x032, 0x056, 0x14F, 0x00D, // 10-19
    0x00C, 0x147, 0x010, 0x011, 0x012, 0x013, 0x014, 0x015, 0x016, 0x017, // 20-29
    0x018, 0x019, 0x02B, 0x028, 0x00F, 0x01E, 0x01F, 0x020, 0x021, 0x022, // 30-39
    0x023, 0x024, 0x025, 0x026, 0x027, 0x01A, 0x153, 0x152, 0x02C, 0x02D, // 40-49
    0x02E, 0x02F, 0x030, 0x031, 0x03A, 0x01C, 0x148, 0x150, 0x02A, 0x039, // 50-59
    0x036, 0x14B, 0x14D, 0x04C, 0x051, 0x050, 0x04F, 0x11C, 0x000, 0x135, // 60-69
    0x049, 0x048, 0x047, 0x04E, 0x000,                                    // 70-74
};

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

// Index of the key named `name` in `vg_key_table`, or -1.
int vg_key_find(std::string_view name);

// The only operation that changes matrix and joystick bits on behalf of a
// key (the graphic keyboard calls it too). DELTA raises the NMI on press and
// does nothing on release. An index outside 0-74 does nothing.
void key_event(System& sys, int index, bool released);

// A host key message: `key_field` is the message parameter shifted right by
// 16 (scan code in bits 0-7, extended flag in bit 8, higher bits ignored).
// Drives the first `KeyMap` entry holding that code; 0 never matches.
// Filtering auto-repeats and the window's shortcuts is the host's job.
void pc_key_event(System& sys, uint32_t key_field, bool released);

// A host joystick position (axes 0-65535): sets the four direction bits of
// joystick `number` (0 or 1) from scratch; buttons untouched.
void joystick_move(System& sys, int number, uint16_t x, uint16_t y);

// Any host joystick button drives button 1 of that joystick.
void joystick_button(System& sys, int number, bool pressed);

// The port layer's read of a keyboard latch (a row at 0x80-0x87 or a
// joystick byte at 0x07-0x08), after it took the value: follows the
// program's scans, and applies the next change once the last one is read.
void key_latch_was_read(System& sys, uint8_t latch);
// Applies the next change when the last one has waited KEY_UNREAD_TIMEOUT
// cycles unread (the facade calls it once per run).
void key_queue_poll(System& sys);

// Every key released, both joysticks centred with no button, and no change
// waiting.
void keys_release_all(System& sys);

// The key map window's key-down rule: `key_field` (message parameter >> 16,
// masked to 9 bits here) becomes the PC key of `selected_key`. When another
// entry (or the selected one itself) already holds it, the host has asked
// the user first: with `take_from_holder` that entry is cleared first,
// without it nothing changes. Returns true when the assignment was made.
// The change is live at once.
bool key_map_assign(System& sys, int selected_key, uint32_t key_field, bool take_from_holder);

} // namespace quibel
