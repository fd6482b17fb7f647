// The main window: its construction, start-up, shut-down, the Firmware
// window it opens, and the files dropped on it. The menus, status bar, keys
// and the run timer are in main_window_*.cpp.
#include "host/main_window.h"

#include "host/firmware_window.h"
#include "host/icon_art.h"
#include "host/joysticks.h"
#include "host/open_file.h"
#include "host/screen_widget.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "host/wav_decode_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "quibel_version.h"

namespace quibel {

// ---------------------------------------------------------------- window

MainWindow::MainWindow() : emu_(std::make_unique<Emulator>()) {
    // The texts speak the configuration's language; apply_language follows
    // its changes (options dialog, settings load, snapshot restore).
    ui_text_language_set(emu_->config().language);
    // The frame is shown the moment it is finished, before the next one
    // draws over it.
    emu_->frame_listener_set([this] { display_refresh(); });
    // Other events are acted on from the event loop, soon after they come;
    // the emulation goes on meanwhile.
    emu_->event_listener_set([this] {
        if (events_pending_)
            return;
        events_pending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { events_process(true); }, Qt::QueuedConnection);
    });
    version_string_ = QUIBEL_VERSION;
    setObjectName(QStringLiteral("main_window"));
    setWindowIcon(quibel_icon());
    screen_ = new ScreenWidget(*this);
    setCentralWidget(screen_);
    menu_create();
    status_bar_create();
    keyboard_mode_create();
    screen_->setFocus();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { background_set(state != Qt::ApplicationActive); });
}

MainWindow::~MainWindow() {
    // The tool windows go first: they may still reach the machine.
    for (const QPointer<QWidget>& window : tool_windows())
        delete window.data();
    shut_down(windowState() != Qt::WindowNoState || fullscreen());
    emu_->frame_listener_set({});
    emu_->event_listener_set({});
}

void MainWindow::firmware_reload() {
    emu_->firmware_load(firmware_folders_);
    emu_->hard_reset();
    events_process();
    status_refresh();
}

void MainWindow::firmware_window_show() {
    if (firmware_window) {
        if (auto* w = qobject_cast<FirmwareWindow*>(firmware_window.data()))
            w->refresh();
        firmware_window->show();
        firmware_window->raise();
        firmware_window->activateWindow();
        return;
    }
    auto* w = new FirmwareWindow(this, *emu_, firmware_folders_, paths_.roms);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->on_added([this] { firmware_reload(); });
    firmware_window = w;
    w->show();
}

