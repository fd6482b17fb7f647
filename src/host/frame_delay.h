// The picture held back by the sound still queued, so that the frame shown
// is the one whose sound is being heard: each finished frame is copied
// into a short ring with the sample count at which it was finished, and
// the display shows the newest whose first sample has left the sound queue
// (frame_delay_due). A copy takes only the bands of rows whose write count
// moved since that slot's last copy, so a still picture costs next to
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/frame.h"

namespace quibel {

// 320 ms of frames at 50 a second, beyond the longest sound queue.
inline constexpr int FRAME_DELAY_SLOTS = 16;
// Samples of one frame of the machine (31 display lines, 20 ms).
inline constexpr int FRAME_DELAY_FRAME_SAMPLES = 400;

// The newest frame stamp to show when the machine has run `samples_run`
// samples and `queued` of them still wait in the sound queue: a frame
// counts as heard once its first sample (FRAME_DELAY_FRAME_SAMPLES before
// its stamp) leaves the queue. Each row is then shown before its own sound
// by less than a frame, never after it, and no later than it must.
uint64_t frame_delay_due(uint64_t samples_run, int32_t queued);

class FrameDelay {
  public:
    // A frame finished when the machine had run `stamp` samples.
    void capture(const FrameView& frame, uint64_t stamp);
    // The newest frame finished at or before sample `heard`, or the oldest
    // held when all are later; null when none is held. Its band counts are
    // those of the frame it copies.
    const FrameView* at(uint64_t heard) const;
    // Forgets every frame (the picture is shown at once meanwhile).
    void clear();

  private:
    struct Slot {
        std::vector<uint32_t> pixels;
        std::vector<uint32_t> bands;
        FrameView view;
        uint64_t stamp = 0;
        bool held = false;
    };
    std::array<Slot, FRAME_DELAY_SLOTS> slots_;
    int next_ = 0;
};

} // namespace quibel
