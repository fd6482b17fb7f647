// Display output of the main window: refresh, full screen, zoom and size.
#include "host/main_window.h"
#include "host/screen_widget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>

#include <cstdint>

namespace quibel {

void MainWindow::display_refresh() {
    if (picture_delayed_) {
        frame_delay_.capture(emu_->frame(), emu_->samples_run());
        return;
    }
    screen_->present(emu_->frame());
}

void MainWindow::display_heard() {
    const uint64_t due = frame_delay_due(emu_->samples_run(), sound_queued(sound_));
    if (const FrameView* f = frame_delay_.at(due))
        screen_->present(*f);
}

bool MainWindow::fullscreen() const {
    return emu_->settings().full_screen;
}

QSize MainWindow::picture_size() const {
    return screen_->size();
}

namespace {

// Size of everything around the picture area (menu bar, status bar).
QSize picture_borders(QMainWindow& window, QWidget& picture) {
    if (QLayout* layout = window.layout())
        layout->activate();
    const QSize border = window.size() - picture.size();
    if (picture.size().isEmpty() || border.height() <= 0) {
        // Not laid out yet: the bars' preferred heights.
        int h = 0;
        if (!window.menuBar()->isHidden())
            h += window.menuBar()->sizeHint().height();
        if (!window.statusBar()->isHidden())
            h += window.statusBar()->sizeHint().height();
        return {0, h};
    }
    return border;
}

} // namespace

void MainWindow::window_fit_zoom() {
    if (isFullScreen())
        return; // the picture fills the screen; the size applies on return
    const QSize picture =
        picture_size_for_zoom(emu_->settings().zoom_width_pct, emu_->settings().zoom_height_pct);
    resize(picture + picture_borders(*this, *screen_));
    // A second pass corrects for bars whose height depends on the width.
    if (QLayout* layout = this->layout())
        layout->activate();
    if (screen_->size() != picture)
        resize(size() + (picture - screen_->size()));
}

void MainWindow::zoom_from_window() {
    // A maximised, minimised or full-screen window (or one on its way back
    // from those states) gives the zoom of its last normal size.
    QSize picture = normal_picture_;
    if (windowState() == Qt::WindowNoState && !fullscreen()) {
        if (QLayout* layout = this->layout())
            layout->activate();
        picture = screen_->size();
    }
    if (picture.isEmpty())
        return;
    const QSize zoom = zoom_for_picture_size(picture);
    emu_->settings().zoom_width_pct = zoom.width();
    emu_->settings().zoom_height_pct = zoom.height();
}

void MainWindow::picture_resized(QSize picture) {
    if (windowState() == Qt::WindowNoState && !fullscreen() && !menuBar()->isHidden())
        normal_picture_ = picture;
}

void MainWindow::display_set_fullscreen(bool on) {
    if (on == fullscreen())
        return;
    emu_->settings().full_screen = on;
    if (on) {
        if (isMaximized() || isMinimized())
            showNormal();
        windowed_geometry_ = saveGeometry();
        statusBar()->hide();
        menuBar()->hide();
        showFullScreen();
        // The way back, said once on the way in.
        screen_->notice_show(QString::fromUtf8(ui_text(UiText::fullscreen_leave)),
                             FULLSCREEN_NOTICE_MS);
    } else {
        screen_->notice()->hide();
        screen_->top_overlap_set(0);
        menuBar()->show();
        statusBar()->show();
        showNormal();
        if (!windowed_geometry_.isEmpty())
            restoreGeometry(windowed_geometry_);
        // The status bar was not kept up to date while hidden.
        status_update();
    }
    if (QAction* action = actions_.full_screen)
        action->setChecked(on);
    screen_->setFocus();
    display_refresh();
}

void MainWindow::pointer_moved(QPoint at) {
    // Full screen as this window entered it (the status bar hidden), not
    // only the flag a snapshot restore may set.
    if (!fullscreen() || !statusBar()->isHidden())
        return;
    // Within a few pixels of the top the menu bar shows, over the picture's
    // top (the picture keeps its place and size); once the pointer is back
    // on the picture, well below it, and no menu is open, it goes away.
    constexpr int EDGE = 2, MARGIN = 24;
    if (menuBar()->isHidden()) {
        if (at.y() <= EDGE) {
            menuBar()->show();
            if (QLayout* layout = this->layout())
                layout->activate();
            screen_->top_overlap_set(screen_->y());
        }
    } else if (at.y() > menuBar()->height() + MARGIN &&
               QApplication::activePopupWidget() == nullptr) {
        menuBar()->hide();
        screen_->top_overlap_set(0);
        screen_->setFocus();
    }
}

void MainWindow::picture_options_apply() {
    const DesktopOptions& options = emu_->settings().desktop;
    screen_->picture_options_set(options.picture_scaling, options.scanlines);
}

} // namespace quibel
