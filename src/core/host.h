// Where the emulation reports what happened: one call per event, named
// after it. A public header of the core: a frontend gives the machine an
// EventQueue (core/event_queue.h), which queues them for it to drain, or a
// Host of its own; tests and fuzzers plug in theirs. The defaults do nothing.
//
// The core never asks its host anything: files are chosen, questions asked
// and texts worded by the host before and after calling the core.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/events.h"

namespace quibel {

struct System;

class Host {
  public:
    virtual ~Host() = default;

    // The frame buffer holds a new picture (at the end of the frame's last
    // line, before the next frame draws over it).
    virtual void frame_ready() {}
    // The status texts (tape counter, card position) may have changed.
    virtual void status_changed() {}
    // A medium was mounted, unmounted or replaced.
    virtual void media_changed(Media media) { (void)media; }
    // Hard reset or snapshot restore: the ROM, RAM size or clock may differ.
    virtual void machine_configured() {}
    // The ROM finished writing a recording on the tape (its trailer, or a
    // pause in writing) and the tape differs from its file.
    virtual void tape_recorded() {}
    // A byte the machine sent to its printer port, as it was sent.
    virtual void printer_byte(uint8_t value) { (void)value; }
    // The debugger stopped the machine (core/debugger.h).
    virtual void debugger_stopped(const DebugStop& stop) { (void)stop; }
    // A warning; the emulation goes on. `why`: a file's failure reason.
    virtual void warning(Warning what, std::string_view detail = {}, const FileOutcome& why = {}) {
        (void)what;
        (void)detail;
        (void)why;
    }
};

// The host the machine reports to; null: none (its reports are dropped).
// The host must outlive the machine or be replaced before it goes.
void system_host_set(System& sys, Host* host);
// The machine's host, for a frontend's own warnings to go where the
// machine's go.
Host& system_host(System& sys);

} // namespace quibel
