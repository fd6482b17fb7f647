/*
 * Keeps the events waiting for the program around the emulation, which takes them oldest first
 * with event_next. Most notifications pass through queue_push_once, so a kind already waiting for
 * the same media is not queued twice. Printer bytes skip the queue and go straight to their
 * listener.
 */
#include "core/event_queue.h"

#include <utility>

namespace quibel {

namespace {

void queue_push(EventQueue& q, Event&& e) {
    // Read before the move, after which e is no longer relied on. A frame_ready event does not
    // wake event_listener, as frames have their own listener.
    const bool listened = e.kind != EventKind::frame_ready;
    q.queue.push_back(std::move(e));
    if (listened && q.event_listener)
        q.event_listener();
}

void queue_push_once(EventQueue& q, EventKind kind, Media media) {
    for (const Event& e : q.queue)
        if (e.kind == kind && e.media == media)
            return;
    Event e;
    e.kind = kind;
    e.media = media;
    queue_push(q, std::move(e));
}

} // namespace

void EventQueue::frame_ready() {
    // Runs for every frame, even when a frame_ready event already waits and the push below adds
    // nothing.
    if (frame_listener)
        frame_listener();
    queue_push_once(*this, EventKind::frame_ready, Media::tape);
}

void EventQueue::status_changed() {
    queue_push_once(*this, EventKind::status_changed, Media::tape);
}

void EventQueue::media_changed(Media media) {
    queue_push_once(*this, EventKind::media_changed, media);
}

void EventQueue::machine_configured() {
    queue_push_once(*this, EventKind::machine_configured, Media::tape);
}

void EventQueue::tape_recorded() {
    queue_push_once(*this, EventKind::tape_recorded, Media::tape);
}

void EventQueue::printer_byte(uint8_t value) {
    if (printer_listener)
        printer_listener(value);
}

void EventQueue::debugger_stopped(const DebugStop& stop) {
    // Only the latest stop is kept, and it moves behind events queued since the earlier one.
    std::erase_if(queue, [](const Event& e) { return e.kind == EventKind::debugger_stopped; });
    Event e;
    e.kind = EventKind::debugger_stopped;
    e.stop = stop;
    queue_push(*this, std::move(e));
}

void EventQueue::warning(Warning what, std::string_view detail, const FileOutcome& why) {
    // The file outcome is not compared, so the waiting warning keeps its own.
    for (const Event& e : queue)
        if (e.kind == EventKind::warning && e.warning == what && e.detail == detail)
            return;
    Event e;
    e.kind = EventKind::warning;
    e.warning = what;
    e.detail = std::string(detail);
    e.file = why;
    queue_push(*this, std::move(e));
}

bool event_next(EventQueue& q, Event& event) {
    if (q.queue.empty())
        return false;
    event = std::move(q.queue.front());
    q.queue.pop_front();
    return true;
}

} // namespace quibel
