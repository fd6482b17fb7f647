// The events of a machine, queued for its frontend to drain in order after
// each run: a Host (core/host.h) to give the machine, into which the
// frontend's own warnings go as well, so that one queue tells everything in
// the order it happened.
//
// The events that only say "look again" (a frame, the status, a medium's
// change, the configuration, a recording written) wait at most once; only
// the newest debugger stop waits; the same warning about the same file
// waits once (the ROM writing a whole recording on a protected tape). The
// printer's bytes are not queued: they go to `printer_listener` at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "core/events.h"
#include "core/host.h"

namespace quibel {

class EventQueue final : public Host {
  public:
    void frame_ready() override;
    void status_changed() override;
    void media_changed(Media media) override;
    void machine_configured() override;
    void tape_recorded() override;
    void printer_byte(uint8_t value) override;
    void debugger_stopped(const DebugStop& stop) override;
    void warning(Warning what, std::string_view detail = {}, const FileOutcome& why = {}) override;

    // Oldest first.
    std::deque<Event> queue;
    // Called at once when a frame is finished, before the next one draws
    // over it (its frame_ready event is drained later).
    std::function<void()> frame_listener;
    // Called when any other event is queued, so that a frontend with an
    // event loop can drain soon.
    std::function<void()> event_listener;
    // Each byte the machine sends to its printer port, as it is sent.
    std::function<void(uint8_t value)> printer_listener;
};

// Takes the oldest event; false when none is left.
bool event_next(EventQueue& queue, Event& event);

} // namespace quibel
