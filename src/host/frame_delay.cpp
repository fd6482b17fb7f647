/*
 * Works out from the sound queue which frame is due, and keeps the ring of copies it is picked
 * from. capture fills the slots in turn; at searches them by stamp, whatever their order in the
 * ring.
 */
#include "host/frame_delay.h"

#include <cstring>

namespace quibel {

uint64_t frame_delay_due(uint64_t samples_run, int32_t queued) {
    // The next sample to leave the queue; the frame it starts is due.
    const uint64_t waiting = queued > 0 ? uint64_t(queued) : 0;
    // With 10000 samples run and 1200 queued, sample 8800 is next, and the result is 9200. The
    // test keeps a queue longer than the run from wrapping below zero.
    const uint64_t next = samples_run > waiting ? samples_run - waiting : 0;
    return next + FRAME_DELAY_FRAME_SAMPLES;
}

void FrameDelay::capture(const FrameView& frame, uint64_t stamp) {
    if (frame.pixels == nullptr || frame.frame_width <= 0 || frame.frame_height <= 0)
        return;
    Slot& s = slots_[size_t(next_)];
    next_ = (next_ + 1) % FRAME_DELAY_SLOTS;
    const size_t width = size_t(frame.frame_width);
    const size_t size = width * size_t(frame.frame_height);
    const bool banded = frame.band_writes != nullptr && frame.band_height > 0 && frame.bands > 0;
    // Band counts can be compared only with a copy of the same size and number of bands.
    const bool whole = s.pixels.size() != size || !banded || s.bands.size() != size_t(frame.bands);
    if (s.pixels.size() != size)
        s.pixels.assign(size, 0);
    const auto copy_rows = [&](int first, int last) {
        for (int y = first; y < last && y < frame.frame_height; ++y)
            std::memcpy(s.pixels.data() + size_t(y) * width,
                        frame.pixels + size_t(y) * size_t(frame.stride), width * sizeof(uint32_t));
    };
    if (whole)
        copy_rows(0, frame.frame_height);
    if (banded) {
        s.bands.resize(size_t(frame.bands));
        for (int b = 0; b < frame.bands; ++b) {
            // Compared with this slot's own last copy, a full turn of the ring ago, so changes
            // made in between count too.
            if (!whole && s.bands[size_t(b)] == frame.band_writes[b])
                continue;
            if (!whole)
                copy_rows(b * frame.band_height, (b + 1) * frame.band_height);
            s.bands[size_t(b)] = frame.band_writes[b];
        }
    } else {
        s.bands.clear();
    }
    s.view = frame;
    // The view must point into the slot, not at the caller's pixels.
    s.view.pixels = s.pixels.data();
    s.view.stride = frame.frame_width;
    s.view.band_writes = banded ? s.bands.data() : nullptr;
    s.stamp = stamp;
    s.held = true;
}

const FrameView* FrameDelay::at(uint64_t heard) const {
    const Slot* best = nullptr;
    const Slot* oldest = nullptr;
    for (const Slot& s : slots_) {
        if (!s.held)
            continue;
        if (s.stamp <= heard && (best == nullptr || s.stamp > best->stamp))
            best = &s;
        if (oldest == nullptr || s.stamp < oldest->stamp)
            oldest = &s;
    }
    if (best == nullptr)
        best = oldest;
    return best != nullptr ? &best->view : nullptr;
}

void FrameDelay::clear() {
    // Pixels and counts stay, so the next captures can still copy by bands.
    for (Slot& s : slots_)
        s.held = false;
}

} // namespace quibel
