// The main window's title and its four-part status bar: the machine, the
// tape, the card, and the pause or the speed while running flat out.
#include "host/main_window.h"

#include "host/screen_widget.h"
#include "host/status_notice.h"
#include "host/ui_text.h"
#include "host/value_text.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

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
        for (UiText text : {UiText::status_paused, UiText::status_fast})
            width = std::max(width,
                             metrics.horizontalAdvance(QString::fromUtf8(ui_text(text, language)) +
                                                       QStringLiteral(" x99")));
    return width + 2 * part.frameWidth() + 2 * part.margin() + 8;
}

// The status bar's notice of a file just written: a click opens the
// file's folder in the desktop's file manager. It goes after a while.
class FileNotice final : public QLabel {
  public:
    explicit FileNotice(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
        setObjectName(QStringLiteral("file_notice"));
        setCursor(Qt::PointingHandCursor);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, &QWidget::hide);
        hide();
    }
    void show_file(const QString& text, const std::filesystem::path& name) {
        std::error_code ec;
        std::filesystem::path file = std::filesystem::absolute(name, ec);
        if (ec)
            file = name;
        folder_ = QString::fromStdString(file.parent_path().string());
        setText(text);
        setToolTip(QString::fromStdString(file.string()) + '\n' +
                   QString::fromUtf8(ui_text(UiText::click_opens_folder)));
        show();
        timer_->start(FILE_NOTICE_MS);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && !folder_.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
    }

  private:
    QTimer* timer_;
    QString folder_;
};

} // namespace

void MainWindow::file_notice(UiText what, const std::filesystem::path& file) {
    const QString text = QString::fromUtf8(ui_text(UiText::file_notice))
                             .arg(QString::fromUtf8(ui_text(what)),
                                  QString::fromStdString(file.filename().string()));
    if (statusBar()->isHidden()) { // full screen
        screen_->notice_show(text, FULLSCREEN_NOTICE_MS);
        return;
    }
    static_cast<FileNotice*>(file_notice_)->show_file(text, file);
}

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
    file_notice_ = new FileNotice(this);
    statusBar()->addPermanentWidget(file_notice_);
    action_notice_ = new StatusNotice(this);
    statusBar()->addWidget(action_notice_, 1);
    connect(action_notice_, &StatusNotice::shown_changed, this, [this](bool shown) {
        for (QLabel* part : status_parts_)
            part->setVisible(!shown);
    });
    statusBar()->setSizeGripEnabled(true);
}

void MainWindow::title_update() {
    QString title = QString::asprintf(ui_text(UiText::window_title), version_string_.c_str());
    if (paused())
        title += QStringLiteral(" - ") + QString::fromUtf8(ui_text(UiText::status_paused));
    setWindowTitle(title);
}

void MainWindow::status_update() {
    const MachineConfig c = emu_->config();
    status_parts_[0]->setText(QString::asprintf("VG5000 v1.%i  %iK  %ikHz", int(c.basic_rom),
                                                (int(c.ram_expansion) + 1) * 16, c.clock_khz));
    for (int part : {1, 2}) {
        const Media media = part == 1 ? Media::tape : Media::sd;
        QString text = QString::fromStdString(media_status_text(media, emu_->media_status(media)));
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
        status_parts_[3]->setText(QString::fromUtf8(ui_text(UiText::status_paused)));
    else if (fast_forward())
        status_parts_[3]->setText(
            QString::fromUtf8(ui_text(UiText::status_fast)) +
            (speed_ratio_ > 0 ? QStringLiteral(" x%1").arg(speed_ratio_) : QString()));
    else
        status_parts_[3]->clear();
}

void MainWindow::status_refresh() {
    if (!fullscreen())
        status_update();
}

} // namespace quibel
