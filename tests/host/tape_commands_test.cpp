// The desktop program's tape conversions behind their dialogs: a WAV
// recording opened and saved as K7, the tape exported as WAV, a listing
// imported as a K7 recording (and refused with its line and column) and
// exported back as text, outputs that would destroy an input (the WAV a
// tape was decoded from, the listing, the mounted tape) refused, and the
// menu and tape unit entries in both languages.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>

#include "desktop_system.h"
#include "frontend/basic_listing.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "host/main_window.h"
#include "host/open_file.h"
#include "host/tape_commands.h"
#include "host/tape_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "machine/system.h"
#include "qt_test_env.h"

using namespace quibel;

namespace {

using Bytes = std::vector<uint8_t>;

// The reader's result is dropped, so a failed read shows up in the callers, which compare the
// returned bytes with an image they expect.
Bytes read_bytes(const QString& path) {
    std::vector<uint8_t> b;
    tape_file_read(path.toStdString(), b);
    return b;
}

// Run before a step whose own warning is to be checked: a box left over from an earlier refusal
// would otherwise satisfy the next check. Hidden boxes are passed over, and the pending events are
// handled before returning so that the closing has taken effect.
void close_warnings() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            box->close();
    QApplication::processEvents();
}

// Gives the text of the first visible box found, in whatever order Qt lists the top-level widgets.
// With two boxes open the answer is a matter of chance, hence the calls to close_warnings between
// steps. No box gives an empty string.
QString warning_text() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box->text();
    return {};
}

} // namespace

// QtTest runs init and cleanup around each test slot, so no tape, setting or file passes from one
// test to the next.
class TapeCommandsTest : public QObject {
    Q_OBJECT

  private:
    // Declared before main_, so that the window is also destroyed first when members go in reverse
    // order.
    std::unique_ptr<qt_test::WorkFolder> folder_;
    std::unique_ptr<MainWindow> main_;
    // Looked up from main_ at each call; a reference kept across cleanup would dangle.
    FrontendSystem& sys() { return desktop_system(*main_); }

  private slots:
    void init() {
        folder_ = std::make_unique<qt_test::WorkFolder>();
        main_ = std::make_unique<MainWindow>();
        // Warnings and labels are compared with English text below, so the language is fixed here.
        // Setting the field relabels nothing by itself; apply_language does that.
        sys().settings.language = Language::english;
        main_->apply_language();
    }
    void cleanup() {
        main_.reset();
        folder_.reset();
    }

    void menu_and_tape_unit_entries_in_both_languages() {
        // The same number is cast to Language and handed to ui_text, so this relies on the enum's
        // values matching the index of the text table.
        for (int language : {0, 1}) {
            sys().settings.language = Language(language);
            main_->apply_language();
            for (UiText text : {UiText::menu_tape_save_k7, UiText::menu_program_export_text,
                                UiText::menu_text_import_tape}) {
                // The search covers the window's whole object tree, so an entry inside a submenu
                // is found too. The text must match in full, and the missing entry's own text is
                // the failure message.
                bool found = false;
                for (QAction* a : main_->findChildren<QAction*>())
                    found = found || a->text() == QString::fromUtf8(ui_text(text, language));
                QVERIFY2(found, ui_text(text, language));
            }
        }
        // The extension is in capitals on purpose: the kind of a file must not depend on letter
        // case.
        QCOMPARE(open_kind_of("REC.WAV"), OpenKind::tape);
    }

