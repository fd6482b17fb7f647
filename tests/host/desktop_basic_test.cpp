// The desktop program with BASIC 1.1 in a real window (Xvfb): the prompt
// appears, typed keys reach BASIC, and a SOUND command comes out of the
// audio device as a square wave (SDL's disk driver writes the samples to a
// file that is read back here).
#include "core/pc_keys.h"
#include "desktop_system.h"
#include "host/keyboard_layout.h"
#include "host/main_window.h"
#include "host/screen_widget.h"
#include "machine/system.h"
#include "qt_test_env.h"
#include "video/render.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

QString screen_of(const MainWindow& w) {
    return QString::fromStdString(screen_text(desktop_system(w).core.video));
}

// Presses and releases the VG5000 key `name` through the PC key the key map
// gives it, as the window system would deliver it.
void type_key(MainWindow& w, const char* name) {
    const int index = vg_key_find(name);
    QVERIFY2(index >= 0, name);
    const PcKey code = desktop_system(w).core.keymap.code[static_cast<size_t>(index)];
    const quint32 native = pc_key_to_evdev(code) + X11_KEYCODE_OFFSET;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, native, 0, 0);
    QApplication::sendEvent(&w.screen(), &down);
    QTest::qWait(80);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, native, 0, 0);
    QApplication::sendEvent(&w.screen(), &up);
    QTest::qWait(80);
}

int colour_count(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Changes of level between the silent line (192) and the high level.
int square_edges(const QByteArray& samples) {
    int edges = 0;
    bool high = false;
    for (char c : samples) {
        const auto s = static_cast<unsigned char>(c);
        if (!high && s >= 220) {
            high = true;
            ++edges;
        } else if (high && s <= 196) {
            high = false;
            ++edges;
        }
    }
    return edges;
}

} // namespace

class DesktopBasicTest : public QObject {
    Q_OBJECT

  private slots:
    // The layout is the X server's, as it is now (setxkbmap changes it).
    void theLayoutIsReadFromTheXServer() {
        const QString setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
        if (setxkbmap.isEmpty())
            QSKIP("setxkbmap is not installed");
        auto set_layout = [&](const char* layout) {
            return QProcess::execute(setxkbmap, {QString::fromLatin1(layout)}) == 0;
        };
        QVERIFY(set_layout("fr"));
        QVERIFY(keyboard_layout_is_azerty());
        QVERIFY(set_layout("de"));
        QVERIFY(!keyboard_layout_is_azerty());
        QVERIFY(set_layout("us"));
        QVERIFY(!keyboard_layout_is_azerty());
    }

    void basicPromptKeysAndSound() {
        QString firmware;
        QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", firmware);
        WorkFolder folder;
        const QString audio = folder.file("audio.raw");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", audio.toLocal8Bit());
        // The first-run About box and the warnings for the images the
        // firmware folder lacks (BASIC 1.0, VxDOS) are closed as they come.
        DialogWatcher closer([](QWidget* d) { QTimer::singleShot(0, d, &QWidget::close); });

        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {firmware.toStdString()};
        options.joysticks = false;
        w->startup(options);
        QVERIFY(w->isVisible());
        QCOMPARE(w->picture_size(), QSize(672, 540));

        // The prompt, drawn on the window's picture.
        QTRY_VERIFY_WITH_TIMEOUT(screen_of(*w).contains("Ok"), 20000);
        QVERIFY(screen_of(*w).contains("BASIC version 1.1"));
        // The shown picture holds the text (more than one colour) once the
        // frame after the prompt has been drawn and presented.
        QTRY_VERIFY_WITH_TIMEOUT(colour_count(w->screen().image()) > 1, 5000);
        QVERIFY(w->screen().paints() > 0);

        // Keys typed on the PC keyboard: PRINTX prints the value of X.
        for (const char* key : {"P", "R", "I", "N", "T", "X", "RET"})
            type_key(*w, key);
        QTRY_VERIFY_WITH_TIMEOUT(screen_of(*w).contains("PRINTX\n  0\n"), 10000);

        // Pacing: emulated time follows the host clock.
        QElapsedTimer clock;
        const uint64_t samples_before = w->sound().written;
        clock.start();
        QTest::qWait(3000);
        const double emulated = double(w->sound().written - samples_before) / 20000;
        const double host = double(clock.elapsed()) / 1000;
        qInfo("paced: %.3f emulated seconds per host second", emulated / host);
        {
            SoundOutput& out = w->sound();
            std::lock_guard guard(out.lock);
            qInfo("sound queue: target %d samples, %u underruns", out.target, out.underruns);
        }
        // A figure, not a speed check; only running free would be a fault.
        QVERIFY(emulated / host < 1.25);

        // Before the sound command the line is silent (192).
        QFile before_file(audio);
        QVERIFY(before_file.open(QIODevice::ReadOnly));
        const QByteArray quiet = before_file.readAll().right(20000);
        before_file.close();
        QVERIFY(!quiet.isEmpty());
        QCOMPARE(quiet.count(char(192)), quiet.size());

        // SOUND typed through the keyboard simulation: a square wave.
        const qint64 offset = QFileInfo(audio).size();
        QVERIFY(sim_set_text(desktop_system(*w).core, "SOUND 100,100\r"));
        sim_start(desktop_system(*w).core);
        QTest::qWait(2500);
        QFile file(audio);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(offset));
        const QByteArray tone = file.readAll();
        QVERIFY(tone.size() > 20000);
        const int edges = square_edges(tone);
        qInfo("SOUND 100,100: %d level changes in %lld samples", edges,
              static_cast<long long>(tone.size()));
        QVERIFY(edges > 100);
        // Only the silent and the full level (and the edges between) occur.
        const auto levels = std::count_if(tone.begin(), tone.end(), [](char c) {
            const auto s = static_cast<unsigned char>(c);
            return s == 192 || (s >= 230 && s <= 233);
        });
        QVERIFY(levels > tone.size() * 9 / 10);

        w->close();
        QVERIFY(QFile::exists(folder.file("quibel.ini")));
    }

    // Without an audio device the steady clock takes 20000 samples a
    // second, and the pump follows.
    void pacedByTheSteadyClockWithoutDevice() {
        QString firmware;
        QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", firmware);
        WorkFolder folder;
        DialogWatcher closer([](QWidget* d) { QTimer::singleShot(0, d, &QWidget::close); });
        ClockSoundDevice clock_device;
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {firmware.toStdString()};
        options.joysticks = false;
        options.sound_device = &clock_device;
        w->startup(options);
        QTRY_VERIFY_WITH_TIMEOUT(screen_of(*w).contains("Ok"), 20000);
        QElapsedTimer clock;
        const uint64_t before = w->sound().written;
        clock.start();
        QTest::qWait(4000);
        const double emulated = double(w->sound().written - before) / 20000;
        const double host = double(clock.elapsed()) / 1000;
        qInfo("steady clock: %.3f emulated seconds per host second", emulated / host);
        QVERIFY(emulated / host < 1.25); // paced, not running free
    }
};

QTEST_MAIN(DesktopBasicTest)
#include "desktop_basic_test.moc"
