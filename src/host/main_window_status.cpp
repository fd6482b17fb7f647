// The main window's title and its four-part status bar: the machine, the
// tape, the card, and the pause or the speed while running flat out.
#include "host/main_window.h"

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
// narrow window down to `minimum` (0 for the tape and card parts, whose
// whole text is in their tool tip, so that they never hold the window wider
// than the zoom).
class StatusPart final : public QLabel {
  public:
    StatusPart(QWidget* parent, int width, int minimum = 0)
        : QLabel(parent), width_(width), minimum_(minimum) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override {
        return {std::max(width_, minimum_), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override {
        return {minimum_, QLabel::minimumSizeHint().height()};
    }

  private:
    int width_;
    int minimum_;
};

// The width the fourth part needs for its longest text in either language
// ("Accéléré x99"), frame and margins included.
int state_part_width(const QLabel& part) {
    const QFontMetrics metrics(part.font());
    int width = 0;
    for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH})
        for (UiText text : {UiText::paused, UiText::fast})
            width = std::max(width,
                             metrics.horizontalAdvance(QString::fromUtf8(ui_text(text, language)) +
                                                       QStringLiteral(" x99")));
    return width + 2 * part.frameWidth() + 2 * part.margin() + 8;
}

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
            // The pause and the speed are never cut: the tape and card
            // parts give way first.
            const StatusPart probe(this, 0);
            status_parts_[i] = new StatusPart(this, 0, state_part_width(probe));
            statusBar()->addWidget(status_parts_[i], 1);
        }
    }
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