    void wav_opened_read_only_then_saved_as_k7_and_exported() {
        const Bytes tape = tape_make_recording('M', "BIN", 0x7000, Bytes{1, 2, 3});
        Bytes wav;
        // Encoded with default options. The export further down has to give these same bytes
        // again, which holds as long as the host command uses those defaults too.
        QCOMPARE(int(tape_wav_encode(tape, WavExportOptions{}, wav)), int(WavError::none));
        const QString wav_path = folder_->file("rec.wav");
        QCOMPARE(int(tape_file_write(wav_path.toStdString(), wav)), int(WavError::none));
        QVERIFY(host_file_open(*main_, wav_path.toStdString()));
        QVERIFY(sys().core.tape.decoded);
        tape_window_show(*main_);
        auto* w = qobject_cast<TapeWindow*>(main_->tape_window.data());
        QVERIFY(w);
        // A tape decoded from a WAV has no K7 file behind it to write to, so the write box is
        // greyed until the tape is saved as K7, though export is already possible.
        QVERIFY(!w->write_enabled()->isEnabled());
        QVERIFY(w->export_wav_button()->isEnabled());

        // Never over the recording the tape was decoded from.
        QVERIFY(!host_tape_save_k7_to(*main_, wav_path.toStdString()));
        // Comparing the content, and not just the result, shows that the refusal came before the
        // file was opened for writing.
        QCOMPARE(read_bytes(wav_path), wav);
        QVERIFY(sys().core.tape.decoded);
        QVERIFY(main_->warning_showing());
        close_warnings();

        // Saving also makes the new K7 the mounted tape: the decoded mark goes, and the tape
        // window that was already open enables its write box without being reopened.
        QVERIFY(host_tape_save_k7_to(*main_, folder_->file("saved.k7").toStdString()));
        QCOMPARE(read_bytes(folder_->file("saved.k7")), tape);
        QVERIFY(!sys().core.tape.decoded);
        QVERIFY(w->write_enabled()->isEnabled());
        QVERIFY(host_tape_export_wav_to(*main_, folder_->file("again.wav").toStdString()));
        QCOMPARE(read_bytes(folder_->file("again.wav")), wav);
        // Nor is the WAV written over the tape's own file, and the box says why.
        close_warnings();
        QVERIFY(!host_tape_export_wav_to(*main_, folder_->file("saved.k7").toStdString()));
        QCOMPARE(read_bytes(folder_->file("saved.k7")), tape);
        QVERIFY(warning_text().contains("one of the files read"));
        close_warnings();
        // The folders in this path do not exist, so the file cannot be created. The previous box
        // was closed just above, so the warning seen next belongs to this attempt.
        QVERIFY(
            !host_tape_export_wav_to(*main_, folder_->file("no/such/folder.wav").toStdString()));
        QVERIFY(main_->warning_showing());
    }

    // A recording is decoded on a thread of its own behind a progress
    // dialog; Cancel stops it and leaves the tape in the deck as it was.
    void wav_decoding_runs_behind_a_dialog_that_cancels() {
        // This tape goes into the deck first, so that the cancelled open has something to leave in
        // place.
        const Bytes k7 = tape_make_recording('M', "OLD", 0x7000, Bytes{4, 5, 6});
        const QString k7_path = folder_->file("old.k7");
        QCOMPARE(int(tape_file_write(k7_path.toStdString(), k7)), int(WavError::none));
        QVERIFY(host_file_open(*main_, k7_path.toStdString()));
        const Bytes tape = tape_make_recording('M', "LONG", 0x7000, Bytes(6000, 0x3C));
        const QString wav_path = folder_->file("long.wav");
        QCOMPARE(int(tape_wav_export(tape, WavExportOptions{}, wav_path.toStdString())),
                 int(WavError::none));
        bool dialog_seen = false;
        // Armed before the call that blocks: the timer fires from the event loop that
        // host_file_open runs while it waits. If no dialog is up by then, nothing is clicked and
        // dialog_seen stays false, which the test reports. Capturing locals by reference works
        // because they outlive that wait.
        QTimer::singleShot(0, main_.get(), [&] {
            if (auto* d = main_->findChild<QProgressDialog*>()) {
                dialog_seen = true;
                if (auto* button = d->findChild<QPushButton*>())
                    button->click();
            }
        });
        QVERIFY(!host_file_open(*main_, wav_path.toStdString()));
        QVERIFY(dialog_seen);
        QVERIFY(sys().core.tape.loaded);
        QCOMPARE(QString::fromStdString(sys().media.tape_path), k7_path);
        // Not cancelled, it mounts.
        QVERIFY(host_file_open(*main_, wav_path.toStdString()));
        QVERIFY(sys().core.tape.decoded);
        // Only the first `length` bytes of the deck's buffer are the tape, so the comparison stops
        // there instead of taking the whole container.
        QCOMPARE(Bytes(sys().core.tape.data.begin(),
                       sys().core.tape.data.begin() + sys().core.tape.length),
                 tape);
    }

