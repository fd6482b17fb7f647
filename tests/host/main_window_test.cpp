// The main window on Qt's offscreen platform: start-up order, menu and
// status texts, shortcuts, key handling, pause, warnings, zoom, display.
#include "core/pc_keys.h"
#include "desktop_system.h"
#include "frontend/sd_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "host/debugger_window.h"
#include "host/main_window.h"
#include "host/screen_widget.h"
#include "host/ui_text.h"
#include "machine/system.h"
#include "qt_test_env.h"
#include "quibel_version.h"
#include "support/keyboard_scan.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

// Plays nothing; the tests pump by hand and take the samples themselves.
class SilentDevice : public SoundDevice {};

// Accepts every dialog that shows up (About box, message boxes).
void accept_dialog(QWidget* w) {
    // A message box is a QDialog too, so it has to be tested first: done() gives it the result Ok,
    // where accept() would give QDialog::Accepted. Both answers wait for the next turn of the
    // event loop, and the dialog as the timer's context drops the answer if the dialog is
    // destroyed before that.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(w))
        QTimer::singleShot(0, dialog, &QDialog::accept);
}

// Reads the application's list of top-level widgets, which also holds hidden ones, hence the test
// for visibility. A box with a parent is still a window of its own and is found here.
QList<QMessageBox*> visible_boxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            boxes.append(box);
    return boxes;
}

using Bytes = std::vector<uint8_t>;

// The X11 key code Qt reports for a key map code.
quint32 native_code(PcKey code) {
    // For PC_A, 0x010, this is evdev 16 plus the offset 8, so 24.
    return pc_key_to_evdev(code) + X11_KEYCODE_OFFSET;
}

// Sends the event straight to the screen widget. sendEvent returns after the event has been
// handled, so a test can look at the result on its next line. The event carries the key and its
// native code but no text; a test that needs the typed text calls key_down instead.
void press(MainWindow& w, int key, PcKey code, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, native_code(code), 0, 0, QString(), repeat);
    QApplication::sendEvent(&w.screen(), &e);
}

// Takes the same path as press(). With repeat set it is the release half of a toolkit auto-repeat,
// which must not lift the key.
void release(MainWindow& w, int key, PcKey code, bool repeat = false) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, native_code(code), 0, 0, QString(),
                repeat);
    QApplication::sendEvent(&w.screen(), &e);
}

// Key "A" of the VG5000 (index 22) and the default map's PC key for it.
constexpr int VG_A = 22;
// The key that a US layout names Q and a French one A.
constexpr PcKey PC_A = 0x010;
// As the machine sees it once it has read every key change.
bool vg_a_down(System& sys) {
    // The latch changes only as the emulated machine scans its keyboard, so scans are run before
    // it is read. This moves the machine on, even while the window is paused.
    test::keyboard_scan(sys, 4);
    const uint8_t code = vg_key_table[VG_A].code;
    // A key's code gives its row (code / 16, read at port 0x80 + row) and its bit (code % 8); a
    // bit at 0 is a pressed key. A code of 0x35, say, would be bit 5 of port 0x83, tested with the
    // mask 0x20.
    return (sys.machine.port_latch[0x80 + code / 16] & (1u << (code % 8))) == 0;
}

} // namespace

