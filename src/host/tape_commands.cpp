/*
 * Runs the tape and program conversions in two layers. The functions that only take the main
 * window ask for files in dialogs and stop when a dialog is cancelled; those that also take a path
 * do the work through the emulator, show a warning box on failure and return whether it succeeded.
 * Importing a WAV is the exception, as it hands the chosen file to host_file_open. A change to the
 * tape is followed by finish, which brings the menus, the status bar and the tape window up to
 * date. Nothing is kept here between calls: the state lives in the emulator.
 */
#include "host/tape_commands.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/emulator.h"
#include "frontend/output_check.h"
#include "host/file_dialog.h"
#include "host/main_window.h"
#include "host/open_file.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

namespace {

QString text_of(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

// A menu text without its "..." and accelerator, as a dialog caption.
QString caption_of(UiText entry) {
    QString t = text_of(entry).remove('&');
    if (t.endsWith(QStringLiteral("...")))
        t.chop(3);
    return t;
}

// Qt splits a filter list at ";;", so the dialog offers the wanted kind first and all files
// second.
QString filters(UiText kind) {
    return text_of(kind) + QStringLiteral(";;") + text_of(UiText::filter_all_files);
}

// Why a listing is not a BASIC program.
UiText listing_error_text(BasicError error) {
    // Errors without a case of their own share the default text about a missing line number, so a
    // new BasicError value needs a case here to get its own message.
    switch (error) {
    case BasicError::line_number_out_of_range:
        return UiText::listing_line_number_out_of_range;
    case BasicError::line_too_long:
        return UiText::listing_line_too_long;
    case BasicError::no_vg5000_form:
        return UiText::listing_character_not_typable;
    case BasicError::bad_escape:
        return UiText::listing_bad_escape;
    case BasicError::program_too_large:
        return UiText::listing_program_too_large;
    default:
        return UiText::listing_no_line_number;
    }
}

// The folder of the tape (or the start-up folder) with `name` in it.
QString proposed(MainWindow& main, const std::string& name) {
    const Emulator& emu = main.emulator();
    // The parent path is empty with no tape path and also for a bare file name such as "demo.k7";
    // both fall back to the start-up folder. An empty `name` leaves the folder with a trailing
    // separator, so an open dialog starts inside it with no file proposed.
    std::filesystem::path dir = emu.media_path(Media::tape).parent_path();
    if (dir.empty())
        dir = emu.startup_folder();
    return QString::fromStdString((dir / name).string());
}

// The mounted tape's file name with another extension.
std::string tape_stem(MainWindow& main, const char* extension) {
    const std::filesystem::path p = main.emulator().media_path(Media::tape);
    // With "games/demo.k7" mounted, ".wav" gives "demo.wav"; without a tape path the result is
    // "quibel.wav". The extension must bring its own dot.
    return (p.empty() ? std::string("quibel") : p.stem().string()) + extension;
}

// Dialogs pause the machine while they are open.
class PauseWhile {
  public:
    // The earlier pause state is read before pausing and put back by the destructor, so a machine
    // the user had already paused stays paused after the dialog, and nested uses unwind correctly.
    explicit PauseWhile(MainWindow& main) : main_(main), was_(main.paused()) {
        main.pause_set(true);
    }
    ~PauseWhile() { main_.pause_set(was_); }
    PauseWhile(const PauseWhile&) = delete;
    PauseWhile& operator=(const PauseWhile&) = delete;

  private:
    MainWindow& main_;
    bool was_;
};

QString save_name(MainWindow& main, UiText caption, UiText kind, const std::string& name) {
    // The pause ends when this function returns, so the caller's work on the chosen file runs with
    // the earlier pause state restored. A cancelled dialog gives an empty string, which callers
    // must test.
    PauseWhile pause(main);
    return file_dialog_save(&main, caption_of(caption), proposed(main, name), filters(kind));
}

QString open_name(MainWindow& main, UiText caption, UiText kind) {
    PauseWhile pause(main);
    return file_dialog_open(&main, caption_of(caption), proposed(main, ""), filters(kind));
}

void finish(MainWindow& main) {
    // Pending emulator events are handled first, so that the refreshes after them show the state
    // those events leave behind.
    main.events_process();
    main.menu_update_states();
    main.status_refresh();
    tape_window_refresh(main);
}

// The recording's name as BASIC takes it: capitals, six characters.
std::string recording_name(const QString& text) {
    // Characters outside printable ASCII are dropped rather than replaced, and do not count
    // towards the length: "début 12" becomes "DBUT 1". The result can be empty.
    std::string out;
    for (QChar c : text.toUpper())
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && out.size() < size_t(RECORDING_NAME_LENGTH))
            out.push_back(char(c.unicode()));
    return out;
}

} // namespace

