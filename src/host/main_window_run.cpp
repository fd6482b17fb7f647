// Running the machine from the main window: the timer tick that types, pumps
// the sound or runs flat out, the speed measured meanwhile, the pause, and
// acting on what the emulator reported.
#include "host/main_window.h"

#include "host/host_commands.h"
#include "host/joysticks.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

#include <QAction>
#include <QTimer>

namespace quibel {

bool MainWindow::fast_forward() const {
    return turbo_ || fast_key_held_ || (tape_moving_ && emu_->settings().desktop.tape_speed_up);
}

void MainWindow::pause_set(bool on) {
    if (!debugger_window.isNull())
        return;
    emu_->pause_set(on);
    actions_.pause->setChecked(on);
    title_update();
    if (started_)
        status_refresh();
}

void MainWindow::events_process(bool from_event_loop) {
    events_pending_ = false;
    bool status = false, menus = false, tape = false;
    Event e;
    while (emu_->event_next(e)) {
        switch (e.kind) {
        case EventKind::frame_ready:
            break; // shown by the frame listener already
        case EventKind::status_changed:
            status = true;
            break;
        case EventKind::media_changed:
            menus = status = true;
            tape = tape || e.media == Media::tape;
            break;
        case EventKind::tape_recorded:
            // A CSAVE is on disk as soon as the ROM has written it.
            emu_->tape_write_back();
            tape = true;
            break;
        case EventKind::machine_configured:
            menus = status = tape = true;
            // A restored snapshot or state brings its language.
            if (ui_text_language() != int(emu_->config().language))
                apply_language();
            debugger_window_machine_changed(*this);
            break;
        case EventKind::debugger_stopped:
            debugger_window_stopped(*this, e.stop);
            break;
        case EventKind::warning:
            if (dropping_write_back_warnings_ && (e.warning == Warning::tape_write_back_failed ||
                                                  e.warning == Warning::sd_write_back_failed))
                break;
            // A CSAVE that nothing recorded: the status bar says what to do.
            if (e.warning == Warning::tape_none || e.warning == Warning::tape_write_protected) {
                QMetaObject::invokeMethod(
                    this, [this] { host_csave_notice(*this); }, Qt::QueuedConnection);
                break;
            }
            // A restored tape whose changes its file cannot take: the box
            // offers to save them elsewhere.
            if (e.warning == Warning::snapshot_tape_kept) {
                QMetaObject::invokeMethod(
                    this,
                    [this, path = std::move(e.detail), why = e.file] { tape_kept_box(path, why); },
                    Qt::QueuedConnection);
                break;
            }
            // Missing firmware is what the Firmware window shows, every
            // image at once (a change of options may need another one).
            if (e.warning == Warning::firmware_missing) {
                if (!firmware_window)
                    QMetaObject::invokeMethod(
                        this, [this] { firmware_window_show(); }, Qt::QueuedConnection);
                break;
            }
            // Shown from the event loop, like every warning of the
            // emulation: the command or tick that raised it goes on.
            if (from_event_loop) {
                warning_box(ui_text_for(e.warning), e.detail, e.file);
                break;
            }
            QMetaObject::invokeMethod(
                this,
                [this, text = ui_text_for(e.warning), detail = std::move(e.detail), why = e.file] {
                    warning_box(text, detail, why);
                },
                Qt::QueuedConnection);
            break;
        }
    }
    if (menus)
        menu_update_states();
    if (status)
        status_refresh();
    if (tape)
        tape_window_refresh(*this);
}

void MainWindow::tick() {
    // Input first, so that a joystick move reaches the machine in this run.
    // While a text is being typed each tick is one typing step; otherwise
    // the machine runs as the sound output paces it, or flat out (muted:
    // the device gets nothing) for Turbo, the fast-forward key, or a moving
    // tape.
    if (joysticks_)
        joysticks_->poll(*emu_);
    const int32_t tape_position = emu_->tape_position();
    if (tape_position != last_tape_position_) {
        last_tape_position_ = tape_position;
        tape_quiet_ticks_ = 0;
        tape_moving_ = true;
    } else if (tape_moving_ && ++tape_quiet_ticks_ > TAPE_QUIET_TICKS) {
        tape_moving_ = false;
        status_refresh();
    }
    const bool fast = fast_forward() && !paused();
    // Paced by the sound, the picture waits for its sound; typing, running
    // flat out or paused, it is shown at once.
    const bool delayed = !fast && !emu_->typing() && !paused() && sound_.device != nullptr;
    if (delayed != picture_delayed_) {
        picture_delayed_ = delayed;
        if (!delayed)
            frame_delay_.clear();
    }
    if (emu_->typing())
        emu_->run(BUFFER_SAMPLES);
    if (!emu_->typing()) {
        if (fast)
            emu_->run(BUFFER_SAMPLES * FAST_FORWARD_BUFFERS);
        else
            sound_pump(sound_, *emu_);
    }
    if (picture_delayed_)
        display_heard();
    // The queue drains meanwhile; that is no underrun.
    if (emu_->typing() || fast)
        sound_idle(sound_);
    speed_measure(fast);
    events_process();
    const int period = tick_period();
    if (timer_ != nullptr && timer_->interval() != period)
        timer_->setInterval(period);
}

int MainWindow::tick_period() const {
    // Typing steps come once per tick, as fast as the timer goes; a machine
    // running flat out runs FAST_FORWARD_BUFFERS a tick; otherwise a tick
    // often enough to hold the short sound queue at its target.
    if (emu_->typing())
        return TICK_TYPING_MS;
    if (fast_forward() && !paused())
        return TICK_FAST_MS;
    return sound_latency_profile(sound_.latency).tick_ms;
}

void MainWindow::sound_latency_apply() {
    sound_latency_set(sound_, emu_->settings().desktop.sound_latency);
}

void MainWindow::speed_measure(bool fast) {
    if (!speed_clock_.isValid()) {
        speed_clock_.start();
        speed_samples_ = emu_->samples_run();
        return;
    }
    const qint64 ms = speed_clock_.elapsed();
    if (ms < 500)
        return;
    const double emulated = double(emu_->samples_run() - speed_samples_) / SAMPLE_RATE;
    const int ratio = fast ? int(emulated * 1000.0 / double(ms) + 0.5) : 0;
    speed_clock_.restart();
    speed_samples_ = emu_->samples_run();
    if (ratio != speed_ratio_) {
        speed_ratio_ = ratio;
        status_refresh();
    }
}

} // namespace quibel