// Each private slot but init() and cleanup() is one test; Qt Test calls init() before it and
// cleanup() after it. The windows are locals of the tests, so they are gone, with their settings
// written, before cleanup() removes the folder. Texts are expected in French unless a test changes
// the language.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkFolder> folder_;
    // The window gets only a raw pointer to this device, so it has to outlive every window a test
    // makes.
    std::unique_ptr<SilentDevice> device_;
    // Answers dialogs for as long as it exists. Tests that answer dialogs themselves reset or
    // replace it first, or it would close the dialog under test before they could look at it.
    std::unique_ptr<DialogWatcher> watcher_;

    // Builds a window and runs its whole start-up, with no timer and no joysticks, so that nothing
    // moves unless the test moves it. The argument is the keyboard mode for a first run; left
    // empty, none is proposed. A second call in the same test finds the settings the window before
    // it saved.
    std::unique_ptr<MainWindow> start_window(std::optional<bool> first_run_natural = {}) {
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.first_run_natural_keyboard = first_run_natural;
        // The work folder is the one place searched for firmware, so what is installed on the
        // computer running the tests cannot change the result.
        options.firmware_folders = {folder_->path().toStdString()};
        options.sound_device = device_.get();
        options.joysticks = false;
        // Without the timer the sound queue is filled only when a test calls tick(), which is what
        // lets the tests count samples exactly.
        options.timer = false;
        w->startup(options);
        // The warnings are shown from the event loop, so it has to turn once before they can be
        // found and closed, and once more to deal with the closing.
        QApplication::processEvents();
        // The firmware warnings of the empty folder.
        for (QMessageBox* box : visible_boxes())
            box->close();
        QApplication::processEvents();
        return w;
    }

  private slots:
    // The folder is new for every test, so it holds no settings file and the first window of a
    // test is a first run.
    void init() {
        folder_ = std::make_unique<WorkFolder>();
        device_ = std::make_unique<SilentDevice>();
        watcher_ = std::make_unique<DialogWatcher>(accept_dialog);
    }
    void cleanup() {
        // The watcher goes first so that it no longer answers anything, then the boxes left open
        // are closed and their events handled while the folder still exists.
        watcher_.reset();
        for (QMessageBox* box : visible_boxes())
            box->close();
        QApplication::processEvents();
        folder_.reset();
    }

    void startupOrderAndAboutOnFirstRunOnly() {
        std::vector<std::string> first;
        {
            auto w = start_window();
            // A copy, because the window that owns the list is destroyed at the end of the block.
            first = w->startup_steps();
            QVERIFY(w->isVisible());
        } // shut-down writes the settings file
        // The order counts as well as the names. The joystick and timer steps are listed even
        // though the options turn both off.
        const std::vector<std::string> expected{
            "settings",        "about", "display",  "sound",      "joysticks",
            "window_fit_zoom", "timer", "firmware", "hard_reset", "menu_update_states"};
        QCOMPARE(first, expected);
        QVERIFY(QFile::exists(folder_->file("quibel.ini")));

        auto again = start_window();
        std::vector<std::string> second = expected;
        // Entry 1 is "about": the second start finds the settings file, so that step is the one
        // difference between the two lists.
        second.erase(second.begin() + 1);
        QCOMPARE(again->startup_steps(), second);
    }

    // A WAV recording as the settings' tape is decoded once the window is
    // up, behind the progress dialog of File > Open (the first hard reset
    // leaves it out), and mounted with the settings' tape options; Cancel
    // starts without a tape.
    void aRecordingOfTheSettingsIsDecodedOnceTheWindowIsUp() {
        // Kept as plain bytes to be compared at the end with what the decoder made of the WAV
        // file.
        const Bytes tape = tape_make_recording('M', "LONG", 0x7000, Bytes(6000, 0x3C));
        const QString wav = folder_->file("long.wav");
        QCOMPARE(int(tape_wav_export(tape, WavExportOptions{}, wav.toStdString())),
                 int(WavError::none));
        {
            auto w = start_window();
            QVERIFY(w->emulator().tape_load(wav.toStdString()));
            // Set straight in the deck, so the start that follows can have it only from the
            // settings file.
            desktop_system(*w).core.tape.actual_speed = true;
        } // shut-down writes the settings file
        // The round that accepts comes first: its window still has the tape mounted when it shuts
        // down, so the settings it writes name the recording again for the round that cancels.
        for (const bool cancel : {false, true}) {
            bool dialog_seen = false, window_up = false;
            QTimer look;
            // With an interval of 0 the timer fires each time the event loop turns. The decoding
            // happens inside start_window(), before the test has a window to look at, so the
            // progress dialog can be seen only from such a callback.
            look.setInterval(0);
            connect(&look, &QTimer::timeout, this, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* main = qobject_cast<MainWindow*>(top);
                    QProgressDialog* d = main ? main->findChild<QProgressDialog*>() : nullptr;
                    // Skips top-level widgets that are not the main window, and the main window as
                    // long as it has no progress dialog.
                    if (d == nullptr)
                        continue;
                    dialog_seen = true;
                    window_up = main->isVisible();
                    // The dialog's push button is its Cancel button. The look ends at the first
                    // sighting, so the button is clicked once.
                    if (cancel)
                        d->findChild<QPushButton*>()->click();
                    look.stop();
                }
            });
            look.start();
            auto w = start_window();
            look.stop();
            QVERIFY(dialog_seen);
            QVERIFY(window_up);
            const std::vector<std::string>& steps = w->startup_steps();
            QVERIFY(steps.size() >= 3);
            // Ten steps are expected here, as "about" is left out and "tape_recording" comes last:
            // index 10 - 3 = 7 is the hard reset, then the menu update, then the decoding. The
            // size is checked first because the subtraction is unsigned.
            QCOMPARE(steps[steps.size() - 3], std::string("hard_reset"));
            QCOMPARE(steps.back(), std::string("tape_recording"));
            const TapeDeck& t = desktop_system(*w).core.tape;
            if (cancel) {
                QVERIFY(!t.loaded);
                continue;
            }
            QVERIFY(t.loaded && t.decoded);
            QVERIFY(t.actual_speed);
            QCOMPARE(QString::fromStdString(desktop_system(*w).media.tape_path), wav);
            // The deck's buffer can be longer than the tape, so only its first t.length bytes are
            // compared.
            QCOMPARE(Bytes(t.data.begin(), t.data.begin() + t.length), tape);
        }
    }

    void firstRunChoosesTheKeyboardModeOfTheLayout() {
        {
            // A first run on a layout other than AZERTY: natural typing,
            // said in the status bar, and switched there.
            auto w = start_window(true);
            QVERIFY(w->natural_keyboard());
            QVERIFY(w->actions().natural_keyboard->isChecked());
            // The button shows the mode in the status bar and changes it when clicked. Its tooltip
            // starts with a line naming the mode, followed by the text checked next.
            QToolButton* mode = w->keyboard_mode_button();
            QVERIFY(mode && mode->isVisible());
            QCOMPARE(mode->text(), QString("Naturel"));
            QVERIFY(mode->toolTip().startsWith(QString::fromUtf8("Clavier : naturel\n")));
            QVERIFY(mode->toolTip().contains(QString::fromUtf8("Clavier naturel")));
            // Arrows, space and RETURN press the same keys in both modes.
            FrontendSystem& sys = desktop_system(*w);
            // The Qt key, the native code and the text together describe one key stroke; vg_key is
            // the index in vg_key_table of the key it has to press.
            struct Key {
                int qt_key;
                std::uint32_t x11; // evdev + 8
                const char* text;
                int vg_key;
            } keys[] = {{Qt::Key_Left, 105 + 8, "", 61},
                        {Qt::Key_Space, 57 + 8, " ", 59},
                        {Qt::Key_Return, 28 + 8, "\r", 55}};
            // Natural typing is tested first because the window starts in it. The click at the end
            // of that round switches to positions for the second one, which does not click again.
            for (bool natural : {true, false}) {
                for (const Key& k : keys) {
                    const uint8_t code = vg_key_table[std::size_t(k.vg_key)].code;
                    // Called directly instead of through press(), since this call can carry the
                    // typed text.
                    w->key_down(k.qt_key, k.x11, false, QString::fromLatin1(k.text));
                    test::keyboard_scan(sys.core, 4);
                    QVERIFY2((sys.core.machine.port_latch[0x80 + code / 16] & (1 << (code % 8))) ==
                                 0,
                             k.text);
                    w->key_up(k.qt_key, k.x11, false);
                    test::keyboard_scan(sys.core, 4);
                    // 0xFF is a row with all eight keys up, so this also shows that no other key
                    // of the row was left pressed.
                    QCOMPARE(sys.core.machine.port_latch[0x80 + code / 16], uint8_t(0xFF));
                }
                if (natural)
                    QTest::mouseClick(mode, Qt::LeftButton);
            }
            QVERIFY(!w->natural_keyboard());
            QVERIFY(!w->actions().natural_keyboard->isChecked());
            QCOMPARE(mode->text(), QString("AZERTY"));
            QVERIFY(mode->toolTip().startsWith(QString::fromUtf8("Clavier : positions AZERTY\n")));
            // Changing the setting alone does not touch texts already shown; apply_language()
            // writes them again, and the tooltip must then name the same mode in English.
            desktop_system(*w).settings.language = Language::english;
            w->apply_language();
            QVERIFY(mode->toolTip().startsWith(QString("Keyboard: AZERTY positions\n")));
        }
        // Not a first run any more: the mode of the settings stays.
        QVERIFY(!start_window(true)->natural_keyboard());
        // A first run on AZERTY types by position.
        folder_ = std::make_unique<WorkFolder>();
        // The new folder has no settings file, which makes this a first run again, now with
        // positions proposed. The window of the check before it was destroyed at the end of its
        // own statement, before the folder was replaced.
        QVERIFY(!start_window(false)->natural_keyboard());
    }

    void versionString() {
        // The title and the About box show the project's one version.
        auto w = start_window();
        // The text comes from the build's QUIBEL_VERSION macro, so a new version needs no change
        // here.
        QCOMPARE(w->version_string(), std::string(QUIBEL_VERSION));
    }

    void menuTextsFollowTheLanguageAndKeepStates() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        const QString version = QString::fromStdString(w->version_string());
        QCOMPARE(w->menu(0)->title(), QString("&Fichier"));
        QCOMPARE(w->menu(3)->title(), QString("&Aide"));
        // The keys sit in the shortcut column, as real shortcuts.
        QCOMPARE(w->actions().screenshot->text(), QString::fromUtf8("Copier l'écran..."));
        QCOMPARE(w->actions().quick_screenshot->shortcut(), QKeySequence(Qt::Key_F12));
        QCOMPARE(w->actions().debugger->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(w->actions().open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(w->windowTitle(),
                 " QUIBEL " + version +
                     QString::fromUtf8(" - Émulateur VG5000µ Philips/Radiola/Schneider"));
        // Nothing is mounted yet, so both unload items start greyed. The same checks come back
        // after each change of language, because writing the texts again must not disturb enabled
        // or checked states.
        QVERIFY(!w->actions().tape_unload->isEnabled());
        QVERIFY(!w->actions().sd_unload->isEnabled());
        QVERIFY(w->actions().tape_load->isEnabled());
        // Paused before the language changes, so the title and the check mark have a state to
        // keep.
        w->pause_set(true);

        sys.settings.language = Language::english;
        w->apply_language();
        const char* english[4] = {"&File", "&Options", "&Tools", "&Help"};
        for (int m = 0; m < 4; ++m)
            QCOMPARE(w->menu(m)->title(), QString(english[m]));
        QCOMPARE(w->actions().exit->text(), QString("Exit"));
        QCOMPARE(w->actions().debugger->text(), QString("Debugger..."));
        // The pause shows in the title.
        QCOMPARE(w->windowTitle(),
                 " QUIBEL " + version +
                     QString::fromUtf8(" - Philips/Radiola/Schneider VG5000µ emulator - Paused"));
        QVERIFY(!w->actions().tape_unload->isEnabled());
        QVERIFY(!w->actions().sd_unload->isEnabled());
        QVERIFY(w->actions().pause->isChecked());

        sys.settings.language = Language::french;
        w->apply_language();
        QCOMPARE(w->menu(0)->title(), QString("&Fichier"));
        // Back in French, the states must have come through both changes of language.
        QVERIFY(!w->actions().tape_unload->isEnabled());
        QVERIFY(w->actions().pause->isChecked());

        // Every command of the table has its entry.
        const std::pair<QAction*, UiText> items[] = {
            {w->actions().tape_load, UiText::menu_tape_load},
            {w->actions().tape_unload, UiText::menu_tape_unload},
            {w->actions().sd_load, UiText::menu_sd_load},
            {w->actions().sd_unload, UiText::menu_sd_unload},
            {w->actions().keysim, UiText::menu_keysim},
            {w->actions().screenshot, UiText::menu_screenshot},
            {w->actions().snapshot_save, UiText::menu_snapshot_save},
            {w->actions().snapshot_restore, UiText::menu_snapshot_restore},
            {w->actions().pause, UiText::menu_pause},
            {w->actions().program_reset, UiText::menu_program_reset},
            {w->actions().hard_reset, UiText::menu_hard_reset},
            {w->actions().exit, UiText::menu_exit},
            {w->actions().settings, UiText::menu_settings},
            {w->actions().keymap, UiText::menu_keymap},
            {w->actions().graphic_keyboard, UiText::menu_graphic_keyboard},
            {w->actions().tape_window, UiText::menu_tape_window},
            {w->actions().debugger, UiText::menu_debugger},
            {w->actions().help, UiText::menu_help_window},
            {w->actions().about, UiText::menu_about}};
        // The window has just been put back to French, so the texts are compared with those of
        // language 0. A command added to the menus should get a line in this table too.
        for (auto [action, text] : items)
            QCOMPARE(action->text(), QString::fromUtf8(ui_text(text, 0)));
    }

    // The pause and speed texts are never cut, in either language, at the
    // smallest usual zoom and with a font twice as large (as a 200 % scale
    // gives against a window sized in pixels).
    void statusBarShowsThePauseWhole() {
        // The application's font is shared by all the tests of the program, so it is kept here and
        // put back at the end.
        const QFont normal = QApplication::font();
        for (double font_scale : {1.0, 2.0}) {
            QFont f = normal;
            f.setPointSizeF(normal.pointSizeF() * font_scale);
            // Set before the window is made, so that the window is laid out with this font from
            // the start.
            QApplication::setFont(f);
            auto w = start_window();
            FrontendSystem& sys = desktop_system(*w);
            // 100 % gives a picture of 336 x 270 pixels, which leaves the status bar little room.
            sys.settings.zoom_width_pct = 100;
            sys.settings.zoom_height_pct = 100;
            w->window_fit_zoom();
            w->show();
            w->pause_set(true);
            for (int language : {0, 1}) {
                sys.settings.language = Language(language);
                w->apply_language();
                w->status_update();
                // Lets the layout settle; before that the label could still have the width it had
                // for the other language's text.
                QApplication::processEvents();
                QLabel* part = w->status_part(3);
                // The whole text has to fit in the label's contents, which are narrower than the
                // label if it has margins or a frame.
                QVERIFY2(part->contentsRect().width() >=
                             part->fontMetrics().horizontalAdvance(part->text()),
                         qPrintable(QStringLiteral("%1 in %2 px at font x%3")
                                        .arg(part->text())
                                        .arg(part->contentsRect().width())
                                        .arg(font_scale)));
            }
            w->close();
        }
        QApplication::setFont(normal);
    }

    void statusBarTexts() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        // The defaults of a new machine. The three parts are the BASIC version, the memory and the
        // clock; the tape and card fields stay empty while nothing is mounted.
        QCOMPARE(w->status_part(0)->text(), QString("VG5000 v1.1  16K  4000kHz"));
        QVERIFY(w->status_part(1)->text().isEmpty());
        QVERIFY(w->status_part(2)->text().isEmpty());

        sys.core.options.basic_rom = BasicRom::basic_10;
        sys.core.options.ram_expansion = RamExpansion::plus_32k;
        sys.core.options.clock_khz = 2000;
        sys.settings.language = Language::english;
        w->apply_language();
        // The options were written straight into the machine, so the window has to be told. 48K is
        // the 16K of the machine plus the 32K expansion.
        w->status_refresh();
        QCOMPARE(w->status_part(0)->text(), QString("VG5000 v1.0  48K  2000kHz"));
        sys.core.options.basic_rom = BasicRom::user;
        w->status_refresh();
        QCOMPARE(w->status_part(0)->text(), QString("VG5000 v1.2  48K  2000kHz"));

        // A mounted tape and card: their fields, and the unload items enabled.
        QFile tape(folder_->file("game.k7"));
        QVERIFY(tape.open(QIODevice::WriteOnly));
        tape.write(QByteArray(1536, 'x'));
        tape.close();
        QFile card(folder_->file("disk.sd"));
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.write(QByteArray(4096, 0));
        card.close();
        // Mounted past the window's own commands, which is why the status bar and the menus are
        // both refreshed by hand below.
        QVERIFY(tape_mount(sys, folder_->file("game.k7").toStdString()));
        QVERIFY(sd_mount(sys, folder_->file("disk.sd").toStdString()));
        w->status_refresh();
        w->menu_update_states();
        QCOMPARE(w->status_part(1)->text(), QString("0000/0003 (R) game.k7"));
        QCOMPARE(w->status_part(2)->text(), QString("0000/0007 disk.sd"));
        QVERIFY(w->actions().tape_unload->isEnabled());
        QVERIFY(w->actions().sd_unload->isEnabled());
        // The part for the pause and speed texts is empty while the machine runs normally.
        QVERIFY(w->status_part(3)->text().isEmpty());

        // Full screen: the status bar is not updated.
        w->display_set_fullscreen(true);
        sys.core.options.clock_khz = 4000;
        // The clock is 4000 by now, but the field must keep 2000 for as long as the bar is hidden.
        w->status_refresh();
        QCOMPARE(w->status_part(0)->text(), QString("VG5000 v1.2  48K  2000kHz"));
        w->display_set_fullscreen(false);
        // No refresh is asked for here: leaving full screen brings the bar up to date by itself.
        QCOMPARE(w->status_part(0)->text(), QString("VG5000 v1.2  48K  4000kHz"));

        // Goes through the window's command this time, so the greyed item and the empty field must
        // follow without a refresh from the test.
        w->actions().tape_unload->trigger();
        QVERIFY(!w->actions().tape_unload->isEnabled());
        QVERIFY(w->status_part(1)->text().isEmpty());
    }

    void shortcutsActAndNeverPressAKey() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        struct Shortcut {
            int key;
            PcKey code;
        };
        // Each line pairs the Qt key that the shortcut is known by with the key map code of the
        // same key.
        const Shortcut shortcuts[] = {
            {Qt::Key_Pause, 0x145},    {Qt::Key_Escape, 0x001}, {Qt::Key_PageUp, 0x149},
            {Qt::Key_PageDown, 0x151}, {Qt::Key_F1, 0x03B},     {Qt::Key_F8, 0x042},
            {Qt::Key_F9, 0x043},       {Qt::Key_F11, 0x057},    {Qt::Key_F12, 0x058}};
        for (const Shortcut& s : shortcuts) {
            // Even when the key map gives the shortcut's key to "A".
            sys.core.keymap.code[VG_A] = s.code;
            press(*w, s.key, s.code);
            // Had the shortcut also reached the keyboard, the latch would show "A" pressed, since
            // the key map has just given it this very key.
            QVERIFY2(!vg_a_down(sys.core), qPrintable(QString::number(s.key, 16)));
            release(*w, s.key, s.code);
            QApplication::processEvents();
        }
        // Restores the default mapping, as the checks below use PC_A as an ordinary key.
        sys.core.keymap.code[VG_A] = PC_A;
        // F9 opened the debugger in the loop above. It has to go, because an open debugger keeps
        // the machine paused and the pause checks below could not pass.
        if (!w->debugger_window.isNull())
            w->debugger_window->close();
        QApplication::processEvents();

        // Pause toggles the pause and its check mark.
        w->pause_set(false);
        press(*w, Qt::Key_Pause, 0x145);
        QVERIFY(w->paused());
        QVERIFY(w->actions().pause->isChecked());
        // A second press without a release between them, and not marked as a repeat, still
        // toggles.
        press(*w, Qt::Key_Pause, 0x145);
        QVERIFY(!w->paused());
        QVERIFY(!w->actions().pause->isChecked());

        // Escape: program reset.
        sys.core.cpu.pc = 0x1234;
        // The program counter was put at an address that is not the reset address, so the jump can
        // be seen.
        press(*w, Qt::Key_Escape, 0x001);
        QCOMPARE(int(sys.core.cpu.pc), int(PROGRAM_RESET_ADDRESS));

        // Page Up / Page Down: full screen and back, each idempotent.
        press(*w, Qt::Key_PageUp, 0x149);
        QVERIFY(w->fullscreen());
        // isHidden() tells whether the widget itself was hidden, whatever the state of its parent,
        // so it suits the checks in both directions.
        QVERIFY(w->menuBar()->isHidden());
        QVERIFY(w->statusBar()->isHidden());
        // A toggle would leave full screen here; the key has to ask for it again and change
        // nothing.
        press(*w, Qt::Key_PageUp, 0x149);
        QVERIFY(w->fullscreen());
        press(*w, Qt::Key_PageDown, 0x151);
        QVERIFY(!w->fullscreen());
        QVERIFY(!w->menuBar()->isHidden());
        QVERIFY(!w->statusBar()->isHidden());
        press(*w, Qt::Key_PageDown, 0x151);
        QVERIFY(!w->fullscreen());

        // F1: white on black until the next key release, even of another key.
        press(*w, Qt::Key_F1, 0x03B);
        QCOMPARE(int(sys.core.video.force_mono), 1);
        // The press of another key leaves the forced display on. It is its release, on the next
        // line, that ends it, with F1 still down.
        press(*w, Qt::Key_A, PC_A);
        release(*w, Qt::Key_A, PC_A);
        QCOMPARE(int(sys.core.video.force_mono), 0);
        release(*w, Qt::Key_F1, 0x03B);

        // F12 (PNG by default) and F11 write the first free quick files; F8
        // restores.
        press(*w, Qt::Key_F12, 0x058);
        QVERIFY(QFile::exists(folder_->file("quibel01.png")));
        // 0x5A goes into the snapshot and is then overwritten with 0, so finding 0x5A again after
        // F8 proves that the memory came from the file.
        sys.core.machine.memory[0x4100] = 0x5A;
        press(*w, Qt::Key_F11, 0x057);
        QVERIFY(QFile::exists(folder_->file("quibel01.mrx")));
        sys.core.machine.memory[0x4100] = 0x00;
        press(*w, Qt::Key_F8, 0x042);
        QCOMPARE(int(sys.core.machine.memory[0x4100]), 0x5A);

        // F9 opens the debugger once.
        press(*w, Qt::Key_F9, 0x043);
        QApplication::processEvents();
        QVERIFY(!w->debugger_window.isNull());
        // A guarded pointer to the first window. The second F9 has to leave this same widget in
        // the handle and not make another.
        QPointer<QWidget> first = w->debugger_window;
        press(*w, Qt::Key_F9, 0x043);
        QCOMPARE(w->debugger_window.data(), first.data());
        w->debugger_window->close();
        QApplication::processEvents();
    }

    // Follows one key from press to release, with the machine scanning the keyboard after each
    // event, as vg_a_down() runs the scans.
    void heldKeyIsOnePress() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        press(*w, Qt::Key_A, PC_A);
        QVERIFY(vg_a_down(sys.core));
        // The toolkit's auto-repeat: release-press pairs marked as repeats.
        for (int i = 0; i < 5; ++i) {
            // Taken as a real release, this would set the key's bit back to 1 and the program
            // would see the key struck again at each repeat.
            release(*w, Qt::Key_A, PC_A, true);
            QVERIFY(vg_a_down(sys.core));
            press(*w, Qt::Key_A, PC_A, true);
            QVERIFY(vg_a_down(sys.core));
        }
        release(*w, Qt::Key_A, PC_A);
        QVERIFY(!vg_a_down(sys.core));
        // A repeated press alone does nothing.
        press(*w, Qt::Key_A, PC_A, true);
        // The key was up, and a repeat only continues a press that came before it, so it must not
        // start one.
        QVERIFY(!vg_a_down(sys.core));
    }

    void anyKeyLiftsThePauseUnlessTheDebuggerIsOpen() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        w->pause_set(true);
        press(*w, Qt::Key_A, PC_A);
        QVERIFY(!w->paused());
        QVERIFY(vg_a_down(sys.core)); // and the key reaches the keyboard
        release(*w, Qt::Key_A, PC_A);

        w->pause_set(true);
        // A bare widget that is never shown is enough: the window goes by the handle being set,
        // not by the type or visibility of what it points to.
        auto debugger = std::make_unique<QWidget>();
        w->debugger_window = debugger.get();
        press(*w, Qt::Key_A, PC_A);
        // The key still goes to the emulated keyboard, but it no longer lifts the pause.
        QVERIFY(w->paused());
        QVERIFY(vg_a_down(sys.core));
        release(*w, Qt::Key_A, PC_A);
        // Three ways to end the pause are tried, the key, the menu entry and the direct call, and
        // each must be refused while the handle is set.
        press(*w, Qt::Key_Pause, 0x145);
        QVERIFY(w->paused());
        w->actions().pause->trigger();
        QVERIFY(w->paused());
        // A checkable action flips its own mark when it is triggered, so the window has to set the
        // mark again after refusing.
        QVERIFY(w->actions().pause->isChecked());
        w->pause_set(false);
        QVERIFY(w->paused());

        // The handle is a QPointer, which becomes null when its widget is destroyed. From here on
        // the pause can be lifted again.
        debugger.reset(); // the handle clears itself
        QVERIFY(w->debugger_window.isNull());
        w->pause_set(false);
        QVERIFY(!w->paused());
        QVERIFY(!w->actions().pause->isChecked());
    }

    void secondWarningIsDropped() {
        // Message boxes stay open here; the About box is closed.
        watcher_ = std::make_unique<DialogWatcher>([](QWidget* d) {
            if (qobject_cast<QMessageBox*>(d) == nullptr)
                accept_dialog(d);
        });
        // start_window() closes the firmware warnings itself, so the test starts with none showing
        // although the watcher leaves message boxes alone.
        auto w = start_window();
        QVERIFY(!w->warning_showing());

        desktop_system(*w).settings.language = Language::english;
        w->apply_language();
        // Both warnings come before the event loop turns. The first reserves the one box allowed,
        // so the second is dropped and not queued.
        desktop_system(*w).core.host->warning(Warning::tape_end);
        desktop_system(*w).core.host->warning(Warning::tape_write_protected);
        QVERIFY(visible_boxes().isEmpty()); // shown from the event loop, not at once
        QApplication::processEvents();
        QList<QMessageBox*> boxes = visible_boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->windowTitle(), QString(" QUIBEL - Warning"));
        QCOMPARE(boxes[0]->text(),
                 QString("End of tape. Please rewind.\n\nIf this warning keeps coming back,\nreset "
                         "the emulated computer or change\nthe options before clicking OK"));
        QVERIFY(w->isEnabled()); // not modal: the emulation goes on
        // Closing the box makes room for another: the warning raised below must be shown, whereas
        // the dropped one must not turn up late.
        boxes[0]->button(QMessageBox::Ok)->click();
        QApplication::processEvents();
        QVERIFY(!w->warning_showing());
        QVERIFY(visible_boxes().isEmpty());

        // The path travels with the warning and ends up at the end of the text.
        desktop_system(*w).core.host->warning(Warning::path_too_long, "/some/path");
        QApplication::processEvents();
        boxes = visible_boxes();
        QCOMPARE(boxes.size(), 1);
        // No reset advice where a reset cannot help.
        QCOMPARE(boxes[0]->text(), QString("Path too long for the settings and snapshots (259 "
                                           "characters at most); it is not kept in them: "
                                           "/some/path"));
        boxes[0]->close();
    }

    void confirmBoxPausesMeanwhile() {
        auto w = start_window();
        // The fixture's watcher would accept the question before the one below could look at the
        // pause.
        watcher_.reset();
        bool paused_during = false;
        int answered = 0;
        // Recognises the question by its caption and passes every other dialog to accept_dialog().
        DialogWatcher answer([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box == nullptr ||
                box->windowTitle() != QString::fromUtf8(ui_text(UiText::confirmation_caption)))
                return accept_dialog(dialog);
            paused_during = w->paused();
            // Called twice in this test: answered is 0 for the first question, which gets Ok, and
            // 1 for the second, which gets Cancel.
            box->button(answered++ == 0 ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        w->pause_set(false);
        // The call returns only once the box is answered, so the watcher has to act from inside
        // it. The pause seen there belongs to the box; afterwards the earlier state returns.
        QVERIFY(w->confirm_box(UiText::restart_question));
        QVERIFY(paused_during);
        QVERIFY(!w->paused());
        w->pause_set(true);
        // The machine was paused before the question, so ending the box's own pause must not start
        // it.
        QVERIFY(!w->confirm_box(UiText::restart_question));
        QVERIFY(w->paused());
    }

    void zoomToWindowAndBack() {
        // 100 % is 336 x 270, and each direction is scaled on its own and rounded. 333 % of 336 is
        // 1118.88, hence the 1119 below.
        QCOMPARE(picture_size_for_zoom(200, 200), QSize(672, 540));
        QCOMPARE(picture_size_for_zoom(100, 100), QSize(336, 270));
        QCOMPARE(picture_size_for_zoom(150, 150), QSize(504, 405));
        QCOMPARE(picture_size_for_zoom(333, 1).width(), 1119);
        QCOMPARE(zoom_for_picture_size(QSize(672, 540)), QSize(200, 200));
        // The way back rounds too: 673 / 336 is 200.3 % and 541 / 270 is 200.4 %, so a pixel too
        // many still gives 200. From 1119 the result is 333.04 %, so 333 comes back unchanged.
        QCOMPARE(zoom_for_picture_size(QSize(673, 541)), QSize(200, 200));
        QCOMPARE(zoom_for_picture_size(QSize(1119, 270)), QSize(333, 100));
        QCOMPARE(zoom_for_picture_size(QSize(505, 406)), QSize(150, 150));

        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        QCOMPARE(w->picture_size(), QSize(672, 540));

        // The user drags the window: the zoom follows, rounded.
        w->resize(w->size() + (QSize(505, 406) - w->picture_size()));
        QApplication::processEvents();
        // The resize added only the difference between the wanted and the present picture, so the
        // menu and status bars kept their share of the window.
        QCOMPARE(w->picture_size(), QSize(505, 406));
        // Resizing does not write the settings; this call does, from the present picture. 505 /
        // 336 is 150.3 %, stored as 150.
        w->zoom_from_window();
        QCOMPARE(sys.settings.zoom_width_pct, 150);
        QCOMPARE(sys.settings.zoom_height_pct, 150);

        // Small zooms too: nothing holds the window wider.
        sys.settings.zoom_width_pct = 50;
        sys.settings.zoom_height_pct = 50;
        w->window_fit_zoom();
        QApplication::processEvents();
        // Half of 336 x 270. A minimum width imposed by the status bar or the menus would show up
        // here as a wider picture.
        QCOMPARE(w->picture_size(), QSize(168, 135));

        sys.settings.zoom_width_pct = 200;
        sys.settings.zoom_height_pct = 100;
        w->window_fit_zoom();
        QApplication::processEvents();
        QCOMPARE(w->picture_size(), QSize(672, 270));

        // Full screen keeps the windowed zoom and brings the size back.
        w->display_set_fullscreen(true);
        QApplication::processEvents();
        // The picture now has the size of the screen; taken over as a zoom, it would be lost as
        // the size to come back to.
        w->zoom_from_window();
        QCOMPARE(sys.settings.zoom_height_pct, 100);
        w->display_set_fullscreen(false);
        QApplication::processEvents();
        QCOMPARE(w->picture_size(), QSize(672, 270));
    }

    void refreshesAreCoalescedAndFollowMat() {
        auto w = start_window();
        FrontendSystem& sys = desktop_system(*w);
        ScreenWidget& screen = w->screen();
        QApplication::processEvents();
        // The window has already been painted while starting, so only the difference from this
        // count matters.
        const int paints = screen.paints();
        for (uint32_t i = 1; i <= 5; ++i) {
            sys.core.frame.pixels[0] = i;
            // The frame has to be marked as changed by hand here, or the refresh would take it for
            // the frame already shown and skip it.
            frame_invalidate(sys.core.frame); // pixels written past the put_* functions
            w->display_refresh();
        }
        QApplication::processEvents();
        // Five requests before the event loop turns make one paint, and that paint shows the last
        // frame: pixel value 5, with the alpha byte set to FF.
        QCOMPARE(screen.paints(), paints + 1);
        QCOMPARE(screen.image().pixel(0, 0), 0xFF000005u);
        QCOMPARE(screen.source(), QRect(0, 0, 1008, 270));

        // An unchanged frame is not drawn again.
        w->display_refresh();
        QApplication::processEvents();
        QCOMPARE(screen.paints(), paints + 1);

        // MAT bit 7: rows 5 to 139 at double height.
        sys.core.video.mat |= 0x80;
        w->display_refresh();
        // 135 rows is half of 270, so stretched to the same picture each row is twice as high. The
        // source changes in the call itself, without waiting for a paint.
        QCOMPARE(screen.source(), QRect(0, 5, 1008, 135));
        sys.core.video.mat &= 0x7F;
        w->display_refresh();
        QCOMPARE(screen.source(), QRect(0, 0, 1008, 270));
    }

    void timerTickPumpsOrTypes() {
        auto w = start_window();
        SoundOutput& out = w->sound();
        // A tick tops the queue up to its target, and only that.
        sound_consume(out, nullptr, sound_queued(out));
        // The queue was emptied just before, so the tick has to make the whole target.
        w->tick();
        QCOMPARE(sound_queued(out), out.target);
        QCOMPARE(w->tick_period(), sound_latency_profile(SoundLatency::normal).tick_ms);
        sound_consume(out, nullptr, 100);
        const uint64_t samples = w->emulator().samples_run();
        // With 100 samples taken from a full queue, the machine must run for exactly 100 more and
        // not for a fixed time per tick.
        w->tick();
        QCOMPARE(w->emulator().samples_run(), samples + 100);
        // While the keyboard simulation types, the pump waits.
        QVERIFY(sim_set_text(desktop_system(*w).core, "10 PRINT\r"));
        sim_start(desktop_system(*w).core);
        QCOMPARE(int(desktop_system(*w).core.keysim.sim_state), 1);
        sound_consume(out, nullptr, 100);
        // The queue again lacks 100 samples, so the pump would have work to do if the typing did
        // not hold it back.
        const std::uint64_t typing = out.written;
        w->tick();
        // The tick may itself end the typing, after which the pump is free to write; the two
        // checks hold only while the simulation is still running.
        if (desktop_system(*w).core.keysim.sim_state != 0) {
            QCOMPARE(out.written, typing);
            QCOMPARE(w->tick_period(), TICK_TYPING_MS);
        }
    }

    void chooseFile() {
        auto w = start_window();
        watcher_.reset();
        // A file that does not exist: only its folder and its name serve, as the dialog's starting
        // point.
        const std::string proposed = folder_->file("old.k7").toStdString();
        std::optional<std::string> path;

        // Cancel: no file.
        {
            // The watcher lives only in this block, so that two watchers never answer the same
            // dialog.
            DialogWatcher cancel([](QWidget* d) {
                if (auto* fd = qobject_cast<QFileDialog*>(d))
                    QTimer::singleShot(0, fd, &QDialog::reject);
            });
            // A cancelled dialog gives an empty optional, not an empty path.
            QVERIFY(!w->choose_file(FileKind::k7, proposed));
        }

        // A new name without extension: the k7 extension is added and the
        // creation is confirmed.
        QStringList filters;
        QString proposed_name;
        int questions = 0;
        {
            DialogWatcher choose([&](QWidget* d) {
                if (auto* fd = qobject_cast<QFileDialog*>(d)) {
                    filters = fd->nameFilters();
                    proposed_name = fd->selectedFiles().value(0);
                    // As typed by the user in the name field.
                    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText("newtape");
                    QTimer::singleShot(0, fd, &QDialog::accept);
                } else if (auto* box = qobject_cast<QMessageBox*>(d);
                           box && box->button(QMessageBox::Yes)) {
                    ++questions;
                    // The creation question is known by its Yes button. The click waits for the
                    // event loop, so the box is fully open when it is answered.
                    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
                }
            });
            path = w->choose_file(FileKind::k7, proposed, FileAction::open_or_create);
            QVERIFY(path);
        }
        // In the interface's language (French here), as every other text.
        QCOMPARE(filters, QStringList({QString::fromUtf8("Images de cassette K7 (*.k7)"),
                                       "Tous les fichiers (*)"}));
        QVERIFY(proposed_name.endsWith("old.k7"));
        // Exactly one question for a new file: choosing the name and confirming its creation are
        // separate steps, and the second must not be repeated.
        QCOMPARE(questions, 1);
        QCOMPARE(QString::fromStdString(*path), folder_->file("newtape.k7"));

        // Saving over an existing file: the save dialog's own question, no
        // creation prompt. Screenshots offer PNG, then BMP.
        QFile existing(folder_->file("shot.bmp"));
        // The file has to exist already, or there would be nothing to overwrite and no question.
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        questions = 0;
        {
            DialogWatcher choose([&](QWidget* d) {
                if (auto* fd = qobject_cast<QFileDialog*>(d)) {
                    filters = fd->nameFilters();
                    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(folder_->file("shot.bmp"));
                    QTimer::singleShot(0, fd, &QDialog::accept);
                } else if (auto* box = qobject_cast<QMessageBox*>(d);
                           box && box->button(QMessageBox::Yes)) {
                    ++questions;
                    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
                }
            });
            // The path proposed is the tape chosen before, with another extension; the name typed
            // in the dialog takes its place.
            path = w->choose_file(FileKind::bmp, *path, FileAction::save);
            QVERIFY(path);
        }
        QCOMPARE(filters, QStringList({"Images PNG (*.png)", "Images BMP (*.bmp)"}));
        // One question in all: a creation prompt on top of the dialog's own would make it two.
        QCOMPARE(questions, 1);
        QCOMPARE(QString::fromStdString(*path), folder_->file("shot.bmp"));
    }

    // No audio output: the fixed message once, then the steady clock.
    void noAudioDeviceMessageOnceThenClock() {
        watcher_.reset();
        // SDL takes the name of its audio driver from this variable. No driver has this name, so
        // opening the device fails on any computer.
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        QStringList messages;
        // Caption and text are kept as one string, so a single pattern below can check both.
        DialogWatcher record([&](QWidget* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d))
                messages << box->windowTitle() + "|" + box->text();
            accept_dialog(d);
        });
        // Not start_window(), which passes in the silent device: with sound_device left unset the
        // window opens the audio output itself and meets the failure.
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {folder_->path().toStdString()};
        options.joysticks = false;
        options.timer = false;
        w->startup(options);
        // The environment belongs to the whole process, so a working driver is named again for the
        // tests that follow.
        qputenv("SDL_AUDIODRIVER", "dummy");
        // The failed call and SDL's reason, once.
        QCOMPARE(
            messages.filter(QRegularExpression("^Erreur\\|SDL_OpenAudioDevice failed: .+")).size(),
            1);
        // With the device refused, the sound output must have been given the one that takes
        // samples by the clock.
        QVERIFY(dynamic_cast<ClockSoundDevice*>(w->sound().device) != nullptr);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i)
            w->tick();
        // The target at once, then only what the clock took meanwhile.
        const double taken = double(clock.elapsed() + 1) * SAMPLE_RATE / 1000;
        QVERIFY(w->sound().written >= uint64_t(w->sound().target));
        // Twenty ticks in a row take almost no time. If each tick topped up without regard to the
        // clock, far more than this would be written.
        QVERIFY(double(w->sound().written) <= w->sound().target + taken);
    }

    // Exit while maximised or in full screen: the settings file receives
    // the zoom of the normal window.
    void exitSavesTheNormalWindowZoom() {
        for (bool full : {false, true}) {
            auto w = start_window();
            desktop_system(*w).settings.zoom_width_pct = 150;
            desktop_system(*w).settings.zoom_height_pct = 100;
            w->window_fit_zoom();
            QApplication::processEvents();
            // 150 % of 336 by 100 % of 270, the size the settings must still describe at the end.
            QCOMPARE(w->picture_size(), QSize(504, 270));
            if (full)
                w->display_set_fullscreen(true);
            else
                w->showMaximized();
            QApplication::processEvents();
            // The new size may arrive some turns of the event loop after the request, so this
            // waits for it instead of checking once.
            QTRY_VERIFY(w->picture_size() != QSize(504, 270));
            w->zoom_from_window(); // as the options dialog does when it opens
            QCOMPARE(desktop_system(*w).settings.zoom_width_pct, 150);
            // Closing writes the settings file, so it can be read while the window object still
            // exists.
            w->close();
            QFile ini(folder_->file("quibel.ini"));
            QVERIFY(ini.open(QIODevice::ReadOnly));
            const QByteArray bytes = ini.readAll();
            QVERIFY(bytes.size() >= 32);
            // Width and height are stored with the high byte first, at offsets 7 and 9. The casts
            // matter where char is signed: 150 would otherwise be read as -106.
            QCOMPARE((uchar(bytes[7]) << 8) | uchar(bytes[8]), 150);
            QCOMPARE((uchar(bytes[9]) << 8) | uchar(bytes[10]), 100);
        }
    }

    // Exit with a recording that cannot be written back (a folder now stands
    // where its file was): the program asks Retry (the default) / Save as... /
    // Discard with the reason, and does what the answer says.
    void exitWithAnUnwritableTapeAsks() {
        // Each answer gets a new window and the same broken tape. The strings are also the object
        // names of the three buttons, which is how the answer is clicked.
        for (const QString answer : {"retry", "save_as", "discard"}) {
            auto w = start_window();
            watcher_.reset();
            desktop_system(*w).settings.language = Language::english;
            w->apply_language();
            const QString tape = folder_->file("t.k7");
            const QString other = folder_->file("saved.k7");
            QVERIFY(w->emulator().tape_load(tape.toStdString()));
            TapeDeck& t = desktop_system(*w).core.tape;
            // Written straight into the deck: one byte of tape marked as modified, so that leaving
            // has something to write back.
            t.data[0] = 0x42;
            t.length = 1;
            t.modified = true;
            // The removal is itself checked, so it also shows that loading a name that did not
            // exist created the file. With a folder in its place, writing to that path must fail.
            QVERIFY(QFile::remove(tape));
            QVERIFY(QDir().mkdir(tape));
            QString text, default_button;
            int boxes = 0;
            DialogWatcher answer_it([&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                if (box != nullptr && box->objectName() == "write_back_box") {
                    ++boxes;
                    text = box->text();
                    default_button = box->defaultButton()->objectName();
                    QCOMPARE(box->icon(), QMessageBox::Warning);
                    // The folder is gone before the button is clicked, so the second attempt to
                    // write succeeds and the question is not put again.
                    if (answer == "retry")
                        QDir().rmdir(tape); // the cause is gone
                    QTimer::singleShot(
                        0, box, [box, answer] { box->findChild<QPushButton*>(answer)->click(); });
                } else {
                    accept_dialog(d);
                }
            });
            // Stands in for the file dialog that "Save as..." would open, and gives a path for
            // tapes only.
            w->file_chooser = [&](FileKind kind, const std::string&) {
                return kind == FileKind::k7 ? std::optional<std::string>(other.toStdString())
                                            : std::nullopt;
            };
            w->close();
            // One box whichever the answer: each of the three settles the matter for good.
            QCOMPARE(boxes, 1);
            QCOMPARE(default_button, QString("retry"));
            QVERIFY2(text.contains(tape) && text.contains("is a folder"), qPrintable(text));
            // Gives "none" when the file cannot be opened, which tells a file never written from
            // an empty one.
            auto content = [](const QString& name) {
                QFile f(name);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("none");
            };
            if (answer == "retry")
                QCOMPARE(content(tape), QByteArray("\x42"));
            if (answer == "save_as")
                QCOMPARE(content(other), QByteArray("\x42"));
            if (answer == "discard")
                QCOMPARE(content(other), QByteArray("none"));
            // What stands at this path depends on the answer, a file after a retry and otherwise
            // the folder. rmdir works on the one and remove on the other, and the call that does
            // not apply fails without effect.
            QDir().rmdir(tape);
            QFile::remove(tape);
            QFile::remove(other);
        }
    }

    // Ended by a signal with a tape that cannot be written back: nobody is
    // asked, the loss is told on the console and the exit status says it.
    void signalWithAnUnwritableTapeExitsWithAFailure() {
        auto w = start_window();
        // With no watcher, a question put to the user would stay open and the window would not go
        // away in time.
        watcher_.reset();
        const QString tape = folder_->file("t.k7");
        QVERIFY(w->emulator().tape_load(tape.toStdString()));
        TapeDeck& t = desktop_system(*w).core.tape;
        t.data[0] = 0x42;
        t.length = 1;
        t.modified = true;
        QVERIFY(QFile::remove(tape));
        QVERIFY(QDir().mkdir(tape));
        // False until the loss has happened, so the later check sees the change and not a value
        // set from the start.
        QVERIFY(!w->exit_lost_data());
        w->quit_request();
        // The request may be carried out from the event loop, so the test waits for the window to
        // go.
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(w->exit_lost_data());
        // The folder made in place of the tape is removed before the work folder is cleaned up.
        QDir().rmdir(tape);
    }

    // Settings that cannot be saved at exit (a folder stands where the
    // file goes) are said, with the file and the reason, in the language.
    void exitSaysWhenTheSettingsCannotBeSaved() {
        for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH}) {
            auto w = start_window();
            watcher_.reset();
            desktop_system(*w).settings.language = Language(language);
            w->apply_language();
            const QString ini = QString::fromStdString(w->emulator().settings_path().string());
            // Not checked, because on a first run there is no settings file yet to remove.
            QFile::remove(ini);
            QVERIFY(QDir().mkdir(ini));
            QStringList texts;
            DialogWatcher answer_it([&](QWidget* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                // The box is found by its object name, which does not change with the language.
                if (box != nullptr && box->objectName() == "settings_not_saved_box") {
                    texts << box->text();
                    QCOMPARE(box->icon(), QMessageBox::Warning);
                }
                accept_dialog(d);
            });
            w->close();
            QCOMPARE(texts.size(), 1);
            const QString said = texts[0];
            QVERIFY2(said.contains(ini), qPrintable(said));
            QVERIFY2(
                said.contains(QString::fromUtf8(ui_text(UiText::settings_not_saved, language))),
                qPrintable(said));
            // The reason is translated as well as the sentence around it, so the word looked for
            // follows the language.
            QVERIFY2(said.contains(language == UI_LANGUAGE_ENGLISH ? "is a folder" : "dossier"),
                     qPrintable(said));
            // rmdir removes only an empty folder, so this also shows that nothing was written
            // inside it. The path is then free for the other language's round.
            QVERIFY(QDir().rmdir(ini));
        }
    }

    // A signal while the first-run About box is open closes it; the
    // program then ends as by its close box, the settings written.
    void signalDuringTheFirstRunAboutBox() {
        // Reset before the start, or the About box would be accepted while the window is starting.
        watcher_.reset();
        auto w = start_window();
        // Start-up has returned with the box still open, so showing it does not hold up the steps
        // that follow.
        QVERIFY(w->about_box && w->about_box->isVisible());
        QVERIFY(!QFile::exists(folder_->file("quibel.ini")));
        w->quit_request();
        QTRY_VERIFY(!w->isVisible());
        // After closing, the box may have been destroyed or only hidden; either will do.
        QVERIFY(!w->about_box || !w->about_box->isVisible());
        QVERIFY(QFile::exists(folder_->file("quibel.ini")));
    }

    // The tape and card named by the settings are mounted by the first hard
    // reset; one that cannot be opened leaves its unload item greyed.
    void startupMountsTheSettingsTapeAndCard() {
        // The same settings with files that exist and then with files that do not, so each check
        // compares with present instead of being written twice.
        for (bool present : {true, false}) {
            const QString tape = folder_->file(present ? "here.k7" : "gone.k7");
            const QString card = folder_->file(present ? "here.sd" : "gone.sd");
            if (present) {
                for (const QString& name : {tape, card}) {
                    QFile f(name);
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    f.write(QByteArray(2048, 0));
                }
            }
            QByteArray ini(32, 0);
            const char header[] = {5, 1, 1, 0, 0x0F, char(0xA0), 3, 0, char(200), 0, char(200), 4};
            // Replaces the first bytes and keeps the length at 32, so the rest of the block stays
            // zero.
            ini.replace(0, sizeof header, QByteArray(header, sizeof header));
            // After the 32 bytes come strings, each ended by a zero byte: the tape, the card and
            // an empty one.
            ini += tape.toUtf8() + '\0' + card.toUtf8() + '\0' + '\0';
            QFile f(folder_->file("quibel.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
            // Closed so that the bytes are on disk before the window reads them.
            f.close();

            auto w = start_window();
            QCOMPARE(w->menu(0)->title(), QString("&File")); // language 1 from the file
            QCOMPARE(w->actions().tape_unload->isEnabled(), present);
            // False for the missing tape, whose name must not appear in the field as if it were
            // mounted.
            QCOMPARE(w->status_part(1)->text().endsWith("here.k7"), present);
            QCOMPARE(w->actions().sd_unload->isEnabled(), present);
        }
    }

    // A path beyond ASCII goes from the chooser to the machine, into the
    // settings file as its UTF-8 bytes, and back at the next start, shown as
    // it was chosen.
    void aNonAsciiPathComesBackAfterARestart() {
        // Mixes accented letters with a character outside Latin-1, so a path passed through an
        // 8-bit local encoding would come back changed.
        const QString tape = folder_->file(QString::fromUtf8("cassette été ♫.k7"));
        {
            QFile f(tape);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(2048, 0));
        }
        {
            auto w = start_window();
            // The hook takes the place of the file dialog, so the path enters where a chosen one
            // would.
            w->file_chooser = [&tape](FileKind, const std::string&) {
                return std::optional<std::string>(tape.toStdString());
            };
            w->actions().tape_load->trigger();
            QApplication::processEvents();
            QCOMPARE(QString::fromStdString(w->emulator().media_path(Media::tape).string()), tape);
            QVERIFY2(w->status_part(1)->text().endsWith(QString::fromUtf8("cassette été ♫.k7")),
                     qPrintable(w->status_part(1)->text()));
            w->close();
        }
        QFile ini(folder_->file("quibel.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The zero byte after the path shows that it was stored whole, with nothing added to its
        // end.
        QVERIFY(ini.readAll().contains(tape.toUtf8() + '\0'));

        auto w = start_window();
        QCOMPARE(QString::fromStdString(w->emulator().media_path(Media::tape).string()), tape);
        QVERIFY(w->status_part(1)->text().endsWith(QString::fromUtf8("cassette été ♫.k7")));
    }

    // Closing the program with tool windows open: they close first, then
    // the settings are saved.
    // The debugger's stop holds the machine; a run goes through the main
    // window's own pump, at full speed, and its stop reaches the window.
    void debuggerRunsGoThroughTheMainWindowsPump() {
        auto w = start_window();
        SoundOutput& out = w->sound();
        // The queue is emptied first because a tick only refills it: with a full queue it would
        // not run the machine at all, stopped or not.
        const auto tick = [&] {
            sound_consume(out, nullptr, sound_queued(out));
            w->tick();
        };
        w->actions().debugger->trigger();
        auto* window = qobject_cast<DebuggerWindow*>(w->debugger_window.data());
        QVERIFY(window);
        Debugger& dbg = w->emulator().debugger();
        // Opening the debugger is enough to stop the machine; the unchanged cycle count below
        // shows that the pump respects it.
        QVERIFY(dbg.stopped());
        const uint64_t cycles = dbg.counters().cycles;
        tick();
        QCOMPARE(dbg.counters().cycles, cycles);

        // 4000: NOP x3 ; JR 4000h, a breakpoint on its third pass at 4002.
        uint16_t a = 0x4000;
        // The jump is at 4003 and the next instruction would be at 4005; FB is -5, which leads
        // back to 4000.
        for (uint8_t b : {0x00, 0x00, 0x00, 0x18, 0xFB})
            dbg.poke(a++, b);
        dbg.reg_set("PC", 0x4000);
        // Puts the stack far from the five bytes of the loop, so that a push cannot overwrite
        // them.
        dbg.reg_set("SP", 0x7000);
        BreakSpec spec;
        spec.first = spec.last = 0x4002;
        spec.hit_count = 3;
        // break_add() returns 0 when it refuses a breakpoint, so an unusable one is noticed here
        // and not as a run that does not end.
        QVERIFY(dbg.break_add(spec) != 0);
        window->continue_run();
        QVERIFY(!dbg.stopped());
        // Bounded, so that a breakpoint that is missed fails the check below instead of hanging
        // the test.
        for (int i = 0; i < 20 && !dbg.stopped(); ++i)
            tick();
        QVERIFY(dbg.stopped());
        QCOMPARE(dbg.last_stop().reason, StopReason::breakpoint);
        QCOMPARE(dbg.regs().pc, uint16_t(0x4002));
        QCOMPARE(window->register_edit("PC")->text(), QString("4002"));
        // The text has a place for the breakpoint's number, 1 for the first one added.
        QVERIFY(window->status_label()->text().contains(
            QString::fromUtf8(ui_text(UiText::debugger_stop_breakpoint)).arg(1)));
        window->close();
        // The handle empties only once the window object is destroyed, which can take some turns
        // of the event loop.
        QTRY_VERIFY(w->debugger_window.isNull());
        dbg.break_clear();
    }

    void exitWithToolWindowsOpen() {
        auto w = start_window();
        for (QAction* action : {w->actions().debugger, w->actions().tape_window, w->actions().help,
                                w->actions().graphic_keyboard, w->actions().keysim})
            action->trigger();
        QApplication::processEvents();
        QVERIFY(!w->debugger_window.isNull());
        QVERIFY(w->emulator().debugger().stopped()); // the debugger holds the processor
        w->close();
        // The tool window may already be destroyed or still wait for it; it must not be left on
        // the screen.
        QVERIFY(w->debugger_window.isNull() || !w->debugger_window->isVisible());
        QVERIFY(QFile::exists(folder_->file("quibel.ini")));
        // Destroyed here and not at the end of the test, so that events left behind by the windows
        // are handled while the folder still exists.
        w.reset();
        QApplication::processEvents();
    }

    // Every command of the menus runs its own command: the dialog, window,
    // file or change each makes, by triggering its action as its menu item
    // does; and no item of the menus is left out of this list.
    void everyMenuCommandRunsItsOwnCommand() {
        auto w = start_window();
        Emulator& emu = w->emulator();
        const MainActions& a = w->actions();
        QStringList titles; // the modal dialogs shown, closed at once
        // Dialogs are rejected, so they leave the machine and the settings as they were for the
        // commands that follow. Only their titles are kept.
        watcher_ = std::make_unique<DialogWatcher>([&titles](QWidget* d) {
            titles << d->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(d))
                QTimer::singleShot(0, dialog, &QDialog::reject);
        });
        std::vector<FileKind> asked; // the kinds of file the chooser was asked for
        // Empty, the chooser acts as if cancelled. Commands that need a file to show their effect
        // get a path here first.
        std::optional<std::string> answer;
        w->file_chooser = [&](FileKind kind, const std::string&) {
            asked.push_back(kind);
            return answer;
        };
        QSet<QAction*> run;
        // Runs one command with clean records and notes that it was run. A disabled action ignores
        // trigger(), so being enabled is checked first; otherwise a command that did nothing would
        // fail with a misleading result.
        auto trigger = [&](QAction* action) {
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
            titles.clear();
            asked.clear();
            run.insert(action);
            action->trigger();
            QApplication::processEvents();
        };
        auto asked_for = [&](FileKind kind) { return asked.size() == 1 && asked[0] == kind; };
        // A dialog whose title is the command's text, with or without its
        // accelerator and "...".
        auto shown = [&](UiText caption) {
            // Menu texts carry marks that a title may lack: "Debugger..." matches a dialog called
            // that or just "Debugger".
            QString t = QString::fromUtf8(ui_text(caption)).remove('&');
            if (titles.contains(t))
                return true;
            if (t.endsWith(QStringLiteral("...")))
                t.chop(3);
            return titles.contains(t);
        };
        // Notes whether the window came up, then closes it, so that no tool window, above all the
        // debugger with its hold on the pause, is open during the next command.
        auto window_shown = [&](QPointer<QWidget>& handle) {
            const bool open = !handle.isNull() && handle->isVisible();
            if (!handle.isNull())
                handle->close();
            QApplication::processEvents();
            return open;
        };
        const std::string k7 = folder_->file("menu.k7").toStdString();
        const std::string sd = folder_->file("menu.sd").toStdString();
        QFile card(QString::fromStdString(sd));
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.write(QByteArray(4096, 0));
        card.close();
        QVERIFY(emu.tape_load(k7).ok() || emu.tape_mount(k7).ok());
        QVERIFY(emu.sd_load(sd).ok());
        // The files were loaded through the emulator and not by the menu, so the unload items have
        // to be enabled before they can be triggered.
        w->menu_update_states();

        // File
        trigger(a.open);
        QVERIFY(shown(UiText::menu_open));
        trigger(a.tape_save_k7);
        QVERIFY(shown(UiText::menu_tape_save_k7));
        trigger(a.program_export_text);
        QVERIFY(shown(UiText::menu_program_export_text));
        trigger(a.text_import_tape);
        QVERIFY(shown(UiText::menu_text_import_tape));
        trigger(a.tape_unload);
        // The chooser gives no file yet, so after unloading the drive stays empty and the load
        // command below can only ask.
        QVERIFY(!emu.media_mounted(Media::tape));
        trigger(a.tape_load);
        QVERIFY(asked_for(FileKind::k7));
        trigger(a.sd_unload);
        QVERIFY(!emu.media_mounted(Media::sd));
        trigger(a.sd_load);
        QVERIFY(asked_for(FileKind::sd));
        answer = folder_->file("menu.bmp").toStdString();
        trigger(a.screenshot);
        QVERIFY(asked_for(FileKind::bmp));
        QVERIFY(QFile::exists(folder_->file("menu.bmp")));
        const QString saved = QString::fromUtf8(ui_text(UiText::screenshot_saved));
        trigger(a.quick_screenshot);
        QVERIFY(w->file_notice_label()->text().startsWith(saved));
        // One byte shows the round trip: 5A is saved, A5 written over it, and 5A must come back.
        // The quick pair below repeats this without the chooser.
        emu.ram()[0x100] = 0x5A;
        answer = folder_->file("menu.mrx").toStdString();
        trigger(a.snapshot_save);
        QVERIFY(asked_for(FileKind::mrx));
        QVERIFY(QFile::exists(folder_->file("menu.mrx")));
        emu.ram()[0x100] = 0xA5;
        trigger(a.snapshot_restore);
        QVERIFY(asked_for(FileKind::mrx));
        QCOMPARE(emu.ram()[0x100], uint8_t(0x5A));
        // The quick commands choose their own file, so they must work with no answer waiting.
        answer.reset();
        trigger(a.quick_save);
        QVERIFY(w->file_notice_label()->text().startsWith(
            QString::fromUtf8(ui_text(UiText::snapshot_saved))));
        emu.ram()[0x100] = 0xA5;
        trigger(a.quick_restore);
        QCOMPARE(emu.ram()[0x100], uint8_t(0x5A));
        trigger(a.keysim);
        QVERIFY(window_shown(w->keysim_window));
        const bool paused = w->paused();
        trigger(a.pause);
        QCOMPARE(w->paused(), !paused);
        QCOMPARE(a.pause->isChecked(), !paused);
        trigger(a.pause);
        QCOMPARE(w->paused(), paused);
        // The two resets are told apart by where they send the program counter: to the program
        // reset address, or to 0. It is moved away before each, so neither can pass on the other's
        // result.
        desktop_system(*w).core.cpu.pc = 0x1234;
        trigger(a.program_reset);
        QCOMPARE(desktop_system(*w).core.cpu.pc, PROGRAM_RESET_ADDRESS);
        desktop_system(*w).core.cpu.pc = 0x1234;
        trigger(a.hard_reset);
        QCOMPARE(desktop_system(*w).core.cpu.pc, uint16_t(0));

        // Options
        trigger(a.settings);
        QVERIFY(shown(UiText::options_title));
        trigger(a.keymap);
        QVERIFY(window_shown(w->keymap_window));
        const bool natural = w->natural_keyboard();
        trigger(a.natural_keyboard);
        QCOMPARE(w->natural_keyboard(), !natural);
        QCOMPARE(a.natural_keyboard->isChecked(), !natural);
        // Triggered twice, as full screen is below, so the commands after it run in the ordinary
        // state.
        trigger(a.turbo);
        QVERIFY(w->fast_forward());
        QVERIFY(a.turbo->isChecked());
        trigger(a.turbo);
        QVERIFY(!w->fast_forward());
        trigger(a.full_screen);
        QVERIFY(w->fullscreen());
        QVERIFY(a.full_screen->isChecked());
        trigger(a.full_screen);
        QVERIFY(!w->fullscreen());
        trigger(a.firmware);
        QVERIFY(window_shown(w->firmware_window));

        // Tools
        trigger(a.graphic_keyboard);
        QVERIFY(window_shown(w->graphic_keyboard));
        trigger(a.tape_window);
        QVERIFY(window_shown(w->tape_window));
        trigger(a.debugger);
        QVERIFY(window_shown(w->debugger_window));

        // Help
        trigger(a.help);
        QVERIFY(window_shown(w->help_window));
        trigger(a.about);
        QVERIFY(shown(UiText::about_title));

        // Last, because it closes the window. The object itself lives on, so its menus can still
        // be walked below.
        trigger(a.exit);
        QTRY_VERIFY(!w->isVisible());

        // Every item of the menus (but the Recent files) was run above.
        QSet<QAction*> items;
        // Separators and entries that open a submenu run no command of their own and are left out.
        for (int m = 0; m < 4; ++m)
            for (QAction* action : w->menu(m)->actions())
                if (!action->isSeparator() && action->menu() == nullptr)
                    items.insert(action);
        // Equal both ways: a new menu item fails here until it is triggered above, and so does a
        // command triggered above that has no item in the menus.
        QCOMPARE(items, run);
    }

    // Each modeless tool window exists once; after it is closed the command
    // opens it again.
    void toolWindowsOpenOnce() {
        auto w = start_window();
        // Pairs each command with the handle it fills, as a pointer to the member, so one loop can
        // read the handle anew after each step.
        const std::pair<QAction*, QPointer<QWidget> MainWindow::*> windows[] = {
            {w->actions().tape_window, &MainWindow::tape_window},
            {w->actions().debugger, &MainWindow::debugger_window},
            {w->actions().help, &MainWindow::help_window},
            {w->actions().keysim, &MainWindow::keysim_window},
            {w->actions().graphic_keyboard, &MainWindow::graphic_keyboard},
            {w->actions().keymap, &MainWindow::keymap_window},
        };
        for (auto [action, handle] : windows) {
            action->trigger();
            QApplication::processEvents();
            // Guarded, so it becomes null by itself if closing destroys the window.
            QPointer<QWidget> first = (*w).*handle;
            QVERIFY2(!first.isNull(), qPrintable(action->objectName()));
            action->trigger();
            QApplication::processEvents();
            // The second trigger must leave the same widget in the handle and may at most bring it
            // forward.
            QCOMPARE(((*w).*handle).data(), first.data());
            first->close();
            QApplication::processEvents();
            // Covers windows that are destroyed on closing as well as those that are only hidden
            // and shown again.
            QTRY_VERIFY(((*w).*handle).isNull() || !((*w).*handle)->isVisible());
            action->trigger();
            QApplication::processEvents();
            QVERIFY(!((*w).*handle).isNull());
            QVERIFY(((*w).*handle)->isVisible());
            ((*w).*handle)->close();
            QApplication::processEvents();
        }
    }
};

// Supplies main(): it creates the QApplication and runs the slots. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file; without it the class's
// meta-object code would be missing at link time.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