bool host_tape_save_k7_to(MainWindow& main, const std::string& path) {
    const FileOutcome saved = main.emulator().tape_save_as(path);
    const bool ok = saved.ok();
    if (!ok)
        main.warning_box(UiText::file_not_written, path, saved);
    // This runs after a failed save too, so the display follows the emulator whatever the outcome.
    finish(main);
    return ok;
}

bool host_tape_export_wav_to(MainWindow& main, const std::string& path) {
    // Over the tape's own file the export is refused, and any other failure
    // says why.
    FileOutcome written = output_check_inputs(path, main.emulator().tape().path);
    // One variable carries both steps: the export runs only if the path check passed, and the
    // warning below gets the reason of whichever step failed.
    if (written)
        written = main.emulator().tape_export_wav(path);
    const bool ok = written.ok();
    if (!ok)
        main.warning_box(UiText::file_not_written, path, written);
    finish(main);
    return ok;
}

std::vector<ProgramSource> host_program_sources(MainWindow& main) {
    const Emulator& emu = main.emulator();
    std::vector<ProgramSource> sources;
    for (TapeProgram& p : emu.tape_programs()) {
        // The name proposes the file's name too: a '/' there is no folder.
        std::string file = p.name.empty() ? std::string("programme") : p.name;
        std::replace(file.begin(), file.end(), '/', '_');
        // The label keeps the recorded name while the file name is made usable: "JEU/2" gives the
        // label "JEU/2 (K7)" and the file name "JEU_2".
        sources.push_back({QString::fromStdString(p.name) + QStringLiteral(" (K7)"),
                           std::move(p.program), std::move(file)});
    }
    // Two bytes or fewer count as no program, so the entry for the memory is left out.
    std::vector<uint8_t> memory = emu.program_bytes();
    if (memory.size() > 2)
        sources.push_back({text_of(UiText::program_in_memory), std::move(memory), "programme"});
    return sources;
}

bool host_program_export_text_to(MainWindow& main, const ProgramSource& source,
                                 const std::string& path) {
    // Only a text file is written and the tape stays as it was, so finish is not needed here.
    const bool ok = Emulator::program_listing_save(source.program, path);
    if (!ok)
        main.warning_box(UiText::file_not_written, path);
    return ok;
}

bool host_text_import_tape_files(MainWindow& main, const std::string& listing, const QString& name,
                                 const std::string& k7) {
    // The name is reduced to its recordable form here, so callers may pass exactly what the user
    // typed.
    const ListingImport r = main.emulator().tape_import_listing(listing, recording_name(name), k7);
    // Each outcome returns from the switch except not_basic, which leaves it for the longer
    // message below. The warning names the file at fault: the listing when it cannot be read, the
    // K7 image when that cannot be read or written.
    switch (r.error) {
    case ListingImportError::none:
        finish(main);
        return true;
    case ListingImportError::listing_unreadable:
        main.warning_box(ui_text_for(Warning::tape_open_failed), listing, r.why);
        return false;
    case ListingImportError::tape_unreadable:
        main.warning_box(ui_text_for(Warning::tape_open_failed), k7, r.why);
        return false;
    case ListingImportError::tape_write_failed:
        main.warning_box(UiText::file_not_written, k7, r.why);
        return false;
    case ListingImportError::not_basic:
        break;
    }
    // The listing is not a BASIC program: where and why.
    QString at = text_of(UiText::listing_error_position);
    at.replace(QStringLiteral("%d"), QStringLiteral("%1"));
    at = at.arg(r.basic.line).arg(r.basic.column);
    const UiText reason = listing_error_text(r.basic.error);
    main.warning_box(UiText::menu_text_import_tape,
                     (QFileInfo(QString::fromStdString(listing)).fileName() + QStringLiteral("\n") +
                      at + ' ' + text_of(reason))
                         .toStdString());
    return false;
}

