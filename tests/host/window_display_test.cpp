// The main window's picture and window handling on Qt's offscreen
// platform: the scaling as the user sees it (pixels of the rendered
// widget), full screen and the ways out of it, the quick saves' notices,
// the window's position, the pause in the background, black and white (F1).
#include "core/pc_keys.h"
#include "desktop_system.h"
#include "host/main_window.h"
#include "host/options_dialog.h"
#include "host/picture_scaler.h"
#include "host/screen_widget.h"
#include "input/keyboard.h"
#include "machine/system.h"
#include "qt_test_env.h"
#include "video/ef9345.h"
#include "video/screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

class SilentDevice : public SoundDevice {
  public:
    void period_set(SoundOutput&, int32_t samples) override { period = samples; }
    int32_t period = 0;
};

// Closes every dialog that shows up, counting them.
void close_dialog(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(w))
        QTimer::singleShot(0, dialog, &QDialog::reject);
}

quint32 native_code(PcKey code) {
    return pc_key_to_evdev(code) + X11_KEYCODE_OFFSET;
}

void key(MainWindow& w, QEvent::Type type, int qt_key, PcKey code,
         Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(type, qt_key, mods, native_code(code), 0, 0, text);
    QApplication::sendEvent(&w.screen(), &e);
}

bool vg_key_down(const System& sys, const char* name) {
    const int index = Emulator::key_find(name);
    if (index < 0)
        return false;
    const uint8_t code = vg_key_table[size_t(index)].code;
    return (sys.machine.port_latch[0x80 + code / 16] & (1u << (code % 8))) == 0;
}

constexpr PcKey PC_RETURN = 0x01C, PC_A = 0x010, PC_F1 = 0x03B, PC_F11 = 0x057, PC_F12 = 0x058;

// Fills the frame with columns of the machine's pixels (three frame pixels
// each) alternately white and black, on rows alternately as they are and
// shifted by one column, and shows it.
void show_checks(MainWindow& w) {
    FrameBuffer& fb = desktop_system(w).core.frame;
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            fb.pixels[size_t(y) * FRAME_WIDTH + size_t(x)] =
                ((x / 3 + y) % 2 == 0) ? 0xFFFFFFu : 0x000000u;
    frame_invalidate(fb);
    w.display_refresh();
}

void show_colour(MainWindow& w, uint32_t colour) {
    FrameBuffer& fb = desktop_system(w).core.frame;
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    frame_invalidate(fb);
    w.display_refresh();
}

// What the user sees of the picture area.
QImage seen(MainWindow& w) {
    QApplication::processEvents();
    return w.screen().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void picture_area_resize(MainWindow& w, QSize area) {
    w.resize(w.size() + (area - w.picture_size()));
    QApplication::processEvents();
}

void scaling_set(MainWindow& w, PictureScaling scaling, bool scanlines = false) {
    DesktopOptions o = w.emulator().settings().desktop;
    o.picture_scaling = scaling;
    o.scanlines = scanlines;
    w.emulator().settings().desktop = o;
    w.picture_options_apply();
}

uint32_t rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

} // namespace

class WindowDisplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<SilentDevice> device_;
    std::unique_ptr<DialogWatcher> watcher_;
    QList<QUrl> opened_;

    std::unique_ptr<MainWindow> start_window() {
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {folder_->path().toStdString()};
        options.sound_device = device_.get();
        options.joysticks = false;
        options.timer = false;
        w->startup(options);
        QApplication::processEvents();
        if (w->firmware_window)
            w->firmware_window->close();
        if (w->about_box)
            w->about_box->close();
        QApplication::processEvents();
        return w;
    }

  public slots:
    void open_url(const QUrl& url) { opened_.append(url); }

  private slots:
    void init() {
        folder_ = std::make_unique<WorkFolder>();
        device_ = std::make_unique<SilentDevice>();
        watcher_ = std::make_unique<DialogWatcher>(close_dialog);
        opened_.clear();
    }
    void cleanup() {
        watcher_.reset();
        QApplication::processEvents();
        folder_.reset();
    }

    // The default: the largest whole multiple of the machine's pixels that
    // fits, its shape kept, black bars around; each pixel k x k exactly.
    void integerScalingKeepsTheShapeWithBlackBars() {
        auto w = start_window();
        QCOMPARE(w->emulator().settings().desktop.picture_scaling, PictureScaling::integer);
        picture_area_resize(*w, QSize(1100, 600));
        show_checks(*w);
        const QImage image = seen(*w);
        QCOMPARE(image.size(), QSize(1100, 600));
        const QRect picture(214, 30, 672, 540); // 2 x, centred
        QCOMPARE(w->screen().picture_area(), picture);
        for (QPoint bar : {QPoint(0, 0), QPoint(213, 300), QPoint(886, 300), QPoint(1099, 599),
                           QPoint(500, 29), QPoint(500, 570)})
            QCOMPARE(rgb(image, bar.x(), bar.y()), 0u);
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 336; ++x) {
                const uint32_t want = (x + y) % 2 == 0 ? 0xFFFFFFu : 0u;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (rgb(image, picture.x() + 2 * x + dx, picture.y() + 2 * y + dy) != want)
                            QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }

        // Smaller than 1 x: the shape still kept.
        picture_area_resize(*w, QSize(300, 300));
        QCOMPARE(w->screen().picture_area(), QRect(0, 29, 300, 241));

        // Double height (MAT bit 7): each of the 135 rows shown takes 4
        // lines of the same 2 x picture.
        picture_area_resize(*w, QSize(672, 540));
        desktop_system(*w).core.video.mat |= 0x80;
        show_checks(*w);
        const QImage tall = seen(*w);
        QCOMPARE(w->screen().picture_area(), QRect(0, 0, 672, 540));
        for (int line = 0; line < 540; ++line)
            QCOMPARE(rgb(tall, 0, line), ((5 + line / 4) % 2 == 0) ? 0xFFFFFFu : 0u);
    }

    // The smooth fit fills the window, shape kept; each of the machine's
    // pixels gives the same amount of light (nearest-neighbour would give
    // some two output columns and others three). Stretching fills all.
    void smoothFitAndStretchFillTheArea() {
        auto w = start_window();
        scaling_set(*w, PictureScaling::smooth);
        picture_area_resize(*w, QSize(800, 700));
        show_checks(*w);
        const QImage image = seen(*w);
        const QRect picture(0, 28, 800, 643);
        QCOMPARE(w->screen().picture_area(), picture);
        QCOMPARE(rgb(image, 400, 10), 0u);
        QCOMPARE(rgb(image, 400, 690), 0u);
        // Light of each pixel of the first machine row, in output columns.
        const int y = picture.y() + 1;
        std::vector<double> light(336, 0.0);
        for (int x = 0; x < 800; ++x) {
            const double level = (rgb(image, x, y) & 0xFF) / 255.0;
            // Output column x covers machine columns [x * 336 / 800, ...):
            // its light goes to the white columns it covers.
            const double from = x * 336.0 / 800, to = (x + 1) * 336.0 / 800;
            double white = 0;
            for (int c = int(from); c < to && c < 336; ++c)
                if (c % 2 == 0)
                    white += std::min(to, c + 1.0) - std::max(from, double(c));
            for (int c = int(from); c < to && c < 336; ++c)
                if (c % 2 == 0 && white > 0)
                    light[size_t(c)] +=
                        level * (std::min(to, c + 1.0) - std::max(from, double(c))) / white;
        }
        for (int c = 0; c < 336; c += 2)
            QVERIFY2(std::abs(light[size_t(c)] - 800.0 / 336) < 0.05,
                     qPrintable(QString("column %1: %2").arg(c).arg(light[size_t(c)])));

        scaling_set(*w, PictureScaling::stretch);
        const QImage stretched = seen(*w);
        QCOMPARE(w->screen().picture_area(), QRect(0, 0, 800, 700));
        QCOMPARE(rgb(stretched, 0, 0), 0xFFFFFFu);
    }

    void scanlinesDarkenTheLastLineOfEachMachineLine() {
        auto w = start_window();
        picture_area_resize(*w, QSize(672 * 3 / 2, 810)); // 3 x
        show_colour(*w, 0xFFFFFF);
        QImage image = seen(*w);
        const QRect picture = w->screen().picture_area();
        QCOMPARE(picture.size(), QSize(1008, 810));
        for (int y = 0; y < 6; ++y)
            QCOMPARE(rgb(image, picture.x() + 5, picture.y() + y), 0xFFFFFFu);
        scaling_set(*w, PictureScaling::integer, true);
        image = seen(*w);
        for (int y = 0; y < 6; ++y) {
            const uint32_t pixel = rgb(image, picture.x() + 5, picture.y() + y);
            if (y % 3 == 2)
                QVERIFY2((pixel & 0xFF) < 0xC0, qPrintable(QString::number(pixel, 16)));
            else
                QCOMPARE(pixel, 0xFFFFFFu);
        }
    }

    void optionsDialogSetsThePictureOptions() {
        watcher_.reset();
        auto w = start_window();
        OptionsDialog dialog(*w, w.get());
        QCOMPARE(dialog.scaling_box()->currentIndex(), 0);
        QVERIFY(!dialog.zoom_width_edit()->isEnabled());
        dialog.scaling_box()->setCurrentIndex(2);
        QVERIFY(dialog.zoom_width_edit()->isEnabled());
        QVERIFY(dialog.zoom_height_edit()->isEnabled());
        dialog.scanlines_box()->setChecked(true);
        dialog.pause_in_background_box()->setChecked(true);
        dialog.apply();
        const DesktopOptions o = w->emulator().settings().desktop;
        QCOMPARE(o.picture_scaling, PictureScaling::stretch);
        QVERIFY(o.scanlines);
        QVERIFY(o.pause_in_background);
        QApplication::processEvents();
        QCOMPARE(w->screen().picture_area(), w->screen().rect());
        dialog.restore_defaults();
        QCOMPARE(dialog.scaling_box()->currentIndex(), 0);
        QVERIFY(!dialog.scanlines_box()->isChecked());
        QVERIFY(!dialog.pause_in_background_box()->isChecked());
    }

    // The sound latency: normal by default; a choice applied sets the
    // queue's target, the device's period and the tick, and the next start
    // finds it in the settings.
    void optionsDialogSetsTheSoundLatency() {
        watcher_.reset();
        {
            auto w = start_window();
            QCOMPARE(device_->period, sound_latency_profile(SoundLatency::normal).device_period);
            OptionsDialog dialog(*w, w.get());
            QCOMPARE(dialog.latency_box()->count(), 3);
            QCOMPARE(dialog.latency_box()->currentIndex(), 1);
            QCOMPARE(dialog.latency_box()->currentText(), QString::fromUtf8("Normale"));
            dialog.latency_box()->setCurrentIndex(0);
            dialog.apply();
            const SoundLatencyProfile& low = sound_latency_profile(SoundLatency::low);
            QCOMPARE(w->emulator().settings().desktop.sound_latency, SoundLatency::low);
            QCOMPARE(w->sound().target, low.target_base);
            QCOMPARE(device_->period, low.device_period);
            QCOMPARE(w->tick_period(), low.tick_ms);
            dialog.restore_defaults();
            QCOMPARE(dialog.latency_box()->currentIndex(), 1);
            w->close();
        }
        device_->period = 0;
        auto again = start_window();
        QCOMPARE(again->emulator().settings().desktop.sound_latency, SoundLatency::low);
        QCOMPARE(again->sound().target, sound_latency_profile(SoundLatency::low).target_base);
        QCOMPARE(device_->period, sound_latency_profile(SoundLatency::low).device_period);
        OptionsDialog dialog(*again, again.get());
        QCOMPARE(dialog.latency_box()->currentIndex(), 0);
        QCOMPARE(dialog.latency_box()->itemText(2),
                 QString::fromUtf8("Sûre (ordinateur lent ou chargé)"));
    }

    // Alt+Return enters full screen and leaves it, the menu bar hidden or
    // not; its Return never reaches the machine. Entering says how to leave.
    void fullScreenLeavesByTheKeyThatEnteredIt() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        constexpr PcKey PC_PAGE_UP = 0x149;
        key(*w, QEvent::KeyPress, Qt::Key_PageUp, PC_PAGE_UP);
        key(*w, QEvent::KeyRelease, Qt::Key_PageUp, PC_PAGE_UP);
        QVERIFY(w->fullscreen());
        QVERIFY(w->menuBar()->isHidden());
        QVERIFY(w->actions().full_screen->isChecked());
        QLabel* notice = w->screen().notice();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 QString::fromUtf8("Pg Suiv ou Alt+Entrée pour quitter le plein écran"));

        key(*w, QEvent::KeyPress, Qt::Key_Return, PC_RETURN, Qt::AltModifier);
        QVERIFY(!vg_key_down(sys.core, "RET"));
        key(*w, QEvent::KeyRelease, Qt::Key_Return, PC_RETURN, Qt::AltModifier);
        QVERIFY(!w->fullscreen());
        QVERIFY(!w->menuBar()->isHidden());
        QVERIFY(!w->actions().full_screen->isChecked());
        QVERIFY(!notice->isVisible());

        sys.settings.language = Language::english;
        w->apply_language();
        QTest::keyClick(&w->screen(), Qt::Key_Return, Qt::AltModifier);
        QVERIFY(w->fullscreen());
        QCOMPARE(notice->text(), QString("Page Down or Alt+Return to leave full screen"));
        QTest::keyClick(&w->screen(), Qt::Key_Return, Qt::AltModifier);
        QVERIFY(!w->fullscreen());
        QVERIFY(!vg_key_down(sys.core, "RET"));

        // The menus' other shortcuts work without the menu bar too.
        QSignalSpy open(w->actions().open, &QAction::triggered);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->display_set_fullscreen(true);
        QTest::keyClick(&w->screen(), Qt::Key_O, Qt::ControlModifier); // its dialog is closed
        QCOMPARE(open.count(), 1);
    }

    // In full screen the pointer at the top edge brings the menu bar; back
    // on the picture, it goes.
    void menuBarShowsAtTheTopInFullScreen() {
        auto w = start_window();
        auto move_to = [&](QPoint at) {
            QMouseEvent e(QEvent::MouseMove, QPointF(at), w->screen().mapToGlobal(QPointF(at)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&w->screen(), &e);
            QApplication::processEvents();
        };
        move_to(QPoint(100, 0));
        QVERIFY(!w->menuBar()->isHidden()); // windowed: always there
        w->display_set_fullscreen(true);
        QApplication::processEvents();
        QVERIFY(w->menuBar()->isHidden());
        move_to(QPoint(100, 200));
        QVERIFY(w->menuBar()->isHidden());
        // The bar covers the picture's top: the picture stays in place.
        auto picture_in_window = [&] {
            const QRect r = w->screen().picture_area();
            return QRect(w->screen().mapTo(w.get(), r.topLeft()), r.size());
        };
        const QRect picture = picture_in_window();
        move_to(QPoint(100, 0));
        QVERIFY(!w->menuBar()->isHidden());
        QCOMPARE(picture_in_window(), picture);
        move_to(QPoint(100, 5)); // just below the bar
        QVERIFY(!w->menuBar()->isHidden());
        move_to(QPoint(100, 200));
        QVERIFY(w->menuBar()->isHidden());
        w->display_set_fullscreen(false);
        QVERIFY(!w->menuBar()->isHidden());
    }

    // F12 and F11 name the new file in the status bar, with no box to
    // click away; a click on the name opens its folder.
    void quickSavesNameTheFileInTheStatusBar() {
        auto w = start_window();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open_url");
        QLabel* notice = w->file_notice_label();
        QVERIFY(!notice->isVisible());
        key(*w, QEvent::KeyPress, Qt::Key_F12, PC_F12);
        key(*w, QEvent::KeyRelease, Qt::Key_F12, PC_F12);
        QTest::qWait(60);
        QCOMPARE(watcher_->seen(), 0);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 QString::fromUtf8("Nouvelle copie d'écran effectuée : quibel01.png"));
        QVERIFY(notice->toolTip().startsWith(folder_->file("quibel01.png")));
        QTest::mouseClick(notice, Qt::LeftButton);
        QCOMPARE(opened_.size(), 1);
        QCOMPARE(QDir(opened_.front().toLocalFile()).canonicalPath(),
                 QDir(folder_->path()).canonicalPath());

        desktop_system(*w).settings.language = Language::english;
        w->apply_language();
        key(*w, QEvent::KeyPress, Qt::Key_F11, PC_F11);
        QTest::qWait(60);
        QCOMPARE(watcher_->seen(), 0);
        QCOMPARE(notice->text(), QString("New snapshot saved: quibel01.mrx"));

        // In full screen, over the picture.
        w->display_set_fullscreen(true);
        key(*w, QEvent::KeyPress, Qt::Key_F12, PC_F12);
        QTest::qWait(60);
        QCOMPARE(watcher_->seen(), 0);
        QCOMPARE(w->screen().notice()->text(), QString("New screenshot saved: quibel02.png"));
        QVERIFY(w->screen().notice()->isVisible());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void windowPositionIsRemembered() {
        {
            auto w = start_window();
            w->move(123, 77);
            QApplication::processEvents();
            QCOMPARE(w->pos(), QPoint(123, 77));
        } // shut-down writes the settings
        {
            auto w = start_window();
            QCOMPARE(w->pos(), QPoint(123, 77));
            // Left while maximised: the normal window's place is kept.
            w->showMaximized();
            QApplication::processEvents();
            w->close();
        }
        {
            auto w = start_window();
            QCOMPARE(w->pos(), QPoint(123, 77));
            desktop_system(*w).settings.window.x = 30000; // no screen there
            desktop_system(*w).settings.window.y = 30000;
            w->emulator().settings_save();
        }
        auto w = start_window();
        QVERIFY(w->pos() != QPoint(30000, 30000));
    }

    void pauseWhenInBackground() {
        auto w = start_window();
        w->pause_set(false);
        w->background_set(true); // off by default
        QVERIFY(!w->paused());
        w->background_set(false);

        DesktopOptions o = w->emulator().settings().desktop;
        o.pause_in_background = true;
        w->emulator().settings().desktop = o;
        w->background_set(true);
        QVERIFY(w->paused());
        w->background_set(false);
        QVERIFY(!w->paused());

        // A pause of the user's own stays.
        w->pause_set(true);
        w->background_set(true);
        w->background_set(false);
        QVERIFY(w->paused());
    }

    // F1: the whole picture black and white (margins too), until any key's
    // release, the natural keyboard's included.
    void blackAndWhiteBlackensTheMarginsUntilAnyRelease() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        sys.core.video.mat = 0x06; // cyan margins
        ef9345_update(sys.core.video);
        w->emulator().screen_redraw();
        QImage image = seen(*w);
        const QRect picture = w->screen().picture_area();
        QCOMPARE(rgb(image, picture.x() + 4, picture.y() + 100), 0x00FFFFu);

        key(*w, QEvent::KeyPress, Qt::Key_F1, PC_F1);
        w->emulator().screen_redraw();
        image = seen(*w);
        QCOMPARE(rgb(image, picture.x() + 4, picture.y() + 100), 0u);
        QCOMPARE(rgb(image, picture.x() + 300, picture.y() + 4), 0u);

        w->natural_keyboard_set(true);
        key(*w, QEvent::KeyPress, Qt::Key_A, PC_A, Qt::NoModifier, QStringLiteral("a"));
        QCOMPARE(int(sys.core.video.force_mono), 1);
        key(*w, QEvent::KeyRelease, Qt::Key_A, PC_A, Qt::NoModifier, QStringLiteral("a"));
        QCOMPARE(int(sys.core.video.force_mono), 0);
        key(*w, QEvent::KeyRelease, Qt::Key_F1, PC_F1);
        w->emulator().screen_redraw();
        image = seen(*w);
        QCOMPARE(rgb(image, picture.x() + 4, picture.y() + 100), 0x00FFFFu);
    }

    // The placement rules on their own.
    void pictureRectangles() {
        struct Case {
            QSize area;
            PictureScaling scaling;
            QRect want;
        };
        const Case cases[] = {
            {{672, 540}, PictureScaling::integer, {0, 0, 672, 540}},
            {{1919, 1080}, PictureScaling::integer, {287, 0, 1344, 1080}},
            {{1920, 1079}, PictureScaling::integer, {456, 134, 1008, 810}},
            {{1920, 1080}, PictureScaling::smooth, {288, 0, 1344, 1080}},
            {{1000, 1000}, PictureScaling::smooth, {0, 98, 1000, 804}},
            {{1000, 1000}, PictureScaling::stretch, {0, 0, 1000, 1000}},
            {{0, 500}, PictureScaling::integer, {}},
        };
        for (const Case& c : cases)
            QCOMPARE(picture_rect(c.area, c.scaling), c.want);
    }
};

QTEST_MAIN(WindowDisplayTest)
#include "window_display_test.moc"
