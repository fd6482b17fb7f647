// The VG5000's keys and joysticks as a frontend drives them: the table of
// the 75 emulated keys, the PC key codes of the key map, and the calls that
// press and release them. A public header of the core.
//
// Press and release between runs, as a typist would: a change the emulated
// program has not read yet holds the ones after it back, so that a tap
// shorter than its keyboard scan is still seen, in order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quibel {

struct System;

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

// The 75 keys; the index is the one the key map (core/key_map.h), the key
// map file and the key cap controls use.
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

// Index of the key named `name` in `vg_key_table`, or -1.
int vg_key_find(std::string_view name);

// The only operation that changes matrix and joystick bits on behalf of a
// key (the graphic keyboard calls it too). DELTA raises the NMI on press and
// does nothing on release. An index outside 0-74 does nothing.
void key_event(System& sys, int index, bool released);

// A PC key: `key_field` is its key map code (set-1 scan code in bits 0-7,
// extended flag in bit 8, higher bits ignored; pc_keys.h gives it from
// Linux and X11 key codes). Drives the first key of the key map holding
// that code; 0 never matches.
// Filtering auto-repeats and the window's shortcuts is the host's job.
void pc_key_event(System& sys, uint32_t key_field, bool released);

// A host joystick position (axes 0-65535): sets the four direction bits of
// joystick `number` (0 or 1) from scratch; buttons untouched.
void joystick_move(System& sys, int number, uint16_t x, uint16_t y);

// Any host joystick button drives button 1 of that joystick.
void joystick_button(System& sys, int number, bool pressed);

// Every key released, both joysticks centred with no button, and no change
// waiting.
void keys_release_all(System& sys);

} // namespace quibel
