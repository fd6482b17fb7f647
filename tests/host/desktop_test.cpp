// The desktop program as a new user meets it, on Qt's offscreen platform:
// where its files go, the first run without firmware, a tape given on the
// command line, the natural keyboard under QWERTY, Qt's own texts in the
// interface's language, the key cap legends against what BASIC types.
#include "core/natural_keys.h"
#include "core/pc_keys.h"
#include "desktop_system.h"
#include "frontend/firmware_files.h"
#include "host/firmware_window.h"
#include "host/graphic_keyboard.h"
#include "host/help_window.h"
#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/open_file.h"
#include "host/options_dialog.h"
#include "host/qt_translations.h"
#include "host/screen_widget.h"
#include "host/tape_window.h"
#include "host/tool_windows.h"
#include "machine/system.h"
#include "qt_test_env.h"
#include "video/render.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

// Skips (or fails under QUIBEL_STRICT_DATA=1) without the firmware folder.
#define REQUIRE_FIRMWARE(var)                                                                      \
    QString var;                                                                                   \
    QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", var)

// The texts of every button of a dialog.
QStringList button_texts(QWidget* dialog) {
    QStringList texts;
    // The '&' that marks a menu or button shortcut is taken out, so "&Open" is compared as "Open".
    // Buttons with an empty text are left out of the list.
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            texts << b->text().remove('&');
    return texts;
}

// Plays nothing; the tests run the machine by hand.
class SilentDevice : public SoundDevice {};

// Closes every message box that shows up; leaves other dialogs alone.
void close_boxes(QWidget* w) {
    // The box is closed from a zero timer, not at once, so that it ends when its own event loop is
    // running. The box is also the timer's context object: if it is destroyed first, the call is
    // dropped and no dangling pointer is used.
    if (auto* box = qobject_cast<QMessageBox*>(w))
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
}

// Reads the picture as text straight from the core's video state. Tests search it for "\n text\n",
// with the blank first column, so that a match means a whole screen line and not a part of the
// typed command.
QString screen(MainWindow& w) {
    return QString::fromStdString(screen_text(desktop_system(w).core.video));
}

// The seconds are emulated time, not wall time: the machine runs in whole buffers and the count is
// rounded down. The window takes the machine's events after each buffer, as it must for its state
// to follow, and work queued in Qt runs once at the end.
void run_seconds(MainWindow& w, double seconds) {
    for (int i = 0; i < int(seconds * SAMPLE_RATE / BUFFER_SAMPLES); ++i) {
        w.emulator().run(BUFFER_SAMPLES);
        w.events_process();
    }
    QApplication::processEvents();
}

// Names only, folders included, without "." and ".."; an empty folder gives an empty list. Hidden
// entries are not listed.
QStringList files_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// A key as Qt reports it on X11: its evdev code + 8 and the text it types.
void send_key(MainWindow& w, QEvent::Type type, int key, uint32_t evdev, Qt::KeyboardModifiers mods,
              const QString& text = {}) {
    // The key code goes in as the native scan code, with native virtual key and native modifiers
    // at 0. sendEvent hands the event directly to the screen widget, so the keyboard focus plays
    // no part and the key has been handled when the call returns.
    QKeyEvent e(type, key, mods, evdev + X11_KEYCODE_OFFSET, 0, 0, text);
    QApplication::sendEvent(static_cast<QWidget*>(&w.screen()), &e);
}

} // namespace

