// The picture area and the zoom arithmetic.
#include "host/screen_widget.h"

#include "core/frame.h"
#include "host/main_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <utility>

namespace quibel {

// Adding 50 before the division rounds to the nearest pixel: a width of 133 % is 133 * 336 =
// 44688, and (44688 + 50) / 100 = 447.
QSize picture_size_for_zoom(int zoom_width_pct, int zoom_height_pct) {
    return {(zoom_width_pct * (FRAME_WIDTH / 3) + 50) / 100,
            (zoom_height_pct * FRAME_HEIGHT + 50) / 100};
}

// Undoes picture_size_for_zoom: 447 pixels give (44700 + 168) / 336 = 133 again. Rounding to whole
// pixels moves a size by under 0.2 percent, so whole percentages survive the round trip.
QSize zoom_for_picture_size(QSize picture) {
    return {(picture.width() * 100 + FRAME_WIDTH / 6) / (FRAME_WIDTH / 3),
            (picture.height() * 100 + FRAME_HEIGHT / 2) / FRAME_HEIGHT};
}

ScreenWidget::ScreenWidget(MainWindow& main)
    : main_(main), image_(FRAME_WIDTH, FRAME_HEIGHT, QImage::Format_RGB32),
      source_(0, 0, FRAME_WIDTH, FRAME_HEIGHT) {
    image_.fill(Qt::black);
    // Zero pixels convert to the black that image_ is filled with, so the copy and the image agree
    // before the first frame arrives.
    shown_.assign(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0);
    setFocusPolicy(Qt::StrongFocus);
    // The whole area is repainted each time: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The pointer at the top edge shows the menu bar in full screen.
    setMouseTracking(true);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 190); "
                                          "border-radius: 6px; padding: 8px 14px; }"));
    // Pointer moves over the notice still reach this widget, which passes them on to the main
    // window.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = notice_->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    notice_->setFont(font);
    notice_->hide();
    notice_timer_ = new QTimer(this);
    notice_timer_->setSingleShot(true);
    connect(notice_timer_, &QTimer::timeout, notice_, &QWidget::hide);
}

void ScreenWidget::picture_options_set(PictureScaling scaling, bool scanlines) {
    if (scaling == scaling_ && scanlines == scanlines_)
        return;
    scaling_ = scaling;
    scanlines_ = scanlines;
    update();
}

namespace {

// The picture's place, in device pixels, for a widget of `size` with
// `overlap` logical pixels above it reckoned in.
QRect device_picture_rect(QSize size, int overlap, qreal dpr, PictureScaling scaling) {
    // The area is reckoned taller by the overlap and the result moved up by as much, so y can be
    // negative. A widget 580 high with an overlap of 20 gets the same scale as one 600 high
    // without.
    const int above = qRound(overlap * dpr);
    const QSize area(qRound(size.width() * dpr), qRound(size.height() * dpr) + above);
    return picture_rect(area, scaling).translated(0, -above);
}

} // namespace

// Worked out afresh instead of from picture_rect_, which is only renewed when painting; present
// needs the place before that. At a pixel ratio of 1.5, a device x of 10 and width of 100 become 6
// and 67.
QRect ScreenWidget::picture_area() const {
    const qreal dpr = devicePixelRatioF();
    const QRect r = device_picture_rect(size(), top_overlap_, dpr, scaling_);
    return {qFloor(r.x() / dpr), qFloor(r.y() / dpr), qCeil(r.width() / dpr),
            qCeil(r.height() / dpr)};
}

void ScreenWidget::top_overlap_set(int pixels) {
    if (pixels == top_overlap_)
        return;
    top_overlap_ = pixels;
    update();
}

void ScreenWidget::notice_show(const QString& text, int ms) {
    notice_->setText(text);
    // The label needs its new size before it can be centred.
    notice_->adjustSize();
    notice_->move((width() - notice_->width()) / 2, 16);
    notice_->show();
    notice_->raise();
    // Starting a running timer again drops its old deadline, so a replacing notice gets its full
    // time.
    notice_timer_->start(ms);
}

