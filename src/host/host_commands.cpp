// The main window's calls into the emulation's subsystems, and the message
// boxes their results ask for.
#include "host/host_commands.h"

#include "host/main_window.h"
#include "host/ui_text.h"
#include "machine/system.h"
#include "state/screenshot.h"
#include "state/snapshot.h"

#include <QMessageBox>

namespace quibel {

namespace {

MainWindow* main_window_of(System& sys) {
    // The desktop program's host is always the main window's.
    auto* host = dynamic_cast<QtHost*>(sys.host);
    return host != nullptr ? &host->main() : nullptr;
}

void info_box(int caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(ui_text(caption)), text,
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void show_snapshot_message(System& sys, const SnapshotMessage& m) {
    MainWindow* main = main_window_of(sys);
    if (m.restored && main != nullptr)
        main->window_fit_zoom();
    if (m.caption < 0)
        return;
    info_box(m.caption, m.text.empty() ? QString::fromUtf8(ui_text(m.text_index))
                                       : QString::fromStdString(m.text));
}

void show_screenshot_result(const ScreenshotResult& r) {
    if (r.caption_text < 0)
        return;
    info_box(r.caption_text, r.message_text < 0 ? QString::fromStdString(r.path)
                                                : QString::fromUtf8(ui_text(r.message_text)));
}

} // namespace

StatusTexts host_status_texts(const System& sys) {
    return {tape_status_text(sys), sd_status_text(sys)};
}

bool host_tape_mounted(const System& sys) {
    return sys.tape.loaded;
}
bool host_sd_mounted(const System& sys) {
    return sys.sd.path[0] != '\0';
}

void host_tape_load(System& sys) {
    tape_load(sys, true);
    sys.host->menu_update_states();
    sys.host->status_refresh();
}

void host_tape_unload(System& sys) {
    tape_unload(sys);
    sys.host->menu_update_states();
    sys.host->status_refresh();
}

void host_sd_load(System& sys) {
    sd_load_interactive(sys);
    sys.host->menu_update_states();
    sys.host->status_refresh();
}

void host_sd_unload(System& sys) {
    sd_unload(sys);
    sys.host->menu_update_states();
    sys.host->status_refresh();
}

void host_screenshot_menu(System& sys) {
    show_screenshot_result(screenshot_menu(sys));
}

void host_screenshot_quick(System& sys) {
    const ScreenshotResult r = screenshot_quick(sys);
    MainWindow* main = main_window_of(sys);
    if (main == nullptr || !main->fullscreen())
        show_screenshot_result(r);
}

void host_snapshot_menu_save(System& sys) {
    show_snapshot_message(sys, snapshot_menu_save(sys));
}
void host_snapshot_menu_restore(System& sys) {
    show_snapshot_message(sys, snapshot_menu_restore(sys));
}

void host_snapshot_quick_save(System& sys) {
    SnapshotMessage m = snapshot_quick_save(sys);
    MainWindow* main = main_window_of(sys);
    if (main != nullptr && main->fullscreen())
        m.caption = -1; // no box in full screen
    show_snapshot_message(sys, m);
}

void host_snapshot_quick_restore(System& sys) {
    show_snapshot_message(sys, snapshot_quick_restore(sys));
}

void host_hard_reset(System& sys) {
    hard_reset(sys); // pauses the processor meanwhile
    sys.host->menu_update_states();
    sys.host->status_refresh();
}

int host_sim_state(const System& sys) {
    return sys.keysim.sim_state;
}
void host_sim_tick(System& sys) {
    sim_tick(sys);
}

void host_write_back(System& sys) {
    tape_exit(sys);
    sd_exit(sys);
}

} // namespace quibel
