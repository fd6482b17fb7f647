// The bilingual texts of the user interface: one table of French/English
// pairs, by name, that every window, menu and message box uses.
//
// Plain C++ with no toolkit: the headless tool prints warnings with it too.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <cstdint>

#include "core/events.h"
#include "frontend/settings.h"

namespace quibel {

constexpr int UI_LANGUAGE_FRENCH = 0;
constexpr int UI_LANGUAGE_ENGLISH = 1;
static_assert(UI_LANGUAGE_FRENCH == int(Language::french) &&
              UI_LANGUAGE_ENGLISH == int(Language::english));

// The entries, by where they serve. A new entry goes in its group, with its
// row at the same place in the table of ui_text.cpp.
enum class UiText : int {
    // The main window: its title, menus, status bar and notices.
    window_title,
    menu_file,
    menu_open,
    menu_recent_files,
    recent_files_none,
    menu_tape_load,
    menu_tape_unload,
    menu_tape_save_k7,
    menu_program_export_text,
    menu_text_import_tape,
    menu_sd_load,
    menu_sd_unload,
    menu_keysim,
    menu_screenshot,
    menu_quick_screenshot,
    menu_snapshot_save,
    menu_quick_save,
    menu_snapshot_restore,
    menu_quick_restore,
    menu_pause,
    menu_program_reset,
    menu_hard_reset,
    menu_exit,
    menu_options,
    menu_settings,
    menu_keymap,
    menu_natural_keyboard,
    menu_turbo,
    menu_full_screen,
    menu_firmware,
    menu_tools,
    menu_graphic_keyboard,
    menu_tape_window,
    menu_debugger,
    menu_help,
    menu_help_window,
    menu_about,
    status_paused,
    status_fast,
    keyboard_natural,
    keyboard_positional,
    keyboard_mode_tip,
    keyboard_natural_short,
    keyboard_positional_short,
    fullscreen_leave,
    file_notice,
    click_opens_folder,
    screenshot_saved,
    screenshot_max,
    screenshot_error,
    snapshot_saved,
    snapshot_max,
    snapshot_error,
    snapshot_loaded,
    // Message boxes: captions, buttons, questions.
    warning_caption,
    fatal_error_caption,
    confirmation_caption,
    information_caption,
    warning_reset_advice,
    ok,
    cancel,
    apply,
    retry,
    save_as,
    discard,
    display_setup_failed,
    restart_question,
    program_lost_by_reset,
    restart,
    dont_ask_again,
    write_back_lost,
    file_cannot_be_written,
    file_cannot_be_read,
    settings_not_saved,
    create_tape,
    allow_writing,
    keep_in_memory,
    csave_tape_protected,
    csave_tape_read_only,
    unknown_kind_of_file,
    // The warnings of the emulation (ui_text_for).
    firmware_missing,
    path_too_long,
    tape_open_failed,
    tape_write_back_failed,
    tape_end,
    tape_write_protected,
    tape_damaged,
    sd_open_failed,
    sd_write_back_failed,
    key_map_refused,
    settings_unreadable,
    user_rom_unreadable,
    media_missing,
    printer_failed,
    settings_kept_aside,
    snapshot_tape_read_only,
    snapshot_tape_kept,
    tape_none,
    tape_full,
    // The file choosers' filters.
    filter_vg5000_files,
    filter_all_files,
    filter_k7,
    filter_wav,
    filter_sd,
    filter_mrx,
    filter_png,
    filter_bmp,
    filter_basic_listings,
    filter_text_files,
    filter_bin,
    // Tape conversions and BASIC listings.
    tape_export_wav,
    tape_import_wav,
    decoding_wav,
    program_to_export,
    program_in_memory,
    no_basic_program,
    recording_name,
    file_not_written,
    listing_error_position,
    listing_no_line_number,
    listing_line_number_out_of_range,
    listing_line_too_long,
    listing_character_not_typable,
    listing_bad_escape,
    listing_program_too_large,
    // The About box and the help window.
    about_title,
    about_version,
    about_description,
    about_freeware,
    license_title,
    license_text,
    help_title,
    // The options dialog.
    options_title,
    language_group,
    french,
    english,
    tape_group,
    tape_sound_audible,
    tape_write_enabled,
    real_speed,
    devices_group,
    vy5040_sd_card,
    ram_group,
    rom_group,
    ram_standard,
    ram_16_16,
    ram_16_32,
    cpu_frequency,
    zoom_group,
    zoom_width,
    zoom_width_unit,
    zoom_height,
    zoom_height_unit,
    volume_group,
    restore_all_defaults,
    desktop_group,
    option_tape_autostart,
    option_tape_speed_up,
    option_quick_png,
    option_ask_before_reset,
    option_pause_in_background,
    picture_group,
    scaling_integer,
    scaling_smooth,
    scaling_stretch,
    scanlines,
    sound_latency_group,
    sound_latency_low,
    sound_latency_normal,
    sound_latency_safe,
    // The keyboard mapping window.
    keymap_title,
    keymap_scancode,
    keymap_how_to,
    keymap_keys_to_avoid,
    keymap_keyboard,
    keymap_joystick_0,
    keymap_joystick_1,
    keymap_defaults,
    key_in_use_question,
    key_not_emulated,
    key_text_unknown,
    // The keyboard simulation window.
    keysim_title,
    keysim_text_file,
    browse,
    keysim_how_to,
    keysim_refresh_each_key,
    keysim_refresh_each_line,
    keysim_from_clipboard,
    keysim_from_text_file,
    quit,
    // The graphic keyboard.
    graphic_keyboard_title,
    graphic_keyboard_hint,
    // The tape window.
    tape_window_title,
    tape_deck_empty,
    load_k7,
    unload_k7,
    tape_counter,
    tape_brand,
    tape_stop_eject,
    // The debugger window.
    debugger_title,
    cpu_registers,
    io_ports,
    disassembly_at_pc,
    execution,
    breakpoint,
    breakpoint_disabled,
    run_to_breakpoint,
    step,
    step_over,
    stop,
    disassembly_dump_patch,
    address,
    value,
    refresh,
    modify,
    load_binary_file,
    byte,
    load_4_kb,
    debugger_copy_hint,
    copy_selection_question,
    cycles,
    write_trace,
    trace_written,
    debugger_continue,
    debugger_step_out,
    debugger_run_to_cursor,
    debugger_toggle_breakpoint,
    debugger_follow_jump,
    debugger_go_to,
    debugger_follow,
    debugger_follow_none,
    debugger_code,
    debugger_memory,
    debugger_breakpoints,
    debugger_kind_exec,
    debugger_kind_read,
    debugger_kind_write,
    debugger_kind_rw,
    debugger_kind_in,
    debugger_kind_out,
    debugger_kind_io,
    debugger_column_on,
    debugger_column_kind,
    debugger_column_addresses,
    debugger_column_condition,
    debugger_column_hit_count,
    debugger_column_hits,
    debugger_add,
    debugger_remove,
    debugger_watch,
    debugger_expression,
    debugger_call_stack,
    debugger_video_memory,
    debugger_video_block,
    debugger_counters,
    debugger_stopwatch,
    debugger_stopwatch_reset,
    debugger_trace_start,
    debugger_trace_stop,
    debugger_trace_running,
    debugger_trace_cap,
    debugger_trace_failed,
    debugger_symbols_load,
    debugger_symbols_loaded,
    debugger_symbols_problem,
    debugger_running,
    debugger_stopped,
    debugger_stop_break_now,
    debugger_stop_breakpoint,
    debugger_stop_read,
    debugger_stop_write,
    debugger_stop_step,
    debugger_stop_irq,
    debugger_stop_nmi,
    debugger_stop_halt,
    debugger_stop_opcode,
    debugger_stop_trap,
    debugger_bad_expression,
    debugger_bad_register,
    debugger_filter_symbols,
    debugger_trace_limit,
    debugger_events,
    debugger_event_irq,
    debugger_event_opcode,
    debugger_event_trap,
    debugger_bad_opcode,
    debugger_instructions,
    debugger_run,
    debugger_bad_count,
    debugger_t_states,
};

// The number of entries (the last one above, plus one).
constexpr int UI_TEXT_COUNT = static_cast<int>(UiText::debugger_t_states) + 1;

// One entry's texts, in UTF-8.
struct UiTextEntry {
    UiText id;
    const char* french;
    const char* english;
};

// Every entry, in the order of UiText.
std::span<const UiTextEntry> ui_text_entries();

// Whether a warning box of this entry ends with warning_reset_advice
// (reset or change the options): only for the tape warnings that the
// machine raises again and again until one of those is done.
bool ui_text_advice_helps(UiText entry);

// The entry in `language` (0 French, 1 English). A value outside the table
// gives "?"; a language other than 1 gives French.
const char* ui_text(UiText entry, int language);

// The entry in the current language (ui_text_language_set), French until
// one is set.
const char* ui_text(UiText entry);

// The language of ui_text(entry) from now on. The host sets it whenever its
// configuration's language may have changed: the settings loaded, the
// options applied, a snapshot restored (each ends in machine_configured).
void ui_text_language_set(Language language);

// The language ui_text(entry) currently follows.
int ui_text_language();

// The entry that words a warning of the emulation.
UiText ui_text_for(Warning warning);

// A warning as one line of text in the current language: its entry, with
// line breaks as blanks, then ": " and `detail` when there is one.
std::string warning_line(Warning warning, std::string_view detail);

} // namespace quibel
