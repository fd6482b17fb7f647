// What the emulation tells its host: typed events, queued (core/event_queue.h)
// and drained by the host after each run, never shown or asked by the core
// itself.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_outcome.h"

namespace quibel {

// Warnings raised inside the emulation; the host words them in its
// language. `Event::detail` says which file or image, and `Event::file` why a
// file could not be read or written.
enum class Warning : uint8_t {
    firmware_missing, // detail: the image's names, size and the folders searched
    path_too_long,    // detail: the path, which the 260-byte fields of the settings and snapshots
                      // cannot hold: used, but not kept in those files
    tape_open_failed, // detail: the K7 file
    tape_write_back_failed, // detail: the K7 file a modified tape could not be written to
    tape_end,               // the ROM read past the end of the tape
    tape_write_protected,   // the ROM wrote on a write-protected tape
    tape_damaged, // detail: the WAV recording mounted, some of whose bytes could not be decoded
    snapshot_unreadable,  // detail: the snapshot file
    sd_open_failed,       // detail: the .sd file
    sd_write_back_failed, // detail: the .sd file a modified card could not be written to
    key_map_refused,      // detail: the key map file; the default map is used
    settings_unreadable,  // detail: the settings file; the defaults are used
    user_rom_unreadable,  // detail: "quibel.rom"
    media_missing,        // detail: the tape or card file of the settings, not found
    printer_failed,       // detail: the printer file
    // detail: the name the settings file will be kept under when the
    // settings are saved, as it could not be used (file: why); the defaults
    // stand for what it held
    settings_kept_aside,
    // detail: the tape file a restored snapshot names, which is not a K7 the
    // user chose (why: missing, a WAV, not a K7, changed since): the tape is
    // read only and that file is never written
    snapshot_tape_read_only,
    // the same for a tape with changes not written anywhere: they are kept
    // in memory until saved elsewhere ("Save tape as K7") or discarded
    snapshot_tape_kept,
    tape_none, // the ROM wrote with no tape in the deck: that recording is lost
    // detail: the K7 file; a byte the ROM wrote could not be stored (the
    // tape is at its largest size, or memory ran out): the recording is cut
    tape_full,
};

// Why the debugger stopped the machine (core/debugger.h).
enum class StopReason : uint8_t {
    none,         // running
    break_now,    // break_now()
    breakpoint,   // exec breakpoint `id`
    watchpoint,   // memory or port watchpoint `id`: `address`, `value`, `write`
    step,         // step_into/over/out, run_to, run_instructions/cycles finished
    event_irq,    // DEBUG_EVENT_IRQ
    event_nmi,    // DEBUG_EVENT_NMI
    event_halt,   // DEBUG_EVENT_HALT
    event_opcode, // DEBUG_EVENT_OPCODE
    event_trap,   // DEBUG_EVENT_TRAP: the trap at `address` has run (`pc`: the stop comes after it)
};

struct DebugStop {
    StopReason reason = StopReason::none;
    int32_t id = 0;       // breakpoint or watchpoint id, else 0
    uint16_t pc = 0;      // PC at the stop (the instruction about to run, or the one that
                          // accessed memory for a watchpoint: the stop comes after it)
    uint16_t address = 0; // watchpoint: the memory address or port accessed
    uint8_t value = 0;    // watchpoint: the byte read or written
    bool write = false;   // watchpoint: a write (memory write, OUT)
};

// Removable media.
enum class Media : uint8_t { tape, sd };

enum class EventKind : uint8_t {
    frame_ready,        // the frame buffer holds a new picture
    status_changed,     // tape counter, card position: the status texts may have changed
    media_changed,      // `media` was mounted, unmounted or replaced
    machine_configured, // hard reset or snapshot restore: ROM, RAM, clock may differ
    // the ROM finished writing a recording and the tape differs from its
    // file: a host writes it back now (Emulator::tape_write_back) so that a
    // CSAVE is on disk at once
    tape_recorded,
    warning,          // `warning`, with `detail`
    debugger_stopped, // the debugger stopped the machine: `stop` says why
};

struct Event {
    EventKind kind = EventKind::frame_ready;
    Media media = Media::tape;
    Warning warning = Warning::firmware_missing;
    std::string detail;
    FileOutcome file; // warnings about a file: why (ok when no reason applies)
    DebugStop stop;   // debugger_stopped
};

} // namespace quibel
