// The bilingual texts of the user interface: one table of French/English
// pairs, indexed by number, that every window, menu and message box uses.
//
// Plain C++ with no toolkit: the headless tool prints warnings with it too.
#pragma once

#include <string>
#include <string_view>

#include <cstdint>

#include "core/events.h"

namespace quibel {

// Entries 0..149 are the program's own table; 150 and 151 word the firmware
// and path warnings of the core; the desktop program's later commands and
// options follow, then from 173 the WAV and BASIC listing texts, then the
// desktop options' group, then from 196 the file warnings and questions,
// then from 210 the desktop window's notices and picture options, then
// from 219 the question before a reset that loses a program, then from
// 223 the labels of the options, debugger, tape and keyboard windows,
// then from 240 the file choosers' filters, then from 244 the keyboard
// mode, then from 249 the settings file's warnings, then from 251 the
// restored tapes and the CSAVE notices, then from 259 the tape's.
constexpr int UI_TEXT_COUNT = 261;
constexpr int UI_LANGUAGE_FRENCH = 0;
constexpr int UI_LANGUAGE_ENGLISH = 1;

// The table: entry i in language L is element 2 * i + L. Texts are UTF-8.
struct UiTextTable {
    const char* text[2 * UI_TEXT_COUNT];
};
extern const UiTextTable UI_TEXT;

// The entries by name, in table order; a new entry gets its name here.
enum class UiText : int {
    window_title = 0,
    about_title = 1,
    about_version = 2,
    about_description = 3,
    about_web_page = 4,
    license = 5,
    license_text = 6,
    unused_7 = 7,
    help_title = 8,
    unused_9 = 9,
    warning_caption = 10,
    fatal_error_caption = 11,
    acknowledgment_caption = 12,
    unused_13 = 13,
    unused_14 = 14,
    reboot_needed = 15,
    warning_advice = 16,
    window_registration_failed = 17,
    window_creation_failed = 18,
    display_setup_failed = 19,
    k7_open_error = 20,
    tape_empty = 21,
    tape_end = 22,
    unused_23 = 23,
    k7_write_protected = 24,
    copy_selection_question = 25,
    unused_26 = 26,
    unused_27 = 27,
    unused_28 = 28,
    unused_29 = 29,
    keymap_title = 30,
    vg5000_scancode = 31,
    keymap_how_to = 32,
    keymap_keys_to_avoid = 33,
    keyboard = 34,
    joystick_0 = 35,
    joystick_1 = 36,
    default_values = 37,
    cancel = 38,
    key_in_use = 39,
    not_emulated = 40,
    key_text_unknown = 41,
    unused_42 = 42,
    unused_43 = 43,
    unused_44 = 44,
    unused_45 = 45,
    menu_sd_load = 46,
    menu_sd_unload = 47,
    menu_file = 48,
    menu_tape_load = 49,
    menu_tape_unload = 50,
    menu_keysim = 51,
    menu_screenshot = 52,
    menu_snapshot_save = 53,
    menu_snapshot_restore = 54,
    menu_pause = 55,
    menu_program_reset = 56,
    menu_hard_reset = 57,
    menu_exit = 58,
    menu_options = 59,
    menu_settings = 60,
    menu_keymap = 61,
    menu_tools = 62,
    menu_graphic_keyboard = 63,
    menu_tape_window = 64,
    menu_debugger = 65,
    menu_help = 66,
    menu_help_window = 67,
    menu_about = 68,
    unused_69 = 69,
    options_title = 70,
    language = 71,
    french = 72,
    english = 73,
    tape = 74,
    audible_output_sound = 75,
    write_enabled = 76,
    z80_microprocessor_frequency = 77,
    sound_volume = 78,
    zoom_factor = 79,
    width = 80,
    of_336_pixels = 81,
    height = 82,
    of_270_pixels = 83,
    options_cancel = 84,
    restore_all_default = 85,
    apply = 86,
    ok = 87,
    actual_speed = 88,
    devices = 89,
    debugger_title = 90,
    z80_microprocessor_registers = 91,
    confirm_change = 92,
    cancel_change = 93,
    i_o_ports = 94,
    disassembly_at_pc = 95,
    execution = 96,
    breakpoint = 97,
    exec = 98,
    stop = 99,
    disabled = 100,
    run_to_the = 101,
    next_step = 102,
    subroutine_jump = 103,
    disassembly_dump_patch = 104,
    address = 105,
    value = 106,
    refresh = 107,
    modify = 108,
    load_binary_file = 109,
    byte = 110,
    load_4kbytes = 111,
    debugger_copy_hint = 112,
    unused_113 = 113,
    unused_114 = 114,
    unused_115 = 115,
    unused_116 = 116,
    unused_117 = 117,
    unused_118 = 118,
    unused_119 = 119,
    keysim_title = 120,
    text_file_to = 121,
    browse = 122,
    keysim_how_to = 123,
    refresh_display_after = 124,
    after_every_new = 125,
    unused_126 = 126,
    quit = 127,
    simulate_with_the = 128,
    simulate_with_the_129 = 129,
    graphic_keyboard_title = 130,
    unused_131 = 131,
    screenshot_saved = 132,
    screenshot_max = 133,
    screenshot_error = 134,
    snapshot_saved = 135,
    snapshot_max = 136,
    snapshot_error = 137,
    snapshot_loaded = 138,
    unused_139 = 139,
    tape_window_title = 140,
    read_only = 141,
    load_k7 = 142,
    unload_k7 = 143,
    unused_144 = 144,
    clipboard_access_error = 145,
    unused_146 = 146,
    unused_147 = 147,
    unused_148 = 148,
    unused_149 = 149,
    firmware_missing = 150,
    path_too_long = 151,
    menu_open = 152,
    menu_recent_files = 153,
    none = 154,
    menu_firmware = 155,
    menu_natural_keyboard = 156,
    turbo = 157,
    full_screen = 158,
    paused = 159,
    fast = 160,
    option_tape_autostart = 161,
    option_tape_speed_up = 162,
    option_quick_png = 163,
    unknown_kind_of = 164,
    filter_vg5000_files = 165,
    filter_all_files = 166,
    quick_screenshot = 167,
    quick_snapshot = 168,
    quick_restore = 169,
    filter_png = 170,
    filter_bmp = 171,
    see_firmware_window = 172,
    wav_partly_undecodable = 173,
    save_tape_as = 174,
    export_as_wav = 175,
    import_wav = 176,
    export_program_as = 177,
    import_text_as = 178,
    program_in_memory = 179,
    program_to_export = 180,
    no_basic_program = 181,
    recording_name = 182,
    listing_error_position = 183,
    no_line_number = 184,
    line_number_out_of_range = 185,
    line_too_long = 186,
    character_not_typable = 187,
    bad_escape = 188,
    program_too_large = 189,
    file_not_written = 190,
    filter_wav = 191,
    filter_basic_listings = 192,
    filter_k7 = 193,
    wav_unreadable = 194,
    desktop_options = 195,
    tape_write_back_kept = 196,
    sd_write_back_kept = 197,
    key_map_refused = 198,
    settings_unreadable = 199,
    user_rom_unreadable = 200,
    media_missing = 201,
    sd_open_error = 202,
    printer_failed = 203,
    write_back_lost = 204,
    retry = 205,
    save_as = 206,
    discard = 207,
    file_cannot_be_written = 208,
    file_cannot_be_read = 209,
    // The desktop window: full screen, file notices, picture options.
    fullscreen_leave = 210,
    file_notice = 211,
    click_opens_folder = 212,
    picture = 213,
    scaling_integer = 214,
    scaling_smooth = 215,
    scaling_stretch = 216,
    scanlines = 217,
    pause_in_background = 218,
    program_lost_by_reset = 219,
    restart = 220,
    dont_ask_again = 221,
    option_ask_before_reset = 222,
    ram_group = 223,
    rom_group = 224,
    ram_standard = 225,
    ram_16_16 = 226,
    ram_16_32 = 227,
    vy5040_sd_card = 228,
    cycles = 229,
    irq_cycle = 230,
    line_cycle = 231,
    line_number = 232,
    write_trace = 233,
    trace_written = 234,
    information_caption = 235,
    tape_counter = 236,
    tape_brand = 237,
    tape_stop_eject = 238,
    graphic_keyboard_hint = 239,
    filter_sd = 240,
    filter_mrx = 241,
    filter_text_files = 242,
    filter_bin = 243,
    // The keyboard mode in the status bar.
    keyboard_natural = 244,
    keyboard_positional = 245,
    keyboard_mode_tip = 246,
    keyboard_natural_short = 247,
    keyboard_positional_short = 248,
    settings_kept_aside = 249,
    settings_not_saved = 250,
    // Restored tapes, CSAVE notices.
    snapshot_tape_read_only = 251,
    snapshot_tape_kept = 252,
    csave_no_tape = 253,
    csave_tape_protected = 254,
    csave_tape_read_only = 255,
    create_tape = 256,
    allow_writing = 257,
    keep_in_memory = 258,
    // The tape: full, a recording being decoded.
    tape_full = 259,
    decoding_wav = 260,
};

// Whether a warning box of this entry ends with the advice of entry 16
// (reset or change the options): only for the tape warnings that the
// machine raises again and again until one of those is done.
bool ui_text_advice_helps(UiText entry);

// The entry in `language` (0 French, 1 English). A value outside the table
// gives "?"; a language other than 1 gives French.
const char* ui_text(UiText entry, int language);

// The entry in the current language: the language bound by
// ui_text_bind_language (normally the emulator's language word), French
// when unbound.
const char* ui_text(UiText entry);

// Makes ui_text(entry) follow the byte at `language` (null unbinds). The
// byte is read at each call, so a change of the setting (options dialog,
// snapshot restore) takes effect at once.
void ui_text_bind_language(const std::uint8_t* language);
void ui_text_bind_language(const std::int32_t* language);

// The language ui_text(entry) currently follows.
int ui_text_language();

// The entry that words a warning of the emulation.
UiText ui_text_for(Warning warning);

// A warning as one line of text in the current language: its entry, with
// line breaks as blanks, then ": " and `detail` when there is one.
std::string warning_line(Warning warning, std::string_view detail);

} // namespace quibel
