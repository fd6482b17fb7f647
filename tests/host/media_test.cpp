// The desktop program's tapes through their lifecycle, on Qt's offscreen
// platform: a snapshot restore that first settles the tape in the deck,
// a restored tape whose file cannot take its changes, CSAVE without a
// usable tape, and the tape unit's record key.
#include "desktop_system.h"
#include "frontend/tape_records.h"
#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/open_file.h"
#include "host/status_notice.h"
#include "host/tape_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "machine/system.h"
#include "qt_test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// Adds nothing to SoundDevice. The tests only need an object of that type whose address can go
// into StartupOptions::sound_device.
class SilentDevice : public SoundDevice {};

// The list is returned by value, so callers can close the boxes while they loop over it. The boxes
// themselves still belong to whoever made them.
QList<QMessageBox*> visible_boxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            boxes.append(box);
    return boxes;
}

// Returns null when no such box is showing, which lets a test poll it until the box turns up.
QMessageBox* visible_box(const QString& name) {
    for (QMessageBox* box : visible_boxes())
        if (box->objectName() == name)
            return box;
    return nullptr;
}

// A file that cannot be opened reads as "none", which keeps a missing file distinct from an empty
// one in the comparisons.
QByteArray content(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("none");
}

// A failed QVERIFY returns from this helper only, so the calling test goes on. The file is flushed
// and closed when f goes out of scope, before the caller uses it.
void write_file(const QString& name, const Bytes& bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Advances the machine by emulated time, not by the clock on the wall. The count is cut down to
// whole buffers: at 20000 samples a second and 512 a buffer, 0.05 s is 1.95 buffers, so one is
// run. A time shorter than one buffer runs nothing.
void run_seconds(MainWindow& w, double seconds) {
    for (int i = 0; i < int(seconds * SAMPLE_RATE / BUFFER_SAMPLES); ++i) {
        w.emulator().run(BUFFER_SAMPLES);
        w.events_process();
    }
    QApplication::processEvents();
}

QString screen(const MainWindow& w) {
    return QString::fromStdString(w.emulator().screen_text());
}

// Copies the bytes into the type that content() returns, so that QCOMPARE can set the two side by
// side.
QByteArray bytes_of(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

} // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it, so every
// test gets its own folder and device. The windows are locals of the tests and are gone before
// cleanup removes the folder.
class MediaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkFolder> folder_;
    // Windows get this as a raw pointer, so it has to outlive them. It is replaced only in the
    // next init, when the previous test's window no longer exists.
    std::unique_ptr<SilentDevice> device_;

    // Starts the program on the bare work folder, clears away whatever startup puts on screen, and
    // returns a window whose texts are in English. Tests that need a real ROM set up their own
    // window instead.
    std::unique_ptr<MainWindow> start_window() {
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        // The work folder holds no ROM, so tests that start this way run without
        // QUIBEL_FIRMWARE_DIR.
        options.firmware_folders = {folder_->path().toStdString()};
        options.sound_device = device_.get();
        options.joysticks = false;
        options.timer = false;
        {
            // The inner scope ends this watcher before the window is returned. If it lived on, it
            // would accept the very dialogs a test wants to inspect.
            DialogWatcher close_about([](QWidget* d) {
                // The accept is put off until the event loop runs again. With the dialog as
                // context object, the call is dropped if the dialog is destroyed first.
                if (auto* dialog = qobject_cast<QDialog*>(d))
                    QTimer::singleShot(0, dialog, &QDialog::accept);
            });
            w->startup(options);
            QApplication::processEvents();
        }
        for (QMessageBox* box : visible_boxes())
            box->close();
        QApplication::processEvents();
        // Set after startup, so the text checks see English whatever language the program came up
        // in.
        desktop_system(*w).settings.language = Language::english;
        w->apply_language();
        return w;
    }

  private slots:
    void init() {
        folder_ = std::make_unique<WorkFolder>();
        device_ = std::make_unique<SilentDevice>();
    }
    // Runs after a failed test too, where an early return can leave boxes open.
    void cleanup() {
        for (QMessageBox* box : visible_boxes())
            box->close();
        QApplication::processEvents();
        // Ends the folder here and not by assignment in the next init: make_unique would build the
        // new WorkFolder, which makes itself the current folder, before the old one was destroyed.
        folder_.reset();
    }

    // Restoring a snapshot (menu, F8, File > Open) with a tape whose changes
    // cannot be written back asks Retry / Save as... / Discard / Cancel
    // first, as unloading does; Cancel keeps the tape and restores nothing.
    void aRestoreSettlesTheTapeFirst() {
        enum class Way { menu, quick, open };
        // Nine rounds, each with a new window but all in the same work folder, so each round must
        // remove the files it leaves.
        for (const Way way : {Way::menu, Way::quick, Way::open}) {
            for (const QString answer : {"cancel", "save_as", "discard"}) {
                const QString trace = QString("%1 %2").arg(int(way)).arg(answer);
                auto w = start_window();
                Emulator& emu = w->emulator();
                const QString snap = folder_->file("s.mrx");
                // Both snapshots are taken before a tape goes in, so restoring either one must
                // leave the deck empty. The check on info.loaded below rests on this.
                QVERIFY(emu.snapshot_save(snap.toStdString()));
                QVERIFY(emu.snapshot_quick_save().status == FileStatus::saved);
                const QString tape = folder_->file("t.k7");
                const QString other = folder_->file("saved.k7");
                // No t.k7 exists at this point, and the QFile::remove below must succeed, so the
                // load is expected to create the file.
                QVERIFY(emu.tape_load(tape.toStdString()));
                TapeDeck& t = desktop_system(*w).core.tape;
                // The change is made straight in the deck: a tape of the single byte 0x42, which
                // is what "save_as" must later write to the other file.
                t.data[0] = 0x42;
                t.length = 1;
                t.modified = true;
                QVERIFY(QFile::remove(tape));
                QVERIFY(QDir().mkdir(tape)); // a folder now stands there
                int boxes = 0;
                // The handlers run after this lambda has returned, so they capture the box and the
                // answer by value.
                DialogWatcher answer_it([&](QWidget* d) {
                    auto* box = qobject_cast<QMessageBox*>(d);
                    if (box == nullptr)
                        return;
                    // Boxes other than the one under test are answered Ok so that the restore can
                    // go on, and they are not counted.
                    if (box->objectName() != "write_back_box") {
                        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
                        return;
                    }
                    ++boxes;
                    QTimer::singleShot(0, box, [box, answer] {
                        // Cancel is found as a standard button. The other answers double as the
                        // object names of their buttons, so the strings in the loop must match
                        // those names.
                        if (answer == "cancel")
                            box->button(QMessageBox::Cancel)->click();
                        else
                            box->findChild<QPushButton*>(answer)->click();
                    });
                });
                // Stands in for the file dialog: a K7 request gets the "save as" target, and any
                // other kind gets the snapshot to restore.
                w->file_chooser = [&](FileKind kind, const std::string&) {
                    return std::optional<std::string>(
                        (kind == FileKind::k7 ? other : snap).toStdString());
                };
                if (way == Way::menu)
                    w->actions().snapshot_restore->trigger();
                else if (way == Way::quick)
                    w->actions().quick_restore->trigger();
                else
                    host_file_open(*w, snap.toStdString());
                QApplication::processEvents();
                QVERIFY2(boxes == 1, qPrintable(trace));
                const TapeInfo info = emu.tape();
                if (answer == "cancel") {
                    QVERIFY2(info.loaded && info.modified, qPrintable(trace));
                    QCOMPARE(desktop_system(*w).core.tape.data[0], 0x42);
                } else {
                    QVERIFY2(!info.loaded, qPrintable(trace)); // the snapshot's empty deck
                }
                // Cancel and discard must not create the other file, so content() has to report
                // "none" for them.
                QCOMPARE(content(other), answer == "save_as" ? QByteArray("\x42") : "none");
                for (QMessageBox* box : visible_boxes())
                    box->close();
                // Clears the way for the next round: the load needs the tape's path free, and the
                // file written by "save_as" would otherwise make the "discard" round that follows
                // it fail.
                QDir().rmdir(tape);
                QFile::remove(other);
                // After "cancel" the deck still holds the modified tape, so its changes are
                // dropped before the window is destroyed.
                emu.media_discard(Media::tape);
            }
        }
    }

    // A snapshot whose modified tape names a file that is not a K7 (here a
    // text file of notes): restored read only, the file untouched, and a
    // box offers to save the changes elsewhere.
    void aRestoredTapeThatItsFileCannotTakeOffersSaveAs() {
        // These bytes serve twice: as the tape put in the deck, and as what the "save as" file
        // must hold at the end.
        const Bytes tape = tape_make_recording(K7_TYPE_BASIC, "PROG", 0x49FC, Bytes(30, 0x11));
        const QString target = folder_->file("notes.txt");
        const QString snap = folder_->file("s.mrx");
        const QString kept = folder_->file("kept.k7");
        {
            // A first run of the program makes the snapshot and ends with this scope, so the
            // restore below happens in a new window that knows the tape only from the snapshot.
            auto w = start_window();
            write_file(target, tape);
            QVERIFY(w->emulator().tape_load(target.toStdString()));
            // Only the flag is set and the data stays as loaded, so the expected content of the
            // saved file is still exactly `tape`.
            desktop_system(*w).core.tape.modified = true;
            QVERIFY(w->emulator().snapshot_save(snap.toStdString()));
            w->emulator().media_discard(Media::tape);
            QVERIFY(w->emulator().tape_unload()); // not the settings' tape next time
        }
        const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
        // The path recorded in the snapshot now leads to plain text.
        write_file(target, notes);
        auto w = start_window();
        w->file_chooser = [&](FileKind kind, const std::string&) {
            return std::optional<std::string>((kind == FileKind::k7 ? kept : snap).toStdString());
        };
        // Answers only boxes without an object name. "tape_kept_box" has one, so it stays open for
        // the checks below.
        DialogWatcher confirm([](QWidget* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box != nullptr && box->objectName().isEmpty())
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        });
        w->actions().snapshot_restore->trigger();
        QMessageBox* box = nullptr;
        // Polls while events are processed, and the assignment inside the condition keeps the box
        // that was found.
        QTRY_VERIFY((box = visible_box("tape_kept_box")) != nullptr);
        QVERIFY2(box->text().contains(target) && box->text().contains("not a K7"),
                 qPrintable(box->text()));
        const TapeInfo info = w->emulator().tape();
        QVERIFY(info.loaded && info.modified && info.write_protected);
        // Asking for write access must have no effect here, or the notes could be overwritten by a
        // later write back.
        w->emulator().tape_write_enable(true);
        QVERIFY(w->emulator().tape().write_protected);
        box->findChild<QPushButton*>("save_as")->click();
        QApplication::processEvents();
        QCOMPARE(content(kept), bytes_of(tape));
        QCOMPARE(content(target), bytes_of(notes));
        QVERIFY(!w->emulator().tape().modified);
        // After the save the deck belongs to the new file, no longer to the notes.
        QCOMPARE(w->emulator().media_path(Media::tape).string(), kept.toStdString());
    }

    // CSAVE with no tape, then on a protected one: the status bar says what
    // happened and its button does what fixes it; no box, the machine's
    // screen untouched, and the new tape made from the notice records.
    void aCsaveWithNoUsableTapeSaysWhatToDo() {
        QString firmware;
        // The macro can return from the test, so it stands before any window is created.
        QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", firmware);
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {firmware.toStdString()};
        options.sound_device = device_.get();
        options.joysticks = false;
        options.timer = false;
        // This watcher lives for the whole test and leaves message boxes alone. Accepting them
        // would hide a box that the visible_boxes() checks are meant to catch.
        DialogWatcher close_about([](QWidget* d) {
            if (qobject_cast<QMessageBox*>(d) == nullptr)
                if (auto* dialog = qobject_cast<QDialog*>(d))
                    QTimer::singleShot(0, dialog, &QDialog::accept);
        });
        w->startup(options);
        desktop_system(*w).settings.language = Language::english;
        w->apply_language();
        Emulator& emu = w->emulator();
        // Gives the ROM time to start before anything is typed.
        run_seconds(*w, 3);
        const QString tape = folder_->file("new.k7");
        w->file_chooser = [&](FileKind, const std::string&) {
            return std::optional<std::string>(tape.toStdString());
        };
        StatusNotice& notice = w->action_notice();
        QVERIFY(notice.isHidden());

        QVERIFY(emu.type_text("10 PRINT 1\rCSAVE\"P\"\r"));
        run_seconds(*w, 4);
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.text()->text(), QString("CSAVE not recorded: there is no tape in the deck. "
                                                "Create one, then CSAVE again."));
        QCOMPARE(notice.action()->text(), QString("Create tape..."));
        QVERIFY(!w->status_part(0)->isVisible()); // the notice stands in their place
        QVERIFY(visible_boxes().isEmpty());
        QVERIFY2(screen(*w).contains("CSAVE\"P\"\n") && screen(*w).contains("Ok"),
                 qPrintable(screen(*w)));
        notice.action()->click();
        QVERIFY(notice.isHidden());
        QVERIFY(w->status_part(0)->isVisible());
        QCOMPARE(emu.media_path(Media::tape).string(), tape.toStdString());
        QVERIFY2(!emu.tape().write_protected, "a new tape is made to record on");
        // Opened before the next CSAVE and never refreshed by hand, so the list count checked
        // below shows that the window follows the recording by itself.
        tape_window_show(*w);
        auto* window = qobject_cast<TapeWindow*>(w->tape_window.data());
        // The program line typed earlier is still in the machine, so only the command is repeated.
        QVERIFY(emu.type_text("CSAVE\"P\"\r"));
        run_seconds(*w, 4);
        QVERIFY(notice.isHidden());
        QCOMPARE(emu.tape_list().size(), size_t(1));
        // On disk and listed as soon as the ROM has written it.
        QFile k7(tape);
        QVERIFY(k7.open(QIODevice::ReadOnly));
        const QByteArray on_disk = k7.readAll();
        QCOMPARE(tape_recordings(Bytes(on_disk.begin(), on_disk.end())).size(), size_t(1));
        QVERIFY(!emu.tape().modified);
        QCOMPARE(window->recordings()->count(), 1);
        window->close();

        emu.tape_write_enable(false);
        QVERIFY(emu.type_text("CSAVE\"Q\"\r"));
        run_seconds(*w, 4);
        QVERIFY(!notice.isHidden());
        QCOMPARE(notice.text()->text(), QString("CSAVE not recorded: the tape is write-protected. "
                                                "Allow writing, then CSAVE again."));
        QVERIFY(visible_boxes().isEmpty());
        // Still the one recording from before: the refused CSAVE added nothing. The button below
        // only lifts the protection, and does not record by itself.
        QCOMPARE(emu.tape_list().size(), size_t(1));
        notice.action()->click();
        QVERIFY(!emu.tape().write_protected);
        QVERIFY(w->status_part(1)->text().contains("(W)"));
        QVERIFY(emu.tape_unload());
    }

    // While a longer program is CSAVEd, the tape window's counter and the
    // status bar move with the tape, before the recording is complete.
    void theCounterMovesWhileWriting() {
        QString firmware;
        QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", firmware);
        auto w = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {firmware.toStdString()};
        options.sound_device = device_.get();
        options.joysticks = false;
        options.timer = false;
        // No box is checked for in this test, so every dialog may be accepted, message boxes
        // included.
        DialogWatcher close_about([](QWidget* d) {
            if (auto* dialog = qobject_cast<QDialog*>(d))
                QTimer::singleShot(0, dialog, &QDialog::accept);
        });
        w->startup(options);
        Emulator& emu = w->emulator();
        run_seconds(*w, 3);
        QVERIFY(emu.tape_load(folder_->file("long.k7").toStdString()));
        // Twelve lines of 108 or 109 characters, 1299 in all, make the recording long enough to be
        // watched in progress. The 20 seconds below are for typing them in.
        std::string program;
        for (int line = 1; line <= 12; ++line)
            program += std::to_string(line * 10) + " REM " + std::string(100, 'A') + "\r";
        QVERIFY(emu.type_text(program));
        run_seconds(*w, 20);
        tape_window_show(*w);
        auto* window = qobject_cast<TapeWindow*>(w->tape_window.data());
        QVERIFY(emu.type_text("CSAVE\"LONG\"\r"));
        QStringList counters, status;
        // Stops at three different counter readings, when the recording is complete, or after 400
        // slices, so a counter that stands still cannot hang the test.
        for (int i = 0; i < 400 && counters.size() < 3; ++i) {
            run_seconds(*w, 0.05);
            QTest::qWait(1); // the window's counter follows on its own timer
            // Only changes are noted, so two entries mean that the counter moved at least once.
            // The status list works the same way.
            if (counters.isEmpty() || counters.back() != window->counter()->text())
                counters << window->counter()->text();
            // Only the first four characters are compared, so a change further along in that text
            // does not pass for movement.
            const QString part = w->status_part(1)->text().left(4);
            if (status.isEmpty() || status.back() != part)
                status << part;
            // Before the CSAVE starts the tape is unmodified as well, so the list must also hold
            // the recording.
            if (emu.tape_list().size() == 1 && !emu.tape().modified)
                break; // written back: the recording is complete
        }
        QVERIFY2(counters.size() >= 2, qPrintable(counters.join(' ')));
        QVERIFY2(status.size() >= 2, qPrintable(status.join(' ')));
    }

    // The record key is one button the size of the key that shows and sets
    // whether writing is allowed; no separate check box stands beside it.
    void theRecordKeyDoesWhatItShows() {
        auto w = start_window();
        Emulator& emu = w->emulator();
        tape_window_show(*w);
        auto* window = qobject_cast<TapeWindow*>(w->tape_window.data());
        QVERIFY(window != nullptr);
        QPushButton* rec = window->write_enabled();
        QCOMPARE(rec->text(), QString("REC"));
        QVERIFY(rec->isCheckable());
        QVERIFY(!rec->isEnabled()); // no tape
        QVERIFY(rec->width() >= 50 && rec->height() >= 40);
        QCOMPARE(window->findChildren<QCheckBox*>().size(), qsizetype(1)); // "Actual speed"
        // An existing file comes up write-protected, with the key not pressed, unlike the newly
        // created tape in the CSAVE test.
        write_file(folder_->file("t.k7"),
                   tape_make_recording(K7_TYPE_BASIC, "A", 0x49FC, Bytes{1}));
        QVERIFY(emu.tape_load(folder_->file("t.k7").toStdString()));
        // Refreshed directly, so the checks do not wait for the window's own timer.
        tape_window_refresh(*w);
        QVERIFY(rec->isEnabled() && !rec->isChecked());
        // A simulated mouse click, unlike a call to a setter, has no effect on a disabled button,
        // so it tests the key as a user meets it.
        QTest::mouseClick(rec, Qt::LeftButton);
        QVERIFY(rec->isChecked());
        QVERIFY(!emu.tape().write_protected);
        QVERIFY(w->status_part(1)->text().contains("(W)"));
        QTest::mouseClick(rec, Qt::LeftButton);
        QVERIFY(!rec->isChecked());
        QVERIFY(emu.tape().write_protected);
        window->close();
    }
};

// Supplies main() with a QApplication. The .moc file has to be included here because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(MediaTest)
#include "media_test.moc"
