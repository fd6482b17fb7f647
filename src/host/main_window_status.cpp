// The main window's title and its four-part status bar: the machine, the
// tape, the card, and the pause or the speed while running flat out.
#include "host/main_window.h"

#include "host/status_notice.h"
#include "host/ui_text.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <array>

namespace quibel {

namespace {

// Right edges of the first three status bar parts; the fourth takes the rest.
constexpr std::array<int, 3> STATUS_EDGES{160, 360, 560};

// A status bar part: as wide as its edge asks, but able to shrink with a
// narrow window (the parts never hold the window wider than the zoom).
class StatusPart final : public QLabel {
  public:
    StatusPart(QWidget* parent, int width) : QLabel(parent), width_(width) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  private:
    int width_;
};

} // namespace

void MainWindow::status_bar_create() {
    int left = 0;
    for (size_t i = 0; i < status_parts_.size(); ++i) {
        if (i < STATUS_EDGES.size()) {
            // Up to its edge; the first part wider if the font needs it for
            // its longest text. Longer tape and card texts are cut (the
            // whole text is in the tool tip).
            int width = STATUS_EDGES[i] - left;
            left = STATUS_EDGES[i];
            if (i == 0) {
                const QFontMetrics metrics(font());
                width = std::max(
                    width,
                    metrics.horizontalAdvance(QStringLiteral("VG5000 v1.2  48K  40000kHz")) + 12);
            }
            status_parts_[i] = new StatusPart(this, width);
            statusBar()->addWidget(status_parts_[i]);
        } else {
            status_parts_[i] = new StatusPart(this, 0);
            statusBar()->addWidget(status_parts_[i], 1);
        }
    }
    notice_ = new StatusNotice(this);
    statusBar()->addWidget(notice_, 1);
    connect(notice_, &StatusNotice::shown_changed, this, [this](bool shown) {
        for (QLabel* part : status_parts_)
            part->setVisible(!shown);
    });
    statusBar()->setSizeGripEnabled(true);
}

void MainWindow::title_update() {
    QString title = QString::asprintf(ui_text(UiText::window_title), version_string_.c_str());
    if (paused())
        title += QStringLiteral(" - ") + QString::fromUtf8(ui_text(UiText::paused));
    setWindowTitle(title);
}

void MainWindow::status_update() {
    const MachineConfig c = emu_->config();
    status_parts_[0]->setText(QString::asprintf("VG5000 v1.%i  %iK  %ikHz", c.basic_rom,
                                                (c.ram_expansion + 1) * 16, c.clock_khz));
    for (int part : {1, 2}) {
        const Media media = part == 1 ? Media::tape : Media::sd;
        QString text = QString::fromStdString(emu_->media_status_text(media));
        QLabel* label = status_parts_[static_cast<size_t>(part)];
        // A file of the settings not found: its name greyed until it is back.
        const std::filesystem::path missing = emu_->media_missing(media);
        const bool greyed = text.isEmpty() && !missing.empty();
        if (greyed)
            text = QString::fromStdString(missing.filename().string());
        label->setEnabled(!greyed);
        label->setText(text);
        label->setToolTip(greyed ? QString::fromStdString(missing.string()) : text);
    }
    // The fourth part: the pause, or the speed while running flat out.
    if (paused())
        status_parts_[3]->setText(QString::fromUtf8(ui_text(UiText::paused)));
    else if (fast_forward())
        status_parts_[3]->setText(
            QString::fromUtf8(ui_text(UiText::fast)) +
            (speed_ratio_ > 0 ? QStringLiteral(" x%1").arg(speed_ratio_) : QString()));
    else
        status_parts_[3]->clear();
}

void MainWindow::status_refresh() {
    if (!fullscreen())
        status_update();
}

} // namespace quibel