// Qt Test calls init and cleanup around every private slot that is a test, so each one has its own
// work folder. The main windows are locals of the tests and are gone before cleanup removes the
// folder.
class DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkFolder> folder_;
    // Windows get the address of this device through their start-up options, so it has to outlive
    // them. It does, as a member of the test object, while the windows live inside one test.
    SilentDevice device_;

    // The options are taken by value and the last word is here: whatever the caller sets, the
    // sound device is silent, joysticks are off and no timer runs. Time therefore moves only when
    // a test calls run_seconds, tick or the emulator itself. The final processEvents lets anything
    // queued by startup happen before the test looks.
    std::unique_ptr<MainWindow> start(StartupOptions options = {}) {
        auto w = std::make_unique<MainWindow>();
        options.sound_device = &device_;
        options.joysticks = false;
        options.timer = false;
        w->startup(options);
        QApplication::processEvents();
        return w;
    }

    // The folder need not hold any firmware. Several tests pass the fresh work folder, or a "roms"
    // name inside it, to start a machine without images.
    StartupOptions with_firmware(const QString& folder) {
        StartupOptions o;
        o.firmware_folders = {folder.toStdString()};
        return o;
    }

  private slots:
    void init() { folder_ = std::make_unique<WorkFolder>(); }
    // Destroying the folder here, and not when the next test starts, keeps one test's files from
    // being found by another.
    void cleanup() { folder_.reset(); }

    void filesGoToTheXdgFoldersUnlessPortable() {
        REQUIRE_FIRMWARE(firmware);
        DialogWatcher watcher(close_boxes);
        // Settings, data and home all point into one temporary folder, so the test neither reads
        // nor writes the files of the user who runs it.
        QTemporaryDir xdg;
        const QString config = xdg.filePath("config"), data = xdg.filePath("data");
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("HOME", xdg.filePath("home").toUtf8());
        // A value inherited from the session must not have a say in where the screenshot goes,
        // since it is expected under the data folder below.
        qunsetenv("XDG_PICTURES_DIR");
        {
            WorkFolder startup(/*portable=*/false);
            {
                // The window lives in an inner scope: it is destroyed before the files are looked
                // for, so what it writes up to its end is on disk by then.
                auto w = start(with_firmware(firmware));
                QVERIFY(!w->paths().portable);
                w->actions().quick_screenshot->trigger();
                w->actions().quick_save->trigger();
            }
            QVERIFY(QFile::exists(config + "/quibel/quibel.ini"));
            QVERIFY(QFile::exists(data + "/quibel/quibel01.png"));
            QVERIFY(QFile::exists(data + "/quibel/quibel01.mrx"));
            // The other half of the rule: settings, picture and snapshot went to the XDG folders
            // and nothing at all was left in the start-up folder.
            QCOMPARE(files_in(startup.path()), QStringList());
        }
        {
            // The XDG variables are still set here, so finding quibel.ini in the start-up folder
            // shows that portable mode wins over them.
            WorkFolder startup(/*portable=*/true);
            {
                auto w = start(with_firmware(firmware));
                QVERIFY(w->paths().portable);
            }
            QVERIFY(QFile::exists(startup.file("quibel.ini")));
        }
        // The variables belong to the whole process, and the folders they name disappear with xdg
        // at the end of this test.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

    void firstRunWithoutFirmwareListsEveryImageAndBootsOnceAdded() {
        REQUIRE_FIRMWARE(firmware);
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->file("roms")));
        QVERIFY(w->about_box != nullptr);
        // The box must not be modal, or the firmware window beside it could not be used while it
        // is open.
        QVERIFY(!w->about_box->isModal());
        // The pointer is cast first and checked after: qobject_cast gives null both for no window
        // and for one of another class, so a single check covers the two cases.
        auto* window = qobject_cast<FirmwareWindow*>(w->firmware_window.data());
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // Column 2 is the state of the image; the interface is in French here, so a missing one
        // reads "manquante". The same table has its four rows read in English in the firmware
        // window test.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(window->table()->item(row, 2)->text(), QString("manquante"));
        // The machine runs behind the boxes.
        const uint64_t before = w->emulator().samples_run();
        // A tenth of a second is enough to see the sample counter move; nothing is expected on the
        // screen yet.
        run_seconds(*w, 0.1);
        QVERIFY(w->emulator().samples_run() > before);

        // add_files returns how many images were accepted, here both of the two given.
        QCOMPARE(window->add_files({firmware + "/basic11.rom", firmware + "/ef9345-charset.rom"}),
                 2);
        // The test asks for no reset after adding the images. Three emulated seconds later the
        // "Ok" of BASIC has to be there, so the window must have restarted the machine with them
        // by itself.
        run_seconds(*w, 3);
        QVERIFY2(screen(*w).contains("Ok"), qPrintable(screen(*w)));
        QCOMPARE(window->table()->item(1, 2)->text(), QString("trouvée"));
    }

    void anImageAChangeOfOptionsNeedsOpensTheFirmwareWindow() {
        REQUIRE_FIRMWARE(firmware);
        int boxes = 0;
        // Boxes are counted before they are closed, because the point of the test is that the
        // firmware window opens in place of a message box, not after one.
        DialogWatcher watcher([&](QWidget* d) {
            if (qobject_cast<QMessageBox*>(d) != nullptr)
                ++boxes;
            close_boxes(d);
        });
        auto w = start(with_firmware(firmware));
        QVERIFY(w->firmware_window.isNull());
        // The option is written straight into the core, so nothing reacts to it until the reset
        // below needs the image.
        desktop_system(*w).core.options.basic_rom =
            BasicRom::basic_10; // BASIC 1.0, which nobody has
        host_hard_reset(*w);
        // The window may open after host_hard_reset has returned, so QTRY_VERIFY keeps the event
        // loop running until it is there or its timeout has passed.
        QTRY_VERIFY(!w->firmware_window.isNull());
        auto* window = qobject_cast<FirmwareWindow*>(w->firmware_window.data());
        // Row 0 is BASIC 1.0. Column 1 tells whether the current options need the image, column 2
        // whether it was found: needed and missing is the case that opens the window.
        QCOMPARE(window->table()->item(0, 1)->text(), QString("oui"));
        QCOMPARE(window->table()->item(0, 2)->text(), QString("manquante"));
        QCOMPARE(boxes, 0);
    }

    void aTapeOnTheCommandLineStartsByItself() {
        REQUIRE_FIRMWARE(firmware);
        DialogWatcher watcher(close_boxes);
        const QString tape = folder_->file("game.k7");
        {
            // The fixture: a BASIC program saved on a new tape.
            Emulator emu;
            // firmware_load takes a span of folders; this one covers the single path, which has to
            // stay alive during the call.
            const std::filesystem::path dir = firmware.toStdString();
            emu.firmware_load(std::span<const std::filesystem::path>(&dir, 1));
            emu.hard_reset();
            // The machine must have booted to the BASIC prompt before text is typed at it, hence
            // three seconds first.
            emu.run(3 * SAMPLE_RATE);
            // No game.k7 exists yet in the fresh work folder: loading that name has to succeed and
            // give a tape to record on.
            QVERIFY(emu.tape_load(tape.toStdString()));
            // Recording has to be enabled before CSAVE is typed, or the program would not reach
            // the tape.
            emu.tape_write_enable(true);
            // The text is cut in two strings, joined only when the program runs. "QUIBEL STARTED"
            // can then come from PRINT alone, never from a listing or the typed line. Each "\r" is
            // the Return key.
            QVERIFY(emu.type_text("10 PRINT \"QUIBEL \";\"STARTED\"\rCSAVE\"GAME\"\r"));
            emu.run(3 * SAMPLE_RATE);
            // The recording must be in the file before the main window opens it, so it is written
            // out while this emulator still exists.
            emu.write_back();
        }
        StartupOptions o = with_firmware(firmware);
        // The name is relative, as a user would type it, while the recent files below must hold
        // the full path.
        o.command_line = command_line_parse({"game.k7"});
        auto w = start(o);
        // Six seconds cover the boot, the loading from tape and the run, with no key sent by the
        // test.
        run_seconds(*w, 6);
        QVERIFY2(screen(*w).contains("\n QUIBEL STARTED\n"), qPrintable(screen(*w)));
        QCOMPARE(desktop_system(*w).settings.recent_files.front(), tape.toStdString());
    }

    void naturalKeyboardTypesWhatAQwertyKeyShows() {
        REQUIRE_FIRMWARE(firmware);
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(firmware));
        w->natural_keyboard_set(true);
        run_seconds(*w, 3);
        // evdev codes of a US QWERTY keyboard, the Shift held as the user
        // holds it for " and +.
        struct Stroke {
            const char* text;
            uint32_t evdev;
            bool shift;
        };
        // Together the strokes type print "=+'" and Return. Codes 40 and 13 both come with and
        // without Shift: 40 gives ' or \" and 13 gives = or +, so a mapping that ignored either
        // the text or the Shift would show a wrong character.
        const Stroke strokes[] = {
            {"p", 25, false}, {"r", 19, false}, {"i", 23, false}, {"n", 49, false},
            {"t", 20, false}, {" ", 57, false}, {"\"", 40, true}, {"=", 13, false},
            {"+", 13, true},  {"'", 40, false}, {"\"", 40, true}, {"\r", 28, false},
        };
        constexpr uint32_t SHIFT = 42;
        for (const Stroke& k : strokes) {
            const Qt::KeyboardModifiers mods = k.shift ? Qt::ShiftModifier : Qt::NoModifier;
            // Only Return has a real Qt key. The rest are sent as Key_unknown, so the character
            // has to be found from the text or the scan code.
            const int key = k.text[0] == '\r' ? int(Qt::Key_Return) : int(Qt::Key_unknown);
            const QString text = QString::fromLatin1(k.text);
            if (k.shift)
                send_key(*w, QEvent::KeyPress, Qt::Key_Shift, SHIFT, Qt::NoModifier);
            // Shift goes down before the key and up after it. Its own events carry the modifiers
            // as they were just before: none on the press, Shift on the release.
            send_key(*w, QEvent::KeyPress, key, k.evdev, mods, text);
            // The key is held for a short emulated time, and another follows its release, so that
            // the machine's keyboard reading sees each press and each gap.
            run_seconds(*w, 0.06);
            send_key(*w, QEvent::KeyRelease, key, k.evdev, mods, text);
            if (k.shift)
                send_key(*w, QEvent::KeyRelease, Qt::Key_Shift, SHIFT, Qt::ShiftModifier);
            run_seconds(*w, 0.06);
        }
        run_seconds(*w, 0.5);
        // Both lines are needed: the first shows that the characters were typed, the second that
        // BASIC took them as a string and printed it.
        QVERIFY2(screen(*w).contains("\n PRINT \"=+'\"\n =+'\n"), qPrintable(screen(*w)));
    }

    void turboTheFastKeyAndAMovingTapeRunFlatOut() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->path()));
        Emulator& emu = w->emulator();
        // Counts what a single tick runs. The timer is off, so each call of tick is one step
        // chosen by the test, and the difference of the two counters is the work of that step.
        auto samples_per_tick = [&] {
            const uint64_t before = emu.samples_run();
            w->tick();
            return emu.samples_run() - before;
        };
        // Paced by the (silent) device otherwise: the queue's target at most.
        QVERIFY(samples_per_tick() <= uint64_t(w->sound().target));
        w->actions().turbo->trigger();
        QVERIFY(w->actions().turbo->isChecked());
        // At full speed a tick no longer looks at the device's queue: it runs FAST_FORWARD_BUFFERS
        // whole buffers, and the period between ticks is the fast one.
        QCOMPARE(samples_per_tick(), uint64_t(BUFFER_SAMPLES * FAST_FORWARD_BUFFERS));
        QCOMPARE(w->tick_period(), TICK_FAST_MS);
        QVERIFY(w->status_part(3)->text().startsWith(QString::fromUtf8("Accéléré")));
        // The action is a toggle, so the second trigger ends turbo. The next two causes of fast
        // running can then be tested alone.
        w->actions().turbo->trigger();
        QVERIFY(!w->fast_forward());

        // The key left of 1, held.
        send_key(*w, QEvent::KeyPress, Qt::Key_QuoteLeft, 41, Qt::NoModifier, "`");
        QVERIFY(w->fast_forward());
        QCOMPARE(samples_per_tick(), uint64_t(BUFFER_SAMPLES * FAST_FORWARD_BUFFERS));
        // Unlike turbo, this key counts only while held: its release must end the fast run at once
        // and clear the status text.
        send_key(*w, QEvent::KeyRelease, Qt::Key_QuoteLeft, 41, Qt::NoModifier, "`");
        QVERIFY(!w->fast_forward());
        QVERIFY(w->status_part(3)->text().isEmpty());

        // A tape that moves, then stops.
        QVERIFY(emu.tape_load(folder_->file("t.k7").toStdString()));
        // The position is changed directly, without a running machine program, so that the next
        // tick sees a tape that has moved since the one before.
        desktop_system(*w).core.tape.position = 10;
        w->tick();
        QVERIFY(w->fast_forward());
        // fast_forward reads the setting each time it is asked. Turning it off and on again
        // therefore takes effect with no tick in between.
        desktop_system(*w).settings.desktop.tape_speed_up = false;
        QVERIFY(!w->fast_forward());
        desktop_system(*w).settings.desktop.tape_speed_up = true;
        // One tick more than TAPE_QUIET_TICKS: the tape is only taken as stopped after that many
        // ticks without movement, which keeps short pauses from ending the fast run.
        for (int i = 0; i <= TAPE_QUIET_TICKS; ++i)
            w->tick();
        QVERIFY(!w->fast_forward());
    }

    void aFileDroppedOnTheWindowIsOpened() {
        REQUIRE_FIRMWARE(firmware);
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(firmware));
        QFile listing(folder_->file("hello.bas"));
        QVERIFY(listing.open(QIODevice::WriteOnly));
        // As with the tape, the printed word is cut in two so that only a run can show it whole.
        // The RUN line inside the listing starts the program.
        listing.write("10 PRINT \"DROP\";\"PED\"\nRUN\n");
        listing.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(listing.fileName())});
        // A real drop only follows an accepted drag, so the enter event is sent first and its
        // acceptance checked.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        // Opening the file may be left to the event loop, so queued work is done before the
        // machine is run.
        QApplication::processEvents();
        run_seconds(*w, 4);
        QVERIFY2(screen(*w).contains("\n DROPPED\n"), qPrintable(screen(*w)));
        QCOMPARE(desktop_system(*w).settings.recent_files.front(),
                 listing.fileName().toStdString());
    }

    void aResetThatWouldLoseAProgramAsksFirst() {
        REQUIRE_FIRMWARE(firmware);
        // The answer given to each reset question: the button to click and
        // whether "Don't ask again" is ticked.
        QStringList asked;
        // The watcher holds button and never by reference. Changing them later in the test changes
        // the answer to the questions that follow, without a new watcher.
        const char* button = "cancel";
        bool never = false;
        DialogWatcher watcher([&](QWidget* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box == nullptr)
                return;
            // Any other box is closed without being counted, so the size of asked is the number of
            // reset questions and nothing else.
            if (box->objectName() != "reset_question") {
                close_boxes(d);
                return;
            }
            asked << box->text();
            // box is captured by value because it is a local of the callback, which has returned
            // by the time the timer fires.
            QTimer::singleShot(0, box, [&, box] {
                // The tick must be set before the click, since the click ends the box and the
                // program then reads its answer.
                box->checkBox()->setChecked(never);
                // The button is found by role, not by text, so the test does not depend on the
                // language: "restart" means the destructive role, anything else the reject role.
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == (QString(button) == "restart"
                                                   ? QMessageBox::DestructiveRole
                                                   : QMessageBox::RejectRole))
                        b->click();
            });
        });
        // A tape of another program, which starts by itself when opened.
        const QString other = folder_->file("other.k7");
        {
            QFile listing(folder_->file("other.bas"));
            QVERIFY(listing.open(QIODevice::WriteOnly));
            listing.write("10 PRINT \"OTH\";\"ER\"\n");
            listing.close();
            Emulator maker;
            // The listing is turned into a tape file directly, so this second emulator needs
            // neither firmware nor a run.
            QVERIFY(maker
                        .tape_import_listing(listing.fileName().toStdString(), "OTHER",
                                             other.toStdString())
                        .error == ListingImportError::none);
        }
        auto w = start(with_firmware(firmware));
        Emulator& emu = w->emulator();
        run_seconds(*w, 3);
        // Nothing typed yet: nothing to lose, no question.
        host_hard_reset(*w);
        run_seconds(*w, 3);
        QCOMPARE(asked.size(), 0);
        // A snapshot of the machine with no program in it, kept to stand as the quick snapshot
        // further down.
        const QString blank = folder_->file("blank.mrx");
        QVERIFY(emu.snapshot_save(blank.toStdString()));

        QVERIFY(emu.type_text("10 PRINT \"KEPT\"\r"));
        run_seconds(*w, 2);
        // These bytes are the reference for every refused question below: after Cancel the program
        // in memory must equal them.
        const std::vector<uint8_t> program = emu.program_bytes();
        QVERIFY(emu.program_unsaved());
        host_hard_reset(*w);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains("BASIC"), qPrintable(asked[0]));
        QVERIFY(emu.program_bytes() == program);
        // After Cancel the machine must go on running, not stay paused by the question.
        QVERIFY(!w->paused());

        // A snapshot opened asks too; Cancel keeps the machine as it is.
        QVERIFY(emu.snapshot_save(folder_->file("other.mrx").toStdString()));
        // On Cancel the open command returns false, and the snapshot file, though valid, is not
        // restored.
        QVERIFY(!host_file_open(*w, folder_->file("other.mrx").toStdString()));
        QCOMPARE(asked.size(), 2);
        // F8 as well, once there is a quick snapshot to restore.
        w->actions().quick_restore->trigger();
        // Still two questions: with no quick snapshot there is nothing to restore, so nothing
        // would be lost and nothing is asked.
        QCOMPARE(asked.size(), 2);
        const QString quick = QDir(QString::fromStdString(desktop_system(*w).settings.quick_folder))
                                  .filePath("quibel01.mrx");
        // QFile::copy refuses to overwrite, so its success also shows that the quick folder held
        // no such snapshot before.
        QVERIFY(QFile::copy(blank, quick));
        w->actions().quick_restore->trigger();
        QCOMPARE(asked.size(), 3);
        QVERIFY(emu.program_bytes() == program);
        QVERIFY(QFile::remove(quick));

        // Once saved on the mounted tape, the program is no longer at risk.
        QVERIFY(emu.tape_load(folder_->file("save.k7").toStdString()));
        // The program counts as unsaved until CSAVE has recorded it, which takes a tape open for
        // writing and the three seconds run below.
        emu.tape_write_enable(true);
        QVERIFY(emu.type_text("CSAVE\"P\"\r"));
        run_seconds(*w, 3);
        QVERIFY(!emu.program_unsaved());
        // Another tape that starts by itself: the program is on the tape it
        // replaces, so the restart does not ask.
        QCOMPARE(asked.size(), 3);
        QVERIFY(host_file_open(*w, other.toStdString()));
        run_seconds(*w, 6);
        QCOMPARE(asked.size(), 3);
        QVERIFY2(screen(*w).contains("\n OTHER\n"), qPrintable(screen(*w)));
        // A program just loaded from its tape exists there too, so it is not at risk. The line
        // typed next makes the memory differ from the tape and sets the flag again.
        QVERIFY(!emu.program_unsaved());
        QVERIFY(emu.type_text("20 END\r"));
        run_seconds(*w, 1);
        QVERIFY(emu.program_unsaved());

        // Restart with "Don't ask again": the program goes, the option too.
        button = "restart";
        never = true;
        host_hard_reset(*w);
        run_seconds(*w, 3);
        QCOMPARE(asked.size(), 4);
        QVERIFY(!emu.program_unsaved());
        // The choice is checked through the facade and in the core's record, which must agree.
        QVERIFY(!emu.settings().desktop.ask_before_reset);
        QVERIFY(!desktop_system(*w).settings.desktop.ask_before_reset);
        // A new unsaved program, the case that asked before. The count stays at 4, so the ticked
        // box really silences the question.
        QVERIFY(emu.type_text("10 PRINT\r"));
        run_seconds(*w, 1);
        host_hard_reset(*w);
        QCOMPARE(asked.size(), 4);
    }

    void anEmptyOrZeroZoomKeepsTheWindow() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->path()));
        // The dialog is never shown: its fields are filled and apply is called directly.
        OptionsDialog dialog(*w, w.get());
        dialog.zoom_width_edit()->setText("0");
        dialog.zoom_height_edit()->setText("");
        dialog.apply();
        QApplication::processEvents();
        QVERIFY(w->isVisible());
        QVERIFY(w->picture_size().width() > 0 && w->picture_size().height() > 0);
        // The two bad entries end differently: "0" is raised to the minimum of 1, while the empty
        // field leaves the height at 200. The field then shows the value really in force, "1".
        QCOMPARE(desktop_system(*w).settings.zoom_width_pct, 1);
        QCOMPARE(desktop_system(*w).settings.zoom_height_pct, 200);
        QCOMPARE(dialog.zoom_width_edit()->text(), QString("1"));
        QVERIFY(w->menuBar()->isVisible());
    }

    // However the machine is restored (here by the facade, as the debugger
    // or a script would), the texts follow the restored language as the
    // window takes the machine_configured event: no word of the emulator
    // is read behind its back.
    void theTextsFollowTheLanguageOfAnyRestore() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->path()));
        const std::string snapshot = folder_->file("english.mrx").toStdString();
        // Only the setting is changed, not the shown texts, so that the snapshot is saved with
        // English in it.
        desktop_system(*w).settings.language = Language::english;
        QVERIFY(w->emulator().snapshot_save(snapshot));
        // Back to French before the restore, so that English can only come from the snapshot.
        desktop_system(*w).settings.language = Language::french;
        w->apply_language();
        QCOMPARE(ui_text_language(), UI_LANGUAGE_FRENCH);

        QVERIFY(w->emulator().snapshot_restore(snapshot));
        QCOMPARE(ui_text_language(), UI_LANGUAGE_FRENCH); // not before the event
        w->events_process();
        QCOMPARE(ui_text_language(), UI_LANGUAGE_ENGLISH);
        QCOMPARE(w->menu(0)->title(), QString("&File"));
        // A message built after the event must use the new language too, so it is compared with
        // the text asked for explicitly in English.
        QCOMPARE(QString::fromStdString(warning_line(Warning::tape_none, {})),
                 QString::fromUtf8(ui_text(ui_text_for(Warning::tape_none), UI_LANGUAGE_ENGLISH)));
    }

    void aRestoreInTheOtherLanguageRelabelsEverything() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->path()));
        desktop_system(*w).settings.language = Language::english;
        w->apply_language();
        // The quick snapshot is taken while English is set; the switch to French afterwards gives
        // the restore something to change.
        QCOMPARE(w->emulator().snapshot_quick_save().status, FileStatus::saved);
        desktop_system(*w).settings.language = Language::french;
        w->apply_language();
        QCOMPARE(w->menu(0)->title(), QString("&Fichier"));

        // Unlike the facade restore in the test above, this goes through the host command, and the
        // labels must be right when it returns, with no events_process by the test.
        host_snapshot_quick_restore(*w);
        QCOMPARE(desktop_system(*w).settings.language, Language::english);
        QCOMPARE(w->menu(0)->title(), QString("&File"));
        QCOMPARE(w->actions().open->text(), QString("&Open..."));
        QVERIFY(w->windowTitle().contains("emulator"));
        QStringList buttons;
        DialogWatcher files([&](QWidget* dialog) {
            if (qobject_cast<QFileDialog*>(dialog) == nullptr)
                return;
            // The delay lets the file dialog finish showing before its buttons are read; it is
            // then rejected so that choose_file, which waits for it, can return.
            QTimer::singleShot(50, dialog, [&, dialog] {
                buttons = button_texts(dialog);
                static_cast<QDialog*>(dialog)->reject();
            });
        });
        w->choose_file(FileKind::k7, {});
        QVERIFY2(buttons.contains("Open") && buttons.contains("Cancel"),
                 qPrintable(buttons.join('|')));
    }

    void theStopEjectKeyEjects() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->path()));
        QVERIFY(w->emulator().tape_load(folder_->file("t.k7").toStdString()));
        // The tape was loaded through the facade, so the window has to take the event before its
        // own controls know of it.
        w->events_process();
        tape_window_show(*w);
        auto* tape = qobject_cast<TapeWindow*>(w->tape_window.data());
        QVERIFY(tape != nullptr);
        QPushButton* eject = tape->eject_button();
        QVERIFY(eject != nullptr && eject->isVisible());
        // click runs the button's handler before it returns, so the tape must be out and the menu
        // item disabled with no event processing in between.
        eject->click();
        QVERIFY(!w->emulator().media_mounted(Media::tape));
        QVERIFY(!w->actions().tape_unload->isEnabled());
    }

    void savingUsesASaveDialogAndOpeningAnOpenOne() {
        auto w = start(with_firmware(folder_->path()));
        struct Seen {
            // -1 is neither the open nor the save mode, so a command that showed no dialog could
            // not pass the first check.
            int mode = -1;
            QString suffix;
            QStringList small;
        } seen;
        DialogWatcher watcher([&](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
                return;
            }
            auto* fd = qobject_cast<QFileDialog*>(dialog);
            if (fd == nullptr)
                return;
            // Everything is read here, while the dialog exists; the commands below return only
            // after it has been rejected.
            seen.mode = int(fd->acceptMode());
            seen.suffix = fd->defaultSuffix();
            // Wide enough for long file names, tall enough for a folder.
            const QFontMetrics m(fd->font());
            // Sizes are measured in the dialog's own font, 100 average characters by 26 lines, so
            // the limit follows the font of the system. Dialogs that are too small are gathered
            // and reported together at the end.
            if (fd->width() < m.averageCharWidth() * 100 || fd->height() < m.lineSpacing() * 26)
                seen.small << QStringLiteral("%1x%2").arg(fd->width()).arg(fd->height());
            QTimer::singleShot(0, fd, &QDialog::reject);
        });
        host_snapshot_menu_save(*w);
        QCOMPARE(seen.mode, int(QFileDialog::AcceptSave));
        host_screenshot_menu(*w);
        QCOMPARE(seen.mode, int(QFileDialog::AcceptSave));
        QCOMPARE(seen.suffix, QString("png"));
        host_snapshot_menu_restore(*w);
        QCOMPARE(seen.mode, int(QFileDialog::AcceptOpen));
        host_tape_load(*w);
        QCOMPARE(seen.mode, int(QFileDialog::AcceptOpen));
        host_file_open_dialog(*w);
        QCOMPARE(seen.mode, int(QFileDialog::AcceptOpen));
        QVERIFY2(seen.small.isEmpty(), qPrintable(seen.small.join(' ')));
    }

    void qtDialogsSpeakTheInterfaceLanguage() {
        // This window is never started: changing the language must work without startup, firmware
        // or a running machine.
        MainWindow w;
        FrontendSystem& sys = desktop_system(w);
        struct Case {
            int language;
            // French comes twice, before and after English, to show that Qt's own texts also
            // change back and not only away from the first language.
            QString open, cancel, yes;
        } cases[] = {{0, "Ouvrir", "Annuler", "Oui"},
                     {1, "Open", "Cancel", "Yes"},
                     {0, "Ouvrir", "Annuler", "Oui"}};
        for (const Case& c : cases) {
            sys.settings.language = Language(c.language);
            w.apply_language();
            QStringList file_buttons, box_buttons;
            DialogWatcher watcher([&](QWidget* dialog) {
                QTimer::singleShot(50, dialog, [&, dialog] {
                    // The same watcher serves both dialogs opened in each round, and the class
                    // decides which list gets the button texts.
                    if (qobject_cast<QFileDialog*>(dialog) != nullptr)
                        file_buttons = button_texts(dialog);
                    else
                        box_buttons = button_texts(dialog);
                    static_cast<QDialog*>(dialog)->reject();
                });
            });
            // The dialog is rejected by the timer, so choose_file must report that no file was
            // chosen.
            QVERIFY(!w.choose_file(FileKind::k7, {}));
            // The box has Qt's standard buttons, whose texts come from Qt's translations and not
            // from the program's.
            QMessageBox::question(nullptr, "?", "?");
            QVERIFY2(file_buttons.contains(c.open), qPrintable(file_buttons.join('|')));
            QVERIFY2(file_buttons.contains(c.cancel), qPrintable(file_buttons.join('|')));
            QVERIFY2(box_buttons.contains(c.yes), qPrintable(box_buttons.join('|')));
        }
    }

    void aNarrowHelpWindowWrapsItsLines() {
        MainWindow w;
        desktop_system(w).settings.language = Language::english;
        w.apply_language();
        help_window_show(w);
        auto* help = qobject_cast<HelpWindow*>(w.help_window.data());
        QVERIFY(help != nullptr);
        help->resize(300, 400);
        // The resize only takes effect on the list's layout once the events are handled, and the
        // row heights below depend on it.
        QApplication::processEvents();
        QListWidget* list = help->list();
        QListWidgetItem* longest = nullptr;
        // Looks for the longest line that can wrap at spaces. simplified shrinks runs of spaces to
        // one, so a line padded into columns does not pass for a long sentence: it takes more than
        // eight single spaces, that is ten words or more.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().simplified().count(' ') > 8 &&
                (longest == nullptr || list->item(i)->text().size() > longest->text().size()))
                longest = list->item(i);
        QVERIFY(longest != nullptr && longest->text().size() > 80);
        const QRect r = list->visualItemRect(longest);
        // Two text lines high at least means that the line was wrapped; its width within the view
        // and the hidden scroll bar mean that it was not cut.
        QVERIFY2(r.height() >= 2 * list->fontMetrics().height(), qPrintable(longest->text()));
        QVERIFY(r.width() <= list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->isVisible(), false);
        help->close();
    }

    void theHelpNamesEveryMenuItemInItsLanguage() {
        DialogWatcher watcher(close_boxes);
        auto w = start(with_firmware(folder_->file("roms")));
        for (int language : {UI_LANGUAGE_FRENCH, UI_LANGUAGE_ENGLISH}) {
            desktop_system(*w).settings.language = Language(language);
            w->apply_language();
            // The help is loaded for the same language as the menus, so every item is searched in
            // the words the user sees.
            const QString help = help_load(language, nullptr).join('\n');
            QVERIFY(!help.isEmpty());
            for (int m = 0; m < 4; ++m) {
                for (QAction* a : w->menu(m)->actions()) {
                    if (a->isSeparator())
                        continue;
                    QString item = a->text().remove('&');
                    // Only the part before the bracket has to be in the help. Without a bracket
                    // indexOf gives -1, and left(-1) returns the whole text, so plain items are
                    // searched complete.
                    item = item.left(item.indexOf(" (")); // "Natural keyboard (type by...)"
                    QVERIFY2(help.contains(item), qPrintable(item));
                }
            }
            for (const char* key :
                 {"Ctrl+O", language == UI_LANGUAGE_ENGLISH ? "Alt+Return" : "Alt+Entrée"})
                QVERIFY2(help.contains(QString::fromUtf8(key)), key);
            // Quick screenshots are PNG by default, not kept in the start-up folder.
            QVERIFY(!help.contains("quibel01.bmp"));
        }
    }

    void firmwareWindowListsEveryImageAndAddsDroppedOnes() {
        REQUIRE_FIRMWARE(firmware);
        Emulator emu;
        MachineConfig config = emu.config();
        config.language = Language::english;
        // The configuration is a copy, so the language only reaches the emulator, and the window
        // built next, through configure.
        emu.configure(config);
        const std::filesystem::path roms = (folder_->path() + "/roms").toStdString();
        // The folder searched for images and the one new images go to are the same here, so an
        // added image is found at once.
        FirmwareWindow window(nullptr, emu, {roms}, roms);
        int added_calls = 0;
        // Counts calls, not images: adding two good files in one go must call this once.
        window.on_added([&] { ++added_calls; });
        QTableWidget* table = window.table();
        QCOMPARE(table->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(table->item(row, 2)->text(), QString("missing"));
        // With the default options BASIC 1.1, in row 1, is needed and BASIC 1.0, in row 0, is not.
        QCOMPARE(table->item(1, 1)->text(), QString("yes"));
        QCOMPARE(table->item(0, 1)->text(), QString("no"));

        QFile junk(folder_->file("junk.bin"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // A hundred bytes of one letter match no image; the file must be refused without stopping
        // the two good ones given with it.
        junk.write(QByteArray(100, 'x'));
        junk.close();
        QCOMPARE(window.add_files({firmware + "/basic11.rom", firmware + "/ef9345-charset.rom",
                                   folder_->file("junk.bin")}),
                 2);
        QCOMPARE(added_calls, 1);
        QCOMPARE(table->item(1, 2)->text(), QString("found"));
        QVERIFY(table->item(1, 4)->text().startsWith("58eccce33cc21fc17bc83921018f531b8001eda3"));
        QCOMPARE(table->item(2, 2)->text(), QString("found"));
        QVERIFY(QFile::exists(folder_->file("roms/basic11.rom")));
        QVERIFY(QFile::exists(folder_->file("roms/ef9345-charset.rom")));
        // Every column whole in the window, the SHA-1 and the name included.
        window.fit_to_contents();
        window.show();
        QApplication::processEvents();
        // The cast is needed because QTableWidget inherits sizeHintForColumn as a protected
        // member, while it is public in QAbstractItemView.
        for (int col = 0; col < table->columnCount(); ++col)
            QVERIFY2(table->columnWidth(col) >=
                         static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(col),
                     qPrintable(QString::number(col)));
        // A maximum of 0 means that the table has nothing to scroll in that direction.
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
        window.hide();
        QVERIFY2(window.result_label()->text().contains("junk.bin: refused"),
                 qPrintable(window.result_label()->text()));

        // An unknown 16 KB image over the known BASIC 1.1: asked, naming
        // both files and what they hold; "keep" leaves the dump in place.
        QFile unknown(folder_->file("rom.bin"));
        QVERIFY(unknown.open(QIODevice::WriteOnly));
        // 16384 bytes is the size of a 16 KB image, so the file is accepted as a possible BASIC by
        // its size, though its content is unknown.
        unknown.write(QByteArray(16384, 'u'));
        unknown.close();
        QStringList asked;
        bool answer = false;
        // This stands in for the question to the user: true replaces the image, false keeps it.
        // Each call notes the names and the state it was given, and answer is held by reference so
        // that it can change between the two attempts.
        window.replace_question = [&](const FirmwareAddResult& r, const QString& name) {
            asked << name + " " + QString::fromStdString(r.existing.string()) +
                         (r.existing_state == FirmwareState::found ? " found" : " other");
            return answer;
        };
        // The reference dump is read from the firmware folder, not from the copy, so that it stays
        // the same whatever happens to the copy.
        const QByteArray dump = [&] {
            QFile f(firmware + "/basic11.rom");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        auto content = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // A refusal counts as nothing added: the result is 0 and the on_added callback is not
        // called, as added_calls staying at 1 shows.
        QCOMPARE(window.add_files({folder_->file("rom.bin")}), 0);
        QCOMPARE(asked, QStringList{"rom.bin " + folder_->file("roms/basic11.rom") + " found"});
        QCOMPARE(content(folder_->file("roms/basic11.rom")), dump);
        QCOMPARE(added_calls, 1);
        QCOMPARE(table->item(1, 2)->text(), QString("found"));
        // "Replace": the new image in place, the dump kept beside it.
        answer = true;
        QCOMPARE(window.add_files({folder_->file("rom.bin")}), 1);
        QCOMPARE(content(folder_->file("roms/basic11.rom")), QByteArray(16384, 'u'));
        // The replaced dump is not lost, and the result text has to tell the user where it went.
        QCOMPARE(content(folder_->file("roms/basic11.rom.old")), dump);
        QVERIFY2(window.result_label()->text().contains(folder_->file("roms/basic11.rom.old")),
                 qPrintable(window.result_label()->text()));
        QCOMPARE(added_calls, 2);
    }

    void digitLegendsAreWhatBasicTypesWithShift() {
        REQUIRE_FIRMWARE(firmware);
        const std::filesystem::path dir = firmware.toStdString();
        // Each of the ten keys gets a new machine, so no key held or character typed in one round
        // can affect the next.
        for (int key = 1; key <= 10; ++key) {
            auto sys = std::make_unique<FrontendSystem>();
            firmware_load(sys->core, std::span<const std::filesystem::path>(&dir, 1));
            machine_set_ram_bounds(sys->core);
            hard_reset(sys->core);
            // 60000 steps of 200 let the ROM start up and wait for a key before one is sent.
            for (int i = 0; i < 3 * 20000; ++i)
                scheduler_run(sys->core, 200);
            // The Shift is sent before the digit, and no further event follows for either, so both
            // stay as they are while the ROM reads the keyboard.
            key_event(sys->core, KEY_MAJ_GAUCHE, false);
            key_event(sys->core, key, false);
            int code = -1;
            // The scheduler goes on by 1 at a time so that the moment when the program counter is
            // at ROM_KEY_RETURN is not jumped over. The code is then in A; 0 there means no key
            // yet. The loop is bounded, and code stays at -1 if no key ever comes.
            for (int i = 0; i < 1000000 && code < 0; ++i) {
                if (sys->core.cpu.pc == ROM_KEY_RETURN && sys->core.cpu.a != 0)
                    code = sys->core.cpu.a;
                scheduler_run(sys->core, 1);
            }
            // The machine has its own code for the pound sign, so it is translated; other codes
            // are used as characters as they are.
            const QString typed =
                code == VG_CODE_POUND ? QString::fromUtf8("£") : QString(QChar(code));
            QCOMPARE(key_cap_legend(key).shifted, typed);
        }
        // Two legends are also checked against fixed characters, with no machine involved.
        QCOMPARE(key_cap_legend(1).shifted, QString("#"));
        QCOMPARE(key_cap_legend(4).shifted, QString::fromUtf8("£"));
    }
};

// Makes the QApplication that widgets need and runs the private slots as tests. The moc output is
// included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
