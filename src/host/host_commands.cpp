// The main window's file and machine commands, and the message boxes their
// results ask for.
#include "host/host_commands.h"

#include "frontend/emulator.h"
#include "host/file_reason.h"
#include "host/main_window.h"
#include "host/screen_widget.h"
#include "host/status_notice.h"
#include "host/tape_commands.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "host/wav_decode_dialog.h"

#include <QMessageBox>
#include <QStatusBar>

#include <functional>

namespace quibel {

namespace {

// Blocks in exec() until the user closes the box, so a command goes no further while its result is
// on screen.
void info_box(UiText caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(ui_text(caption)), text,
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

QString name_of(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A failed file command: what and why, with the warning icon.
void failure_box(UiText caption, UiText what, const std::filesystem::path& path,
                 const FileOutcome& why) {
    QString text = QString::fromUtf8(ui_text(what)) + '\n' + name_of(path);
    // A FileOutcome tests true on success, so the reason is added only when there is a failure to
    // explain.
    if (!why)
        text += "\n\n" + QString::fromStdString(file_reason_text(why));
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ui_text(caption)), text,
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

// "quibel.<suffix>" in the start-up folder: what the chooser proposes.
std::string proposed_name(const Emulator& emu, const char* file) {
    return (emu.startup_folder() / file).string();
}

// The box of a file command: saved or failed with the file's name, or the
// "all 99 names taken" text.
void show_file_result(const FileResult& r, UiText saved, UiText error, UiText max) {
    // Statuses without a case here, such as `restored`, bring up no box.
    switch (r.status) {
    case FileStatus::saved:
        info_box(saved, name_of(r.path));
        break;
    case FileStatus::write_failed:
        failure_box(error, UiText::file_cannot_be_written, r.path, r.why);
        break;
    case FileStatus::no_free_number:
        info_box(error, QString::fromUtf8(ui_text(max)));
        break;
    default:
        break;
    }
}

// A quick save (F11, F12): the new file's name in the status bar, no box
// to click away; a failure still asks to be seen (over the picture in full
// screen, where boxes stay away).
void show_quick_result(MainWindow& main, const FileResult& r, UiText saved, UiText error,
                       UiText max) {
    if (r.status == FileStatus::saved) {
        main.file_notice(saved, r.path);
        return;
    }
    if (main.fullscreen()) {
        if (r.status == FileStatus::write_failed)
            main.file_notice(error, r.path);
        else if (r.status == FileStatus::no_free_number)
            main.screen().notice_show(QString::fromUtf8(ui_text(max)), FILE_NOTICE_MS);
        return;
    }
    show_file_result(r, saved, error, max);
}

// A save through the chooser: asks where (proposing `file`), saves there with
// `save` and shows how it went.
template <class Save>
void save_chosen(MainWindow& main, FileKind kind, const char* file, Save save, UiText saved,
                 UiText error, UiText max) {
    Emulator& emu = main.emulator();
    // An empty result means the chooser was cancelled: nothing is saved and no box appears.
    auto path = main.choose_file(kind, proposed_name(emu, file), FileAction::save);
    if (!path)
        return;
    FileResult r;
    r.path = *path;
    r.why = save(emu, *path);
    // The user gave one exact name, so only these two results can arise here; `max` is passed on
    // just because show_file_result takes it.
    r.status = r.why ? FileStatus::saved : FileStatus::write_failed;
    show_file_result(r, saved, error, max);
}

} // namespace

void host_tape_load(MainWindow& main) {
    Emulator& emu = main.emulator();
    if (emu.media_mounted(Media::tape) && !main.media_release(Media::tape))
        return; // its changes could not be written and were kept
    if (auto path = main.choose_file(FileKind::k7, {}, FileAction::open_or_create))
        host_tape_load_file(main, *path);
    main.events_process();
}

// The events are processed whether or not the release succeeded, as its result changes nothing
// here.
void host_tape_unload(MainWindow& main) {
    main.media_release(Media::tape);
    main.events_process();
}

void host_csave_notice(MainWindow& main) {
    const TapeInfo t = main.emulator().tape();
    auto text = [](UiText entry) { return QString::fromUtf8(ui_text(entry)); };
    MainWindow* w = &main;
    QString what, action;
    std::function<void()> fix;
    if (!t.loaded) {
        what = text(UiText::tape_none);
        action = text(UiText::create_tape);
        fix = [w] {
            host_tape_load(*w);
            tape_window_refresh(*w);
        };
    } else if (t.decoded || !t.file_refused) {
        what = text(UiText::csave_tape_read_only);
        action = text(UiText::menu_tape_save_k7).remove(QStringLiteral("..."));
        fix = [w] { host_tape_save_k7(*w); };
    } else {
        what = text(UiText::csave_tape_protected);
        action = text(UiText::allow_writing);
        fix = [w] {
            w->emulator().tape_write_enable(true);
            w->events_process();
            tape_window_refresh(*w);
        };
    }
    // With the status bar hidden (full screen) the picture says it.
    if (main.statusBar()->isHidden())
        main.screen().notice_show(what, NOTICE_SHOWN_MS);
    else
        main.action_notice().notice_show(what, action, std::move(fix));
}

void host_sd_load(MainWindow& main) {
    Emulator& emu = main.emulator();
    auto path = main.choose_file(FileKind::sd, emu.media_path(Media::sd).string(),
                                 FileAction::open_or_create);
    if (!path)
        return;
    // The old card goes only once a new file is chosen, the reverse of the tape's order. If it
    // cannot be released, it stays and the chosen path is dropped.
    if (emu.media_mounted(Media::sd) && !main.media_release(Media::sd))
        return;
    emu.sd_load(*path);
    main.events_process();
}

void host_sd_unload(MainWindow& main) {
    main.media_release(Media::sd);
    main.events_process();
}

// The format and the writing are left to the emulator; this only supplies the file kind, the
// proposed name and the texts to save_chosen.
void host_screenshot_menu(MainWindow& main) {
    save_chosen(
        main, FileKind::bmp, "quibel.png",
        [](Emulator& emu, const std::string& path) { return emu.screenshot_save(path); },
        UiText::screenshot_saved, UiText::screenshot_error, UiText::screenshot_max);
}

void host_screenshot_quick(MainWindow& main) {
    const FileResult r = main.emulator().screenshot_quick();
    show_quick_result(main, r, UiText::screenshot_saved, UiText::screenshot_error,
                      UiText::screenshot_max);
}

void host_snapshot_menu_save(MainWindow& main) {
    save_chosen(
        main, FileKind::mrx, "quibel.mrx",
        [](Emulator& emu, const std::string& path) { return emu.snapshot_save(path); },
        UiText::snapshot_saved, UiText::snapshot_error, UiText::snapshot_max);
}

void host_snapshot_menu_restore(MainWindow& main) {
    Emulator& emu = main.emulator();
    auto path = main.choose_file(FileKind::mrx, proposed_name(emu, "quibel.mrx"));
    if (!path || !main.reset_confirmed() || !main.media_write_back_settle(Media::tape))
        return;
    const bool restored = emu.snapshot_restore(*path).ok();
    main.events_process();
    if (!restored)
        return; // warned
    // The snapshot's language everywhere at once: menus, title, Qt's texts.
    main.apply_language();
    main.window_fit_zoom();
    info_box(UiText::snapshot_loaded, QString::fromStdString(*path));
}

void host_snapshot_quick_save(MainWindow& main) {
    const FileResult r = main.emulator().snapshot_quick_save();
    show_quick_result(main, r, UiText::snapshot_saved, UiText::snapshot_error,
                      UiText::snapshot_max);
}

void host_snapshot_quick_restore(MainWindow& main) {
    // The snapshot replaces the program in memory, as a restart does: asked
    // first when that loses one, if there is a snapshot to restore. It
    // replaces the tape too: its changes are written first.
    if (main.emulator().snapshot_quick_restore_path().empty())
        return;
    if (!main.reset_confirmed() || !main.media_write_back_settle(Media::tape))
        return;
    const FileResult r = main.emulator().snapshot_quick_restore();
    main.events_process();
    if (r.status == FileStatus::restored) {
        main.apply_language();
        main.window_fit_zoom();
    }
}

void host_hard_reset(MainWindow& main) {
    if (!main.reset_confirmed())
        return;
    main.emulator().hard_reset();
    main.events_process();
}

} // namespace quibel