void host_tape_save_k7(MainWindow& main) {
    if (!main.emulator().media_mounted(Media::tape))
        return;
    const QString file =
        save_name(main, UiText::menu_tape_save_k7, UiText::filter_k7, tape_stem(main, ".k7"));
    if (!file.isEmpty())
        host_tape_save_k7_to(main, file.toStdString());
}

void host_tape_export_wav(MainWindow& main) {
    if (!main.emulator().media_mounted(Media::tape))
        return;
    const QString file =
        save_name(main, UiText::tape_export_wav, UiText::filter_wav, tape_stem(main, ".wav"));
    if (!file.isEmpty())
        host_tape_export_wav_to(main, file.toStdString());
}

void host_tape_import_wav(MainWindow& main) {
    const QString file = open_name(main, UiText::tape_import_wav, UiText::filter_wav);
    if (file.isEmpty())
        return;
    // The result of opening is not looked at here, and the refresh follows in either case.
    host_file_open(main, file.toStdString());
    finish(main);
}

void host_program_export_text(MainWindow& main) {
    // The programs are copied out before any dialog opens, so the export writes them as they were
    // when the command started.
    const std::vector<ProgramSource> sources = host_program_sources(main);
    if (sources.empty()) {
        QMessageBox::information(&main, caption_of(UiText::menu_program_export_text),
                                 text_of(UiText::no_basic_program));
        return;
    }
    size_t chosen = 0;
    if (sources.size() > 1) {
        QStringList labels;
        for (const ProgramSource& s : sources)
            labels << s.label;
        bool ok = false;
        QString pick;
        {
            PauseWhile pause(main);
            pick = QInputDialog::getItem(&main, caption_of(UiText::menu_program_export_text),
                                         text_of(UiText::program_to_export), labels, 0, false, &ok);
        }
        // indexOf gives -1 for a label that is not in the list; it must be caught before the cast
        // to size_t, which would turn it into a huge index.
        if (!ok || labels.indexOf(pick) < 0)
            return;
        chosen = size_t(labels.indexOf(pick));
    }
    const ProgramSource& s = sources[chosen];
    const QString file = save_name(main, UiText::menu_program_export_text,
                                   UiText::filter_basic_listings, s.name + ".bas");
    if (!file.isEmpty())
        host_program_export_text_to(main, s, file.toStdString());
}

void host_text_import_tape(MainWindow& main) {
    const QString source =
        open_name(main, UiText::menu_text_import_tape, UiText::filter_basic_listings);
    if (source.isEmpty())
        return;
    const QFileInfo info(source);
    bool ok = false;
    QString name;
    {
        PauseWhile pause(main);
        // The proposal is already in recordable form. baseName stops at the first dot, so
        // "my.game.bas" proposes "MY".
        name = QInputDialog::getText(&main, caption_of(UiText::menu_text_import_tape),
                                     text_of(UiText::recording_name), QLineEdit::Normal,
                                     QString::fromStdString(recording_name(info.baseName())), &ok);
    }
    if (!ok)
        return;
    // completeBaseName drops only the last extension, so "my.game.bas" proposes "my.game.k7".
    const QString k7 = save_name(main, UiText::menu_text_import_tape, UiText::filter_k7,
                                 info.completeBaseName().toStdString() + ".k7");
    if (!k7.isEmpty())
        host_text_import_tape_files(main, source.toStdString(), name, k7.toStdString());
}

} // namespace quibel