// ---------------------------------------------------------------- files

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    // Opened from the event loop: the drag's source is not kept waiting
    // behind a dialog.
    const std::string path = urls.first().toLocalFile().toStdString();
    QMetaObject::invokeMethod(
        this, [this, path] { host_file_open(*this, path); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- start-up

void MainWindow::startup(const StartupOptions& options) {
    Emulator& emu = *emu_;
    started_ = true;
    // Where the files live: the XDG folders, or the start-up folder in
    // portable mode.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    const std::filesystem::path startup_folder = ec ? std::filesystem::path(".") : cwd;
    paths_ = options.paths ? *options.paths : paths_resolve(startup_folder);
    paths_create(paths_);
    firmware_folders_ = options.firmware_folders.empty()
                            ? Emulator::firmware_default_folders(startup_folder)
                            : options.firmware_folders;
    // Settings (the language, and the About box on a first run).
    startup_steps_.emplace_back("settings");
    const bool settings_valid = emu.settings_load_paths(paths_);
    const CommandLine& cl = options.command_line;
    if (cl.language || cl.basic_rom || cl.ram_expansion) {
        MachineConfig config = emu.config();
        config.language = cl.language.value_or(config.language);
        config.basic_rom = cl.basic_rom.value_or(config.basic_rom);
        config.ram_expansion = cl.ram_expansion.value_or(config.ram_expansion);
        emu.configure(config);
    }
    apply_language();
    if (!settings_valid) {
        // Shown without blocking: the machine starts behind it.
        startup_steps_.emplace_back("about");
        about_box = about_box_show_modeless(*this);
    }
    if (!settings_valid && options.first_run_natural_keyboard)
        natural_keyboard_set(*options.first_run_natural_keyboard);

    startup_steps_.emplace_back("display");
    if (screen_->image().isNull()) {
        fatal_box(UiText::display_setup_failed);
        return;
    }

    startup_steps_.emplace_back("sound");
    SoundDevice* device = options.sound_device;
    if (device == nullptr) {
        std::string error;
        const SoundLatency latency = emu.settings().desktop.sound_latency;
        std::unique_ptr<SdlSoundDevice> sdl =
            SdlSoundDevice::open(sound_, sound_latency_profile(latency).device_period, &error);
        if (sdl) {
            own_sound_device_ = std::move(sdl);
        } else {
            // Reported once; a steady clock then paces the emulation.
            sound_open_failed_box(error);
            own_sound_device_ = std::make_unique<ClockSoundDevice>();
        }
        device = own_sound_device_.get();
    }
    sound_start(sound_, device);
    sound_latency_apply();

    startup_steps_.emplace_back("joysticks");
    if (options.joysticks)
        joysticks_ = HostJoysticks::start();

    startup_steps_.emplace_back("window_fit_zoom");
    picture_options_apply();
    // Where the window was last time, if that is still on a screen (its
    // title bar at least).
    const WindowPosition position = emu.settings().window;
    if (position.known &&
        QGuiApplication::screenAt(QPoint(position.x + 60, position.y + 12)) != nullptr)
        move(position.x, position.y);
    show();
    window_fit_zoom();
    setAcceptDrops(true);

    startup_steps_.emplace_back("timer");
    if (options.timer) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &MainWindow::tick);
        timer_->start(tick_period());
    }

    // Firmware, then the first hard reset, which also mounts the tape and
    // card of the settings. A missing image the settings need opens the
    // Firmware window, which lists every image at once.
    startup_steps_.emplace_back("firmware");
    emu.firmware_load(firmware_folders_);
    if (!firmware_complete(emu.firmware_survey(firmware_folders_)))
        firmware_window_show();
    // A WAV recording as the settings' tape is decoded once the window is
    // up, behind its progress dialog, rather than by the hard reset.
    const std::filesystem::path recording = emu.tape_recording_defer();
    startup_steps_.emplace_back("hard_reset");
    emu.hard_reset();
    startup_steps_.emplace_back("menu_update_states");
    menu_update_states();
    status_refresh();
    display_refresh();
    if (cl.fullscreen)
        display_set_fullscreen(true);
    if (!recording.empty()) {
        startup_steps_.emplace_back("tape_recording");
        host_tape_mount_recording(*this, recording);
    }
    if (!cl.file.empty() && !quit_requested_) {
        startup_steps_.emplace_back("open_file");
        host_file_open(*this, cl.file);
    }
    startup_done_ = true;
    if (quit_requested_) // a signal during a box of the start-up
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::quit_request() {
    quit_requested_ = true;
    // Close the modal boxes, innermost first (their exec() returns), and the
    // modeless About box of a first run.
    for (int guard = 0; guard < 16; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            break;
        dialog->done(QDialog::Rejected);
        dialog->hide();
    }
    if (about_box)
        about_box->close();
    if (startup_done_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- background

void MainWindow::background_set(bool in_background) {
    if (in_background) {
        if (!emu_->settings().desktop.pause_in_background || paused() || !debugger_window.isNull())
            return;
        pause_set(true);
        paused_by_background_ = paused();
        return;
    }
    // Back: the pause ends if it was the background's own.
    if (!paused_by_background_)
        return;
    paused_by_background_ = false;
    if (paused())
        pause_set(false);
}

// ---------------------------------------------------------------- shut-down

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible() && windowState() == Qt::WindowNoState && !fullscreen())
        normal_position_ = pos();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Leave full screen and restore a maximised or minimised window first;
    // the saved zoom is the one of the normal window.
    const bool special = windowState() != Qt::WindowNoState || fullscreen();
    // Open tool windows close as by their close boxes (the debugger keeps
    // its addresses for the settings, the keyboard simulation stops).
    for (const QPointer<QWidget>& window : tool_windows())
        if (window && window->isVisible())
            window->close();
    display_set_fullscreen(false);
    if (isMaximized() || isMinimized())
        showNormal();
    shut_down(special);
    event->accept();
    QApplication::quit();
}

QList<QPointer<QWidget>> MainWindow::tool_windows() const {
    QList<QPointer<QWidget>> windows;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            windows.append(child);
    return windows;
}

void MainWindow::shut_down(bool use_normal_size) {
    if (!started_ || shut_down_done_)
        return;
    shut_down_done_ = true;
    if (timer_ != nullptr)
        timer_->stop();
    if (use_normal_size) {
        if (!normal_picture_.isEmpty()) {
            const QSize zoom = zoom_for_picture_size(normal_picture_);
            emu_->settings().zoom_width_pct = zoom.width();
            emu_->settings().zoom_height_pct = zoom.height();
        }
    } else if (isVisible()) {
        zoom_from_window();
    }
    if (!use_normal_size && isVisible())
        normal_position_ = pos();
    if (normal_position_)
        emu_->settings().window = {true, normal_position_->x(), normal_position_->y()};
    if (const FileOutcome saved = emu_->settings_save(); !saved)
        settings_not_saved(saved);
    // Media that cannot be written back: the user decides, nothing is lost
    // silently.
    for (const WriteBackFailure& f : emu_->write_back())
        write_back_resolve(f.media, f.why, true);
}

} // namespace quibel
