// Where the emulated screen goes in the picture area, and how its pixels
// are scaled there.
//
// The machine's screen has the shape of 336 x 270 square pixels (the frame
// buffer's 1008 pixels are three per pixel of that grid). Integer scaling
// shows each of them as k x k pixels, with black bars around; the smooth
// fit keeps the shape at any size; stretching fills the whole area.
#pragma once

#include "frontend/emulator.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

namespace quibel {

// The shape every scaling but stretching keeps.
inline constexpr int PICTURE_WIDTH = 336;
inline constexpr int PICTURE_HEIGHT = 270;

// The picture's rectangle in an area of `area` pixels, centred. Integer
// scaling falls back to the smooth fit when even 1 x does not fit.
QRect picture_rect(QSize area, PictureScaling scaling);

// Area-average scaling: each output pixel is the mean of the source pixels
// it covers. A whole multiple thus copies pixels exactly, and any other
// size draws every stroke with the same width and blended edges, where
// nearest-neighbour makes some strokes a pixel thicker than others. With
// scanlines, once each source line takes two output lines or more, the last
// output line of each source line is darker.
class PictureScaler {
  public:
    // Sizes of the source (pixels) and of the output; a change redoes every
    // row at the next call of scale.
    void configure(QSize source, QSize target, bool scanlines);
    // True when every row must be scaled again (after configure).
    bool all_due() const { return all_due_; }
    // Scales source rows `first` to `last` (0-based in the source, clamped;
    // every row when all_due) from `src` (`stride` pixels from one row to
    // the next, 0xAARRGGBB) into `out` (the target's size, `out_stride`
    // pixels per row), opaque. Returns the output rows written, first and
    // last (first > last when none).
    std::pair<int, int> scale(const uint32_t* src, int stride, int first, int last, uint32_t* out,
                              int out_stride);

  private:
    // Per output coordinate i: the first source coordinate start[i] and
    // the weights (out of 65536) of the source coordinates from there,
    // weight[offset[i]] to weight[offset[i + 1] - 1].
    struct Taps {
        std::vector<int32_t> start;
        std::vector<int32_t> offset;
        std::vector<uint32_t> weight;
    };
    static Taps taps_for(int source, int target);

    QSize source_;
    QSize target_;
    Taps across_;
    Taps down_;
    std::vector<uint8_t> dark_;  // per output row: a scanline
    std::vector<uint32_t> rows_; // source rows scaled across: source height x target width
    bool all_due_ = true;
};

} // namespace quibel
