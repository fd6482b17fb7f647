// Placing and scaling the picture.
#include "host/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace quibel {

namespace {

// Finds the rectangle a picture takes in an area, and resamples 32-bit pixels to a target size in
// two passes. For non-empty sizes, configure builds one weight table per axis; scale then blends
// source rows across into rows_, which keeps them between calls, and blends rows_ down into the
// output rows that draw on them. configure must come before scale, and the next scale that has
// work to do ignores the range it is given and does every row.
constexpr uint32_t WEIGHT_ONE = 65536;
// Brightness of a scanline, out of 256.
constexpr uint32_t SCANLINE_LEVEL = 150;

// An odd pixel left over goes to the right or bottom, as the halves are cut to whole numbers.
QRect centred(QSize area, QSize picture) {
    return {(area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2,
            picture.width(), picture.height()};
}

// Sum of weight x channel, per channel, for one output pixel.
struct Mix {
    // The weights added must total 65536: a full channel then sums to 255 x 65536, which fits 32
    // bits even with HALF added, and shifts back to 255, so no clamp is needed.
    uint32_t r = 0, g = 0, b = 0;
    void add(uint32_t pixel, uint32_t weight) {
        r += ((pixel >> 16) & 0xFF) * weight;
        g += ((pixel >> 8) & 0xFF) * weight;
        b += (pixel & 0xFF) * weight;
    }
    uint32_t pixel() const {
        constexpr uint32_t HALF = WEIGHT_ONE / 2;
        return 0xFF000000u | ((r + HALF) >> 16) << 16 | ((g + HALF) >> 16) << 8 | (b + HALF) >> 16;
    }
};

uint32_t darker(uint32_t pixel) {
    const uint32_t r = ((pixel >> 16) & 0xFF) * SCANLINE_LEVEL >> 8;
    const uint32_t g = ((pixel >> 8) & 0xFF) * SCANLINE_LEVEL >> 8;
    const uint32_t b = (pixel & 0xFF) * SCANLINE_LEVEL >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

} // namespace

QRect picture_rect(QSize area, PictureScaling scaling) {
    if (area.isEmpty())
        return {};
    if (scaling == PictureScaling::stretch)
        return {QPoint(0, 0), area};
    if (scaling == PictureScaling::integer) {
        // An area of 1000 x 600 gives min(2, 2) = 2, a picture of 672 x 540 at (164, 30).
        const int k = std::min(area.width() / PICTURE_WIDTH, area.height() / PICTURE_HEIGHT);
        if (k >= 1)
            return centred(area, {PICTURE_WIDTH * k, PICTURE_HEIGHT * k});
    }
    // The largest picture of the machine's shape, rounded to whole pixels.
    const int64_t w = area.width(), h = area.height();
    QSize fit;
    // Compares the two shapes by cross-multiplying, in 64 bits. 1000 x 600 is wider than the
    // picture (270000 > 201600), so the height decides and the fit is 747 x 600.
    if (w * PICTURE_HEIGHT <= h * PICTURE_WIDTH)
        fit = {int(w), int((w * PICTURE_HEIGHT + PICTURE_WIDTH / 2) / PICTURE_WIDTH)};
    else
        fit = {int((h * PICTURE_WIDTH + PICTURE_HEIGHT / 2) / PICTURE_HEIGHT), int(h)};
    return centred(area, fit.boundedTo(area).expandedTo({1, 1}));
}

PictureScaler::Taps PictureScaler::taps_for(int source, int target) {
    // Output pixel i covers [i x source, (i + 1) x source) and source pixel
    // j covers [j x target, (j + 1) x target), both in 1/target of a source
    // pixel; the weight of j is their overlap over the output pixel's width.
    Taps t;
    t.start.resize(size_t(target));
    t.offset.resize(size_t(target) + 1);
    for (int64_t i = 0; i < target; ++i) {
        const int64_t a = i * source, b = (i + 1) * source;
        // b is exclusive; without the - 1, the last output pixel would take a source pixel past
        // the end.
        const int64_t first = a / target, last = (b - 1) / target;
        t.start[size_t(i)] = int32_t(first);
        t.offset[size_t(i)] = int32_t(t.weight.size());
        uint32_t sum = 0;
        size_t heaviest = t.weight.size();
        for (int64_t j = first; j <= last; ++j) {
            const int64_t overlap = std::min(b, (j + 1) * target) - std::max(a, j * target);
            // Rounds down, so the sum never exceeds one. From 3 pixels to 2, the first output
            // pixel gets 43690 and 21845, one short of 65536; the heavier becomes 43691.
            const auto w = uint32_t(overlap * WEIGHT_ONE / source);
            if (heaviest == t.weight.size() || w > t.weight[heaviest])
                heaviest = t.weight.size();
            t.weight.push_back(w);
            sum += w;
        }
        t.weight[heaviest] += WEIGHT_ONE - sum; // the rounding, so that the weights make one
    }
    // The closing entry lets offset[i + 1] end the last pixel's weights too.
    t.offset[size_t(target)] = int32_t(t.weight.size());
    return t;
}

void PictureScaler::configure(QSize source, QSize target, bool scanlines) {
    all_due_ = true;
    source_ = source;
    target_ = target;
    if (source.isEmpty() || target.isEmpty())
        return;
    across_ = taps_for(source.width(), target.width());
    down_ = taps_for(source.height(), target.height());
    rows_.assign(size_t(source.height()) * size_t(target.width()), 0);
    dark_.assign(size_t(target.height()), 0);
    if (!scanlines || target.height() < 2 * source.height())
        return;
    // The last output line whose centre lies in each source line.
    auto line_of = [&](int64_t y) {
        return (2 * y + 1) * source.height() / (2 * int64_t(target.height()));
    };
    for (int y = 0; y < target.height(); ++y)
        dark_[size_t(y)] = y + 1 == target.height() || line_of(y + 1) != line_of(y);
}

std::pair<int, int> PictureScaler::scale(const uint32_t* src, int stride, int first, int last,
                                         uint32_t* out, int out_stride) {
    if (source_.isEmpty() || target_.isEmpty())
        return {0, -1};
    // configure has zeroed rows_, so a partial range now would blend blank rows into the output.
    if (all_due_) {
        first = 0;
        last = source_.height() - 1;
        all_due_ = false;
    }
    first = std::max(first, 0);
    last = std::min(last, source_.height() - 1);
    if (first > last)
        return {0, -1};
    const int tw = target_.width();
    // Across: the rows that changed.
    for (int y = first; y <= last; ++y) {
        const uint32_t* in = src + size_t(y) * size_t(stride);
        uint32_t* row = rows_.data() + size_t(y) * size_t(tw);
        for (int x = 0; x < tw; ++x) {
            const int32_t begin = across_.offset[size_t(x)], end = across_.offset[size_t(x) + 1];
            const uint32_t* p = in + across_.start[size_t(x)];
            // A lone weight is exactly one, so the copy equals the blend.
            if (end - begin == 1) {
                row[x] = p[0] | 0xFF000000u;
                continue;
            }
            Mix mix;
            for (int32_t k = begin; k < end; ++k)
                mix.add(p[k - begin], across_.weight[size_t(k)]);
            row[x] = mix.pixel();
        }
    }
    // Down: every output row that takes one of them.
    int out_first = -1, out_last = -2;
    for (int y = 0; y < target_.height(); ++y) {
        const int32_t begin = down_.offset[size_t(y)], end = down_.offset[size_t(y) + 1];
        const int32_t top = down_.start[size_t(y)], bottom = top + (end - begin) - 1;
        // Rows skipped here keep what out already holds, so the caller must preserve it between
        // calls. A row that is redone may also blend unchanged source rows, read from rows_ and
        // not from src.
        if (bottom < first || top > last)
            continue;
        if (out_first < 0)
            out_first = y;
        out_last = y;
        uint32_t* dst = out + size_t(y) * size_t(out_stride);
        const uint32_t* row = rows_.data() + size_t(top) * size_t(tw);
        if (end - begin == 1) {
            if (dark_[size_t(y)])
                for (int x = 0; x < tw; ++x)
                    dst[x] = darker(row[x]);
            else
                std::memcpy(dst, row, size_t(tw) * sizeof(uint32_t));
            continue;
        }
        for (int x = 0; x < tw; ++x) {
            Mix mix;
            for (int32_t k = begin; k < end; ++k)
                mix.add(row[size_t(k - begin) * size_t(tw) + size_t(x)], down_.weight[size_t(k)]);
            // Darkens after the blend, so neighbouring source lines mix at full brightness first.
            dst[x] = dark_[size_t(y)] ? darker(mix.pixel()) : mix.pixel();
        }
    }
    return {std::max(out_first, 0), out_last};
}

} // namespace quibel