    // A recording's name as the machine stored it: BASIC's accented letters
    // show as letters, and a '/' in it proposes no folder.
    void recording_names_read_as_text() {
        Bytes program;
        QCOMPARE(int(basic_tokenize("10 END\n", program).error), int(BasicError::none));
        // In this name the byte 0x12 is the one shown as é. The escapes end where they should
        // because neither 'T' nor '/' is a hexadecimal digit.
        const Bytes tape =
            tape_make_recording(K7_TYPE_BASIC, "\x12T\x12/A", BASIC_PROGRAM_START, program);
        const QString k7 = folder_->file("names.k7");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tape is loaded from it.
        std::ofstream(k7.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(tape.data()), std::streamsize(tape.size()));
        QVERIFY(main_->emulator().tape_load(k7.toStdString()).ok());
        const std::vector<ProgramSource> sources = host_program_sources(*main_);
        QCOMPARE(sources.size(), size_t(1));
        // The label shown to the user keeps the slash and adds where the program comes from; the
        // name, used to propose a file, has '_' in its place.
        QCOMPARE(sources[0].label, QString::fromUtf8("éTé/A (K7)"));
        QCOMPARE(sources[0].name, std::string("éTé_A"));
    }

    void listing_imported_as_tape_and_exported_back() {
        const std::string listing = "10 PRINT \"HELLO\"\n20 GOTO 10\n";
        const QString bas = folder_->file("hello.bas");
        std::ofstream(bas.toStdString(), std::ios::binary) << listing;
        const std::string k7_path = folder_->file("hello.k7").toStdString();
        QVERIFY(host_text_import_tape_files(*main_, bas.toStdString(), "hello", k7_path));
        // A second import appends.
        QVERIFY(host_text_import_tape_files(*main_, bas.toStdString(), "again", k7_path));
        const Bytes k7 = read_bytes(QString::fromStdString(k7_path));
        const auto recs = tape_recordings(k7);
        // Both imports are in one file, in the order they were made, and the lower-case names
        // given were stored in capitals.
        QCOMPARE(recs.size(), size_t(2));
        QCOMPARE(recs[0].name, std::string("HELLO"));
        QCOMPARE(recs[1].name, std::string("AGAIN"));
        QCOMPARE(int(recs[0].state), int(RecordingState::ok));
        QVERIFY(sys().core.tape.loaded); // mounted for CLOAD
        QCOMPARE(QString::fromStdString(sys().media.tape_path), QString::fromStdString(k7_path));

        const std::vector<ProgramSource> sources = host_program_sources(*main_);
        QCOMPARE(sources.size(), size_t(2)); // memory holds no program
        QCOMPARE(sources[1].label, QString("AGAIN (K7)"));
        const QString out = folder_->file("out.bas");
        QVERIFY(host_program_export_text_to(*main_, sources[0], out.toStdString()));
        const Bytes text = read_bytes(out);
        // The round trip through tokens must give back the same characters, line ends included.
        QCOMPARE(std::string(text.begin(), text.end()), listing);

        // A listing with a mistake is refused, naming where.
        const QString bad = folder_->file("bad.bas");
        std::ofstream(bad.toStdString(), std::ios::binary) << "10 PRINT\nPRINT 2\n";
        close_warnings();
        QVERIFY(!host_text_import_tape_files(*main_, bad.toStdString(), "BAD", k7_path));
        QVERIFY(main_->warning_showing());
        QString where = QString::fromUtf8(ui_text(UiText::listing_error_position));
        where.replace(QStringLiteral("%d"), QStringLiteral("%1"));
        QVERIFY2(
            warning_text().contains(where.arg(2).arg(1) + ' ' +
                                    QString::fromUtf8(ui_text(UiText::listing_no_line_number))),
            qPrintable(warning_text()));
        // The second line of the bad listing has no number, so nothing of it may reach the tape,
        // not even its correct first line: the count stays at the two earlier recordings.
        QCOMPARE(tape_recordings(read_bytes(QString::fromStdString(k7_path))).size(), size_t(2));
        close_warnings();

        // Never appended to the listing itself, nor to a WAV recording.
        const QString wav = folder_->file("rec.wav");
        // The length is given because the text holds zero bytes, at which a plain literal would
        // end: 4 for RIFF, 4 for the size, 8 for "WAVEfmt " make 16.
        std::ofstream(wav.toStdString(), std::ios::binary)
            << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
        // In the first pass the target is also the listing being read; in the second it is a
        // separate file of the wrong kind.
        for (const QString& target : {bas, wav}) {
            const Bytes before = read_bytes(target);
            QVERIFY(
                !host_text_import_tape_files(*main_, bas.toStdString(), "X", target.toStdString()));
            QCOMPARE(read_bytes(target), before);
            QVERIFY(main_->warning_showing());
            close_warnings();
        }
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TapeCommandsTest)
#include "tape_commands_test.moc"
