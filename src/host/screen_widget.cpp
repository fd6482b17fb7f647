// The picture area and the zoom arithmetic.
#include "host/screen_widget.h"

#include "core/frame.h"
#include "host/main_window.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quibel {

QSize picture_size_for_zoom(int zoom_width_pct, int zoom_height_pct) {
    return {(zoom_width_pct * (FRAME_WIDTH / 3) + 50) / 100,
            (zoom_height_pct * FRAME_HEIGHT + 50) / 100};
}

QSize zoom_for_picture_size(QSize picture) {
    return {(picture.width() * 100 + FRAME_WIDTH / 6) / (FRAME_WIDTH / 3),
            (picture.height() * 100 + FRAME_HEIGHT / 2) / FRAME_HEIGHT};
}

ScreenWidget::ScreenWidget(MainWindow& main)
    : main_(main), image_(FRAME_WIDTH, FRAME_HEIGHT, QImage::Format_RGB32),
      source_(0, 0, FRAME_WIDTH, FRAME_HEIGHT) {
    image_.fill(Qt::black);
    shown_.assign(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0);
    setFocusPolicy(Qt::StrongFocus);
    // The whole area is repainted each time: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool frame_present_rows(const FrameView& frame, std::vector<uint32_t>& shown, QImage& image,
                        std::vector<uint64_t>* seen, std::pair<int, int>* rows) {
    bool changed = false;
    const int width = frame.frame_width;
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
    const bool banded = seen != nullptr && frame.band_writes != nullptr && frame.band_height > 0;
    if (banded && seen->size() != size_t(frame.bands))
        seen->assign(size_t(frame.bands), ~uint64_t{0}); // never a count: all compared once
    for (int y = 0; y < frame.frame_height; ++y) {
        if (banded && y % frame.band_height == 0 && y / frame.band_height < frame.bands) {
            const size_t band = size_t(y / frame.band_height);
            const uint64_t count = frame.band_writes[band];
            if ((*seen)[band] == count) {
                y += frame.band_height - 1;
                continue;
            }
            (*seen)[band] = count;
        }
        const uint32_t* src = frame.pixels + static_cast<size_t>(y) * size_t(frame.stride);
        uint32_t* last = shown.data() + static_cast<size_t>(y) * size_t(width);
        if (std::memcmp(src, last, row_bytes) == 0)
            continue;
        std::memcpy(last, src, row_bytes);
        // The frame holds 0x00RRGGBB; the image wants opaque 0xFFRRGGBB.
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            dst[x] = src[x] | 0xFF000000u;
        if (rows != nullptr)
            *rows = {changed ? rows->first : y, y};
        changed = true;
    }
    return changed;
}

void ScreenWidget::present(const FrameView& frame) {
    const QRect source(frame.x, frame.y, frame.width, frame.height);
    // A frame equal to the one shown costs no repaint; otherwise only the
    // band of the widget that shows the changed rows is repainted.
    std::pair<int, int> rows{0, 0};
    const bool changed = frame_present_rows(frame, shown_, image_, &seen_, &rows);
    if (!changed && source == source_)
        return;
    if (source != source_ || source.height() <= 0) {
        source_ = source;
        ++presents_;
        update(); // coalesced: pending input is served before the repaint
        return;
    }
    const int first = std::max(rows.first - source.y(), 0);
    const int last = std::min(rows.second - source.y(), source.height() - 1);
    if (first > last)
        return; // the changed rows lie outside the part shown
    ++presents_;
    // Widget rows showing frame rows first..last, a row more on each side
    // for the rounding of the scaling.
    const int top = first * height() / source.height() - 1;
    const int bottom = ((last + 1) * height() + source.height() - 1) / source.height() + 1;
    update(QRect(0, top, width(), bottom - top));
}

bool ScreenWidget::event(QEvent* event) {
    // Every key, Tab included, goes to the emulated keyboard or a shortcut.
    // The window's own keys act here, before the menus' shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            MainWindow::is_window_key(key->key(), key->nativeScanCode())) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        main_.key_down(key->key(), key->nativeScanCode(), key->isAutoRepeat(), key->text());
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        main_.key_up(key->key(), key->nativeScanCode(), key->isAutoRepeat());
        return true;
    }
    return QWidget::event(event);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), image_, source_);
    ++paints_;
}

void ScreenWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    main_.picture_resized(size());
}

bool ScreenWidget::focusNextPrevChild(bool) {
    return false;
}

} // namespace quibel
