#include "host/open_file.h"

#include <QFile>
#include <QFileInfo>

#include <string>

#include "frontend/emulator.h"
#include "host/file_dialog.h"
#include "host/main_window.h"
#include "host/ui_text.h"
#include "host/wav_decode_dialog.h"

namespace quibel {

namespace {

// Listings longer than this are not a BASIC program.
constexpr qint64 LISTING_MAX_BYTES = 1 << 20;

// The text of a listing as the keyboard simulation types it (which makes
// each line end a RETURN): the last line is ended too.
std::string listing_text(const QByteArray& bytes) {
    std::string text(bytes.constData(), size_t(bytes.size()));
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        text.push_back('\r');
    return text;
}

bool open_tape(MainWindow& main, const std::filesystem::path& path) {
    Emulator& emu = main.emulator();
    // Judged against the tape in the deck: a program loaded from it or saved
    // on it is not lost by the restart.
    const bool at_risk = emu.program_unsaved();
    bool cancelled = false;
    if (!host_tape_load_file(main, path, &cancelled) || cancelled)
        return false;
    if (emu.settings().desktop.tape_autostart) {
        const std::string command = emu.tape_autostart_command();
        // The tape stays in the deck when the program in memory is kept.
        if (!command.empty() && main.reset_confirmed(at_risk)) {
            // As a user would: switch on, then type the loading command.
            emu.hard_reset();
            main.pause_set(false);
            emu.type_text(command);
        }
    }
    return true;
}

bool open_listing(MainWindow& main, const std::filesystem::path& path) {
    QFile f(QString::fromStdString(path.string()));
    // The size is tested before reading, so a file over 1048576 bytes is never brought into
    // memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > LISTING_MAX_BYTES)
        return false;
    const std::string text = listing_text(f.readAll());
    main.pause_set(false);
    return main.emulator().type_text(text);
}

} // namespace

QString open_file_filters() {
    return QString::fromUtf8(ui_text(UiText::filter_vg5000_files)) + QStringLiteral(";;") +
           QString::fromUtf8(ui_text(UiText::filter_all_files));
}

bool host_file_open(MainWindow& main, const std::filesystem::path& given) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(given, ec).lexically_normal();
    const OpenKind kind = open_kind_of(path);
    if (kind == OpenKind::unknown) {
        main.warning_box(UiText::unknown_kind_of_file, path.string());
        return false;
    }
    // Opening never makes a new file: that is what the Load commands do.
    if (!std::filesystem::is_regular_file(path, ec)) {
        main.warning_box(ui_text_for(Warning::tape_open_failed), path.string());
        return false;
    }
    Emulator& emu = main.emulator();
    bool ok = false;
    switch (kind) {
    case OpenKind::tape:
        ok = open_tape(main, path);
        break;
    case OpenKind::snapshot:
        if (!main.reset_confirmed())
            return false;
        // The snapshot replaces the tape: its changes are written first.
        ok = main.media_write_back_settle(Media::tape) && emu.snapshot_restore(path).ok();
        if (ok) {
            // The snapshot's language, zoom and machine, everywhere at once.
            main.apply_language();
            main.window_fit_zoom();
        }
        break;
    case OpenKind::sd:
        ok = emu.sd_load(path).ok();
        break;
    case OpenKind::listing:
        ok = open_listing(main, path);
        if (!ok)
            main.warning_box(ui_text_for(Warning::tape_open_failed), path.string());
        break;
    case OpenKind::unknown:
        break;
    }
    if (ok) {
        recent_files_add(emu.settings(), path.string());
        main.recent_menu_update();
    }
    main.events_process();
    main.status_refresh();
    return ok;
}

void host_file_open_dialog(MainWindow& main) {
    QString folder;
    const std::vector<std::string> recent = main.emulator().settings().recent_files;
    if (!recent.empty())
        folder = QFileInfo(QString::fromStdString(recent.front())).absolutePath();
    const bool was_paused = main.paused();
    main.pause_set(true);
    const QString file =
        file_dialog_open(&main, QString::fromUtf8(ui_text(UiText::menu_open)).remove('&'), folder,
                         open_file_filters());
    main.pause_set(was_paused);
    if (!file.isEmpty())
        host_file_open(main, file.toStdString());
}

} // namespace quibel
