// The emulated screen as hosts see it.
#pragma once

#include <cstdint>

namespace quibel {

// The frame buffer: 1008 x 270 pixels (40-column dots 3 pixels wide,
// 80-column dots 2, lines 1 pixel high).
inline constexpr int FRAME_WIDTH = 1008;
inline constexpr int FRAME_HEIGHT = 270;

// The finished picture: FRAME_WIDTH x FRAME_HEIGHT pixels 0x00RRGGBB,
// top-down, `stride` pixels per row; the part worth showing is the
// rectangle (x, y, width, height), shown with the aspect of 336 x 270.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int stride = 0;
    int frame_width = 0;
    int frame_height = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // Optional: per band of `band_height` rows, a count that moves whenever
    // pixels of the band are written; a band whose count has not moved is
    // unchanged. Null: any row may have changed.
    const uint32_t* band_writes = nullptr;
    int bands = 0;
    int band_height = 0;
    // Frame-buffer pixels per dot of the emulated screen: 3 in the
    // 40-column modes, 2 in 80 columns (a screenshot keeps one per dot).
    int pixel_step = 3;
};

struct System;

// The machine's frame buffer and the rectangle worth showing. The pixels
// are drawn over by the next frame: copy them when a frame is finished or
// after a run.
FrameView screen_frame(const System& sys);

} // namespace quibel
