// The picture area of the main window: shows the emulated frame buffer
// scaled as the picture options ask (picture_scaler.h) with black bars
// around, a short notice over it when asked, and hands the keys it
// receives to the main window.
#pragma once

#include <utility>

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "frontend/emulator.h"
#include "host/picture_scaler.h"

class QLabel;
class QTimer;

namespace quibel {

class MainWindow;

// Picture size in pixels for zoom percentages (of 336 x 270), rounded:
// (w% x 1008 / 3 + 50) / 100 and (h% x 270 + 50) / 100.
QSize picture_size_for_zoom(int zoom_width_pct, int zoom_height_pct);
// Zoom percentages for a picture size, rounded to the nearest percent:
// (w x 100 + 168) / 336 and (h x 100 + 135) / 270.
QSize zoom_for_picture_size(QSize picture);

// Brings `image` (the frame's size, RGB32) up to date with the frame,
// converting only the rows that differ from `shown` (the pixels the image
// was last made from, updated here). True when a row changed. With `seen`
// (the frame's band counts at the last call, updated here), bands whose
// count has not moved are not even compared. With `rows`, the first and
// last frame rows that changed (when one did).
bool frame_present_rows(const FrameView& frame, std::vector<uint32_t>& shown, QImage& image,
                        std::vector<uint64_t>* seen = nullptr, std::pair<int, int>* rows = nullptr);

class ScreenWidget final : public QWidget {
  public:
    explicit ScreenWidget(MainWindow& main);

    // Copies the finished frame and the shown rows, and schedules one
    // repaint of its shown rectangle; refreshes before that repaint only
    // renew the copy.
    void present(const FrameView& frame);
    // Repaints scheduled by present and repaints done (tests, figures).
    int presents() const { return presents_; }
    int paints() const { return paints_; }
    const QImage& image() const { return image_; }
    QRect source() const { return source_; }

    // How the picture fills the area; the picture is redrawn.
    void picture_options_set(PictureScaling scaling, bool scanlines);
    // Where the picture is shown, in the widget's coordinates.
    QRect picture_area() const;
    // Pixels of the window above the widget that the picture's place is
    // reckoned with (the full-screen menu bar), so that showing the bar
    // covers the picture's top instead of moving or shrinking it.
    void top_overlap_set(int pixels);

    // A line of text over the top of the picture for `ms` milliseconds (a
    // new one replaces it).
    void notice_show(const QString& text, int ms);
    QLabel* notice() const { return notice_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    // The picture's place and scale for the widget's present size, in
    // device pixels; redone when the size, the options or the source change.
    void layout_picture();

    MainWindow& main_;
    QImage image_;
    std::vector<uint32_t> shown_; // the frame-buffer pixels image_ was made from
    std::vector<uint64_t> seen_;  // the frame's band counts when they were taken
    QRect source_;
    PictureScaling scaling_ = PictureScaling::integer;
    bool scanlines_ = false;
    PictureScaler scaler_;
    QImage picture_;      // image_ scaled, in device pixels
    QRect picture_rect_;  // where picture_ goes, in device pixels
    QSize laid_out_area_; // the area (device pixels) picture_rect_ was made for
    QRect laid_out_source_;
    int top_overlap_ = 0;
    int laid_out_overlap_ = 0;
    bool laid_out_scanlines_ = false;
    PictureScaling laid_out_scaling_ = PictureScaling::integer;
    std::pair<int, int> due_rows_{0, -1}; // frame rows changed since the last paint
    QLabel* notice_ = nullptr;
    QTimer* notice_timer_ = nullptr;
    int presents_ = 0;
    int paints_ = 0;
};

} // namespace quibel