void ScreenWidget::layout_picture() {
    const qreal dpr = devicePixelRatioF();
    const QSize area(qRound(width() * dpr), qRound(height() * dpr));
    // With nothing changed, picture_ keeps its scaled pixels and the paint has only the due rows
    // to renew.
    if (area == laid_out_area_ && source_ == laid_out_source_ && scaling_ == laid_out_scaling_ &&
        scanlines_ == laid_out_scanlines_ && top_overlap_ == laid_out_overlap_)
        return;
    laid_out_area_ = area;
    laid_out_source_ = source_;
    laid_out_scaling_ = scaling_;
    laid_out_scanlines_ = scanlines_;
    laid_out_overlap_ = top_overlap_;
    picture_rect_ = device_picture_rect(size(), top_overlap_, dpr, scaling_);
    if (picture_rect_.isEmpty() || source_.isEmpty()) {
        // paintEvent takes a null picture as the sign to neither scale nor draw, and paints only
        // the black.
        picture_ = QImage();
        return;
    }
    picture_ = QImage(picture_rect_.size(), QImage::Format_RGB32);
    // Lets the painter map the image's pixels one to one to the screen's; otherwise a picture 1500
    // device pixels wide would be drawn 1500 logical pixels wide.
    picture_.setDevicePixelRatio(dpr);
    scaler_.configure(source_.size(), picture_rect_.size(), scanlines_);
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
                // Stops on the band's last row, as the loop's own step then reaches the next band:
                // with bands of 8 rows, skipping at 16 sets 23 and goes on at 24.
                y += frame.band_height - 1;
                continue;
            }
            (*seen)[band] = count;
        }
        // Rows of the frame lie `stride` pixels apart, while `shown` is packed at the frame's
        // width.
        const uint32_t* src = frame.pixels + static_cast<size_t>(y) * size_t(frame.stride);
        uint32_t* last = shown.data() + static_cast<size_t>(y) * size_t(width);
        if (std::memcmp(src, last, row_bytes) == 0)
            continue;
        // The copy keeps the frame's raw pixels, without the opaque alpha, so that the next
        // comparison is like with like.
        std::memcpy(last, src, row_bytes);
        // The frame holds 0x00RRGGBB; the image wants opaque 0xFFRRGGBB.
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            dst[x] = src[x] | 0xFF000000u;
        // Has to come before `changed` is set, which tells the first changed row from later ones.
        // Changes in rows 5, 9 and 12 give {5, 5}, {5, 9} and at last {5, 12}.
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
    // Another source alters the scale or place of the whole picture, so all of the widget is
    // repainted and layout_picture picks the source up then. Catching an empty height here also
    // keeps the divisions below from dividing by zero.
    if (source != source_ || source.height() <= 0) {
        source_ = source;
        ++presents_;
        update(); // coalesced: pending input is served before the repaint
        return;
    }
    // From frame rows to rows of the source, cut to its height: with a source at y 20 and 200
    // high, changes in rows 10 to 30 become 0 to 10.
    const int first = std::max(rows.first - source.y(), 0);
    const int last = std::min(rows.second - source.y(), source.height() - 1);
    if (first > last)
        return; // the changed rows lie outside the part shown
    ++presents_;
    // Several frames can arrive before one paint, so their rows are joined into a single range,
    // unchanged rows between them included. A first above last means that nothing is due.
    if (due_rows_.first > due_rows_.second)
        due_rows_ = {first, last};
    else
        due_rows_ = {std::min(due_rows_.first, first), std::max(due_rows_.second, last)};
    // Widget rows showing source rows first..last, a row more on each side
    // for the blending of the scaling.
    const QRect picture = picture_area();
    const int h = picture.height();
    // Top is rounded down and bottom up. With 270 source rows shown 540 high from y 0, a change in
    // row 10 alone gives top 19 and bottom 23, around its own widget rows 20 and 21.
    const int top = picture.y() + first * h / source.height() - 1;
    const int bottom = picture.y() + ((last + 1) * h + source.height() - 1) / source.height() + 1;
    update(QRect(picture.x(), top, picture.width(), bottom - top));
}

namespace {

// Alt+Return enters full screen and leaves it, with or without the menu
// bar that shows its shortcut.
bool is_fullscreen_key(const QKeyEvent& key) {
    // Enter on the keypad carries the keypad modifier, which is masked out; any other modifier
    // beside Alt makes the comparison fail.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

} // namespace

bool ScreenWidget::event(QEvent* event) {
    // Every key, Tab included, goes to the emulated keyboard or a shortcut.
    // The window's own keys act here, before the menus' shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() == Qt::NoModifier &&
             MainWindow::is_window_key(key->key(), key->nativeScanCode())) ||
            is_fullscreen_key(*key)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, handled below,
            // instead of firing a menu shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (is_fullscreen_key(*key)) {
            // A held key would otherwise switch full screen back and forth; its repeats are
            // swallowed all the same.
            if (!key->isAutoRepeat())
                main_.actions().full_screen->trigger();
            return true;
        }
        main_.key_down(key->key(), key->nativeScanCode(), key->isAutoRepeat(), key->text());
        // Returning without QWidget::event keeps Tab from being taken for moving the focus.
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (is_fullscreen_key(*key))
            return true; // its press never reached the machine
        main_.key_up(key->key(), key->nativeScanCode(), key->isAutoRepeat());
        return true;
    }
    return QWidget::event(event);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    layout_picture();
    // The scaler can call for the whole picture even when no frame row changed, as after a new
    // layout. A repaint with neither cause draws picture_ as it stands.
    if (!picture_.isNull() && (scaler_.all_due() || due_rows_.first <= due_rows_.second)) {
        // Due rows count from the top of the source, so the pointer starts at the source's first
        // pixel, not the image's.
        const auto* src =
            reinterpret_cast<const uint32_t*>(image_.constScanLine(source_.y())) + source_.x();
        scaler_.scale(src, int(image_.bytesPerLine() / 4), due_rows_.first, due_rows_.second,
                      reinterpret_cast<uint32_t*>(picture_.bits()),
                      int(picture_.bytesPerLine() / 4));
    }
    due_rows_ = {0, -1};
    QPainter painter(this);
    const QRect picture = picture_area();
    // Since Qt erases nothing beforehand, the bars must be painted here or old pixels would stay
    // around the picture.
    for (const QRect& bar : QRegion(rect()).subtracted(QRegion(picture)))
        painter.fillRect(bar, Qt::black);
    if (!picture_.isNull())
        painter.drawImage(picture.topLeft(), picture_);
    ++paints_;
}

void ScreenWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_->isVisible())
        notice_->move((width() - notice_->width()) / 2, notice_->y());
    main_.picture_resized(size());
}

void ScreenWidget::mouseMoveEvent(QMouseEvent* event) {
    main_.pointer_moved(mapTo(&main_, event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

// Refuses to pass the focus on, so the keyboard stays with this widget.
bool ScreenWidget::focusNextPrevChild(bool) {
    return false;
}

} // namespace quibel
