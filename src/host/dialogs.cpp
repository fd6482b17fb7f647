// Message boxes and the file chooser of the main window.
#include "frontend/emulator.h"
#include "host/file_dialog.h"
#include "host/file_reason.h"
#include "host/main_window.h"
#include "host/ui_text.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace quibel {

namespace {

// Builds the main window's message boxes and file chooser and turns the answers into results for
// the callers. Most boxes come from make_box: warnings that need no answer are shown without
// blocking, while questions run their own event loop and return the decision. When a tape or card
// cannot be written back, media_release and media_write_back_settle hand the failure to
// write_back_resolve, which repeats its question until the changes are saved or discarded or the
// user cancels, calling choose_file for another path. Once quit_requested_ is set, the failure
// reports for settings and media go to stderr, since a box would wait for an answer.
QString text_of(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

QString with_detail(UiText entry, std::string_view detail) {
    QString text = text_of(entry);
    // The length is passed explicitly because a string_view need not end in a zero byte.
    if (!detail.empty())
        text += ' ' + QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    return text;
}

// A box with no owner that stays above the other windows.
QMessageBox* make_box(QMessageBox::Icon icon, const QString& caption, const QString& text,
                      QMessageBox::StandardButtons buttons) {
    // With no parent, nothing frees the box for the caller: each one either holds it in a
    // unique_ptr or sets WA_DeleteOnClose.
    auto* box = new QMessageBox(icon, caption, text, buttons);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

// Each kind's filter in the interface's language, then "All files (*)".
struct FileKindDef {
    FileKind kind;
    UiText filter;
    const char* suffix;
};

// choose_file looks its kind up here, and a kind with no row makes it return nothing, just like a
// cancelled dialog. A new FileKind therefore needs a row. The bmp row only has to be found:
// choose_file sets that kind's filters and suffix itself.
constexpr FileKindDef FILE_KINDS[] = {
    {FileKind::k7, UiText::filter_k7, "k7"},
    {FileKind::sd, UiText::filter_sd, "sd"},
    {FileKind::bmp, UiText::filter_png, "png"},
    {FileKind::mrx, UiText::filter_mrx, "mrx"},
    {FileKind::txt, UiText::filter_text_files, "txt"},
    {FileKind::bin, UiText::filter_bin, "bin"},
    {FileKind::sym, UiText::debugger_filter_symbols, "sym"},
};

} // namespace

void MainWindow::warning_box(UiText entry, std::string_view detail, const FileOutcome& why) {
    if (warning_showing_ != nullptr)
        return; // one warning at a time; later ones are dropped
    QString text = with_detail(entry, detail);
    // A FileOutcome tests true on success, so the reason is added only when the caller passes a
    // real failure.
    if (!why)
        text += "\n(" + QString::fromStdString(file_reason_text(why)) + ")";
    if (ui_text_advice_helps(entry))
        text += "\n\n" + text_of(UiText::warning_reset_advice);
    QMessageBox* box =
        make_box(QMessageBox::Warning, text_of(UiText::warning_caption), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the emulation and the main window go on behind it.
    box->setWindowModality(Qt::NonModal);
    // The box deletes itself on closing, so the pointer must be cleared here; left set, it would
    // block every later warning. The status bar is hidden in full screen and is brought up to date
    // by display_set_fullscreen on the way out.
    connect(box, &QMessageBox::finished, this, [this] {
        warning_showing_ = nullptr;
        if (!fullscreen())
            status_update();
    });
    warning_showing_ = box;
    box->show();
}

bool MainWindow::confirm_box(UiText entry, std::string_view detail) {
    // The earlier state is restored afterwards, so an emulation that was already paused stays
    // paused.
    const bool saved = paused();
    pause_set(true);
    std::unique_ptr<QMessageBox> box(
        make_box(QMessageBox::Warning, text_of(UiText::confirmation_caption),
                 with_detail(entry, detail), QMessageBox::Ok | QMessageBox::Cancel));
    const bool ok = box->exec() == QMessageBox::Ok;
    pause_set(saved);
    return ok;
}

bool MainWindow::reset_confirmed(bool at_risk) {
    // With the question switched off, or nothing at risk, the reset goes ahead without a box or a
    // pause.
    if (!emu_->settings().desktop.ask_before_reset || !at_risk)
        return true;
    const bool saved = paused();
    pause_set(true);
    std::unique_ptr<QMessageBox> box(
        make_box(QMessageBox::Question, text_of(UiText::confirmation_caption),
                 text_of(UiText::program_lost_by_reset), QMessageBox::NoButton));
    box->setObjectName(QStringLiteral("reset_question"));
    QPushButton* restart = box->addButton(text_of(UiText::restart), QMessageBox::DestructiveRole);
    restart->setObjectName(QStringLiteral("restart"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so a hasty Enter or closing the box keeps
    // the running program.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    auto* never = new QCheckBox(text_of(UiText::dont_ask_again), box.get());
    box->setCheckBox(never);
    box->exec();
    const bool go = box->clickedButton() == restart;
    // The tick counts only together with Restart. Cancelling with it set leaves the question on;
    // otherwise a refused reset would make the next one happen unasked.
    if (go && never->isChecked()) {
        emu_->settings().desktop.ask_before_reset = false;
    }
    pause_set(saved);
    return go;
}

void MainWindow::fatal_box(UiText entry) {
    std::unique_ptr<QMessageBox> box(make_box(QMessageBox::Critical,
                                              text_of(UiText::fatal_error_caption), text_of(entry),
                                              QMessageBox::Ok));
    box->exec();
    // Queued, so the window closes once control is back in the event loop and not in the middle of
    // the caller's work.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::sound_open_failed_box(const std::string& reason) {
    // Fixed text and caption, in both languages: the call that failed and
    // SDL's own reason.
    QString text = QStringLiteral("SDL_OpenAudioDevice failed");
    if (!reason.empty())
        text += QStringLiteral(": ") + QString::fromStdString(reason);
    std::unique_ptr<QMessageBox> box(
        make_box(QMessageBox::NoIcon, QStringLiteral("Erreur"), text, QMessageBox::Ok));
    box->exec();
}

std::optional<std::string> MainWindow::choose_file(FileKind kind, const std::string& path,
                                                   FileAction action) {
    const FileKindDef* def = nullptr;
    for (const FileKindDef& k : FILE_KINDS)
        if (k.kind == kind)
            def = &k;
    if (def == nullptr)
        return std::nullopt;
    // When set, this hook replaces the whole dialog. It is not told the action, and its answer is
    // returned as it is, without the question about creating a file.
    if (file_chooser)
        return file_chooser(kind, path);

    QFileDialog dialog(nullptr);
    // Saving: a save dialog, which asks before replacing a file. Opening: an
    // open dialog, taking only existing files unless the command makes a
    // new one (a new tape or card), which is asked about below.
    const bool saving = action == FileAction::save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(action == FileAction::open ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    if (kind == FileKind::bmp) {
        // Screenshots: PNG unless the BMP filter is chosen.
        dialog.setNameFilters({QString::fromUtf8(ui_text(UiText::filter_png)),
                               QString::fromUtf8(ui_text(UiText::filter_bmp))});
        dialog.setDefaultSuffix(QStringLiteral("png"));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) {
                             // The test looks for the pattern inside the filter, not its words, so
                             // it does not depend on the interface's language.
                             dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.bmp"))
                                                         ? QStringLiteral("bmp")
                                                         : QStringLiteral("png"));
                         });
    } else {
        dialog.setNameFilters({text_of(def->filter), text_of(UiText::filter_all_files)});
        dialog.setDefaultSuffix(QString::fromUtf8(def->suffix));
    }
    const QString proposed = QString::fromStdString(path);
    if (proposed.isEmpty()) {
        dialog.setDirectory(QDir::currentPath());
    } else {
        // The proposal is split into folder and name: /a/b/x.txt opens /a/b with x.txt filled in.
        // A relative path is resolved against the current folder.
        const QFileInfo info(proposed);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }

    // Repeats only when the user declines to create a missing file; the same dialog is then shown
    // again.
    for (;;) {
        const QStringList files = file_dialog_exec(dialog);
        if (files.isEmpty())
            return std::nullopt;
        // Made absolute, so the result stays valid if the current folder changes later.
        const QString chosen =
            QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath());
        // Nothing is created here: a yes only lets the name through, and making the file is left
        // to the caller.
        if (action == FileAction::open_or_create && !QFileInfo::exists(chosen)) {
            const bool english = ui_text_language() == UI_LANGUAGE_ENGLISH;
            const QString question =
                chosen +
                (english ? QStringLiteral("\nThis file does not exist.\nDo you want to create it?")
                         : QStringLiteral("\nCe fichier n'existe pas.\nVoulez-vous le créer ?"));
            if (QMessageBox::question(&dialog, dialog.windowTitle(), question) != QMessageBox::Yes)
                continue; // back to the chooser, as the host's dialog does
        }
        return chosen.toStdString();
    }
}

void MainWindow::settings_not_saved(const FileOutcome& why) {
    const std::string path = emu_->settings_path().string();
    // On the way out no box may hold up the exit, so the path and the reason go to stderr.
    if (quit_requested_) {
        std::fprintf(stderr, "quibel: %s %s (%s)\n", ui_text(UiText::settings_not_saved, 1),
                     path.c_str(), file_reason_text(why, UI_LANGUAGE_ENGLISH).c_str());
        return;
    }
    std::unique_ptr<QMessageBox> box(
        make_box(QMessageBox::Warning, text_of(UiText::warning_caption),
                 text_of(UiText::settings_not_saved) + "\n" + QString::fromStdString(path) +
                     "\n\n" + QString::fromStdString(file_reason_text(why)),
                 QMessageBox::Ok));
    box->setObjectName(QStringLiteral("settings_not_saved_box"));
    box->exec();
}

// Returns true when the caller may go on, because the changes were saved, discarded or given up at
// exit, and false when its operation must stop. The parameter why holds the latest failure and is
// replaced after each new attempt, so the next box gives the current reason.
bool MainWindow::write_back_resolve(Media media, FileOutcome why, bool at_exit) {
    Emulator& emu = *emu_;
    const FileKind kind = media == Media::tape ? FileKind::k7 : FileKind::sd;
    for (;;) {
        const std::string path = emu.media_path(media).string();
        // Tested on every round, so a quit requested while a box was open ends the loop at the
        // next pass.
        if (quit_requested_) {
            // Nobody to ask: say what is lost where it can still be read.
            std::fprintf(stderr, "quibel: %s %s (%s)\n", ui_text(UiText::write_back_lost, 1),
                         path.c_str(), file_reason_text(why, UI_LANGUAGE_ENGLISH).c_str());
            // Once set, the flag stays set, so a later medium that causes no loss cannot clear it.
            exit_lost_data_ = exit_lost_data_ || at_exit;
            return at_exit;
        }
        const QString text = text_of(UiText::write_back_lost) + "\n" +
                             QString::fromStdString(path) + "\n\n" +
                             QString::fromStdString(file_reason_text(why));
        std::unique_ptr<QMessageBox> box(make_box(
            QMessageBox::Warning, text_of(UiText::warning_caption), text, QMessageBox::NoButton));
        box->setObjectName(QStringLiteral("write_back_box"));
        QPushButton* retry = box->addButton(text_of(UiText::retry), QMessageBox::AcceptRole);
        retry->setObjectName(QStringLiteral("retry"));
        QPushButton* save_as = box->addButton(text_of(UiText::save_as), QMessageBox::ActionRole);
        save_as->setObjectName(QStringLiteral("save_as"));
        QPushButton* discard =
            box->addButton(text_of(UiText::discard), QMessageBox::DestructiveRole);
        discard->setObjectName(QStringLiteral("discard"));
        QPushButton* cancel = nullptr;
        if (!at_exit) {
            cancel = box->addButton(QMessageBox::Cancel);
            box->setEscapeButton(cancel);
        } else {
            // There is no Cancel at exit, so closing the box means another attempt, and the
            // changes are dropped only by an explicit Discard.
            box->setEscapeButton(retry);
        }
        box->setDefaultButton(retry);
        box->exec();
        QAbstractButton* chosen = box->clickedButton();
        if (chosen == discard) {
            emu.media_discard(media);
            return true;
        }
        // The null test matters at exit: cancel is null there, and clickedButton can be null as
        // well, so comparing the two alone could pass for a cancel.
        if (cancel != nullptr && chosen == cancel)
            return false;
        if (chosen == save_as) {
            auto other = choose_file(kind, path, FileAction::save);
            // Backing out of the chooser returns to the question with the same reason, so nothing
            // is lost by it.
            if (!other)
                continue;
            why = emu.media_save_as(media, *other);
        } else {
            // Retry (also a box closed without an answer).
            why = {};
            // write_back reports failures for more than one medium. Only this one's counts here:
            // if it is not in the list, why stays empty and the loop ends as a success.
            for (const WriteBackFailure& f : emu.write_back())
                if (f.media == media)
                    why = f.why;
        }
        // Must run after the attempt and before the next box, so that the warning queued by a new
        // failure does not appear beside the question about it.
        events_process_dropping_write_back_warnings();
        if (why)
            return true;
    }
}

bool MainWindow::media_release(Media media) {
    Emulator& emu = *emu_;
    for (;;) {
        // write_back_resolve only settles the changes and does not unload, so after a true answer
        // the unload is tried again. The loop ends when it succeeds or the user cancels, and the
        // medium then stays in.
        const FileOutcome r = media == Media::tape ? emu.tape_unload() : emu.sd_unload();
        if (r)
            return true;
        events_process_dropping_write_back_warnings();
        if (!write_back_resolve(media, r, false))
            return false;
    }
}

bool MainWindow::media_write_back_settle(Media media) {
    // Failures of the other medium are passed over, so true means only that the one asked about
    // has nothing left unsaved or that its changes were discarded.
    for (const WriteBackFailure& f : emu_->write_back())
        if (f.media == media) {
            events_process_dropping_write_back_warnings();
            return write_back_resolve(media, f.why, false);
        }
    return true;
}

void MainWindow::tape_kept_box(const std::string& path, const FileOutcome& why) {
    const QString text = text_of(UiText::snapshot_tape_kept) + "\n" + QString::fromStdString(path) +
                         "\n\n" + QString::fromStdString(file_reason_text(why));
    QMessageBox* box = make_box(QMessageBox::Warning, text_of(UiText::warning_caption), text,
                                QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("tape_kept_box"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QPushButton* save_as = box->addButton(text_of(UiText::save_as), QMessageBox::AcceptRole);
    save_as->setObjectName(QStringLiteral("save_as"));
    QPushButton* keep = box->addButton(text_of(UiText::keep_in_memory), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keep"));
    box->setDefaultButton(save_as);
    // Closing the box counts as keeping the changes in memory, the choice that loses nothing.
    box->setEscapeButton(keep);
    // The path is captured by copy because this function returns while the box is still open and
    // the caller's string may be gone by the time of the click.
    connect(save_as, &QPushButton::clicked, this, [this, path] {
        // Saved where the user says; a failure is told and the changes stay
        // (unloading or quitting asks again).
        if (auto other = choose_file(FileKind::k7, path, FileAction::save))
            if (const FileOutcome r = emu_->tape_save_as(*other); !r)
                warning_box(UiText::file_cannot_be_written, *other, r);
        events_process();
    });
    box->show();
}

void MainWindow::events_process_dropping_write_back_warnings() {
    // The question says it already: the warning queued with the failure is
    // not shown again.
    dropping_write_back_warnings_ = true;
    events_process(true);
    dropping_write_back_warnings_ = false;
}

} // namespace quibel
