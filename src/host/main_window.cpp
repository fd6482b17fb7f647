// The main window: menu, status bar, keys, timer, start-up and shut-down.
#include "host/main_window.h"

#include "host/host_commands.h"
#include "host/icon_art.h"
#include "host/joysticks.h"
#include "host/qt_translations.h"
#include "host/screen_widget.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "input/pc_keys.h"
#include "machine/system.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quibel {

namespace {

struct MenuItem {
    int command; // 0: separator
    int text;    // UiText index
};

struct MenuDef {
    int title;
    std::array<MenuItem, 14> items;
    int count;
};

constexpr std::array<MenuDef, 4> MENU_TABLE{{
    {48,
     {{{CMD_TAPE_LOAD, 49},
       {CMD_TAPE_UNLOAD, 50},
       {CMD_SD_LOAD, 46},
       {CMD_SD_UNLOAD, 47},
       {CMD_KEYSIM, 51},
       {0, 0},
       {CMD_SCREENSHOT, 52},
       {CMD_SNAPSHOT_SAVE, 53},
       {CMD_SNAPSHOT_RESTORE, 54},
       {0, 0},
       {CMD_PAUSE, 55},
       {CMD_PROGRAM_RESET, 56},
       {CMD_HARD_RESET, 57},
       {0, 0}}},
     14},
    {59, {{{CMD_OPTIONS, 60}, {CMD_KEYMAP, 61}}}, 2},
    {62, {{{CMD_GRAPHIC_KEYBOARD, 63}, {CMD_TAPE_WINDOW, 64}, {CMD_DEBUGGER, 65}}}, 3},
    {66, {{{CMD_HELP, 67}, {CMD_ABOUT, 68}}}, 2},
}};
// The File menu ends with Exit after its last separator.
constexpr MenuItem EXIT_ITEM{CMD_EXIT, 58};

// Right edges of the first three status bar parts; the fourth takes the rest.
constexpr std::array<int, 3> STATUS_EDGES{160, 360, 560};

} // namespace

std::string version_string_from(const char* build_date) {
    static constexpr const char* MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(build_date, MONTHS + 3 * m, 3) == 0)
            month = m + 1;
    const char day_tens = build_date[4] == ' ' ? '0' : build_date[4];
    std::string v;
    v.append(build_date + 7, 4);
    v += '.';
    v += static_cast<char>('0' + month / 10);
    v += static_cast<char>('0' + month % 10);
    v += '.';
    v += day_tens;
    v += build_date[5];
    return v;
}

// ---------------------------------------------------------------- QtHost

void QtHost::display_refresh() {
    main_.display_refresh();
}
void QtHost::status_refresh() {
    main_.status_refresh();
}
void QtHost::menu_update_states() {
    main_.menu_update_states();
}
bool QtHost::paused() const {
    return main_.paused();
}
void QtHost::pause_set(bool on) {
    main_.pause_set(on);
}
int QtHost::choose_file(FileKind kind, char* path) {
    return main_.choose_file(kind, path);
}
bool QtHost::confirm(int text_index, std::string_view detail) {
    return main_.confirm_box(text_index, detail);
}

void QtHost::post_warning(int text_index, std::string_view detail) {
    // Shown later from the event loop; the emulation goes on.
    QMetaObject::invokeMethod(
        &main_,
        [main = &main_, text_index, d = std::string(detail)] { main->warning_box(text_index, d); },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- window

MainWindow::MainWindow() : system_(std::make_unique<System>()), host_(*this) {
    system_->host = &host_;
    ui_text_bind_language(&system_->settings.language);
    version_string_ = version_string_from(__DATE__);
    setObjectName("VG5000");
    setWindowIcon(quibel_icon());
    screen_ = new ScreenWidget(*this);
    setCentralWidget(screen_);
    create_menu();
    create_status_bar();
    screen_->setFocus();
}

MainWindow::~MainWindow() {
    // The tool windows go first: they may still reach the machine.
    for (const QPointer<QWidget>& window : tool_windows())
        delete window.data();
    shut_down(windowState() != Qt::WindowNoState || fullscreen());
    ui_text_bind_language(static_cast<const std::int32_t*>(nullptr));
    if (system_->host == &host_)
        system_->host = &system_->default_host;
}

void MainWindow::create_menu() {
    auto add_item = [this](QMenu* menu, const MenuItem& item) {
        if (item.command == 0) {
            menu->addSeparator();
            return;
        }
        QAction* action = menu->addAction(QString());
        action->setData(item.command);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { run_command(command); });
        actions_.emplace_back(item.command, action);
    };
    for (size_t m = 0; m < MENU_TABLE.size(); ++m) {
        menus_[m] = menuBar()->addMenu(QString());
        for (int i = 0; i < MENU_TABLE[m].count; ++i)
            add_item(menus_[m], MENU_TABLE[m].items[static_cast<size_t>(i)]);
    }
    add_item(menus_[0], EXIT_ITEM);
    menu_action(CMD_PAUSE)->setCheckable(true);
    menu_action(CMD_TAPE_UNLOAD)->setEnabled(false);
    menu_action(CMD_SD_UNLOAD)->setEnabled(false);
    apply_language();
}

namespace {

// A status bar part: as wide as its edge asks, but able to shrink with a
// narrow window (the parts never hold the window wider than the zoom).
class StatusPart final : public QLabel {
  public:
    StatusPart(QWidget* parent, int width) : QLabel(parent), width_(width) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  private:
    int width_;
};

} // namespace

void MainWindow::create_status_bar() {
    int left = 0;
    for (size_t i = 0; i < status_parts_.size(); ++i) {
        if (i < STATUS_EDGES.size()) {
            // Up to its edge; the first part wider if the font needs it for
            // its longest text. Longer tape and card texts are cut (the
            // whole text is in the tool tip).
            int width = STATUS_EDGES[i] - left;
            left = STATUS_EDGES[i];
            if (i == 0) {
                const QFontMetrics metrics(font());
                width = std::max(
                    width,
                    metrics.horizontalAdvance(QStringLiteral("VG5000 v1.2  48K  40000kHz")) + 12);
            }
            status_parts_[i] = new StatusPart(this, width);
            statusBar()->addWidget(status_parts_[i]);
        } else {
            status_parts_[i] = new StatusPart(this, 0);
            statusBar()->addWidget(status_parts_[i], 1);
        }
    }
    statusBar()->setSizeGripEnabled(true);
}

QAction* MainWindow::menu_action(int command) const {
    for (const auto& [id, action] : actions_)
        if (id == command)
            return action;
    return nullptr;
}

void MainWindow::apply_language() {
    qt_translations_apply(system_->settings.language);
    setWindowTitle(QString::asprintf(ui_text(0), version_string_.c_str()));
    for (size_t m = 0; m < menus_.size(); ++m)
        menus_[m]->setTitle(QString::fromUtf8(ui_text(MENU_TABLE[m].title)));
    auto relabel = [this](const MenuItem& item) {
        if (QAction* action = menu_action(item.command))
            action->setText(QString::fromUtf8(ui_text(item.text)));
    };
    for (const MenuDef& menu : MENU_TABLE)
        for (int i = 0; i < menu.count; ++i)
            relabel(menu.items[static_cast<size_t>(i)]);
    relabel(EXIT_ITEM);
}

// ---------------------------------------------------------------- state

void MainWindow::pause_set(bool on) {
    if (!debugger_window.isNull())
        return;
    paused_ = on;
    menu_action(CMD_PAUSE)->setChecked(on);
}

void MainWindow::status_update() {
    const Settings& s = system_->settings;
    const int version = s.basic_rom;
    status_parts_[0]->setText(QString::asprintf("VG5000 v1.%i  %iK  %ikHz", version,
                                                (s.ram_expansion + 1) * 16, s.clock_khz));
    const StatusTexts texts = host_status_texts(*system_);
    for (int part : {1, 2}) {
        const QString text = QString::fromUtf8(part == 1 ? texts.tape.c_str() : texts.sd.c_str());
        status_parts_[static_cast<size_t>(part)]->setText(text);
        status_parts_[static_cast<size_t>(part)]->setToolTip(text);
    }
    status_parts_[3]->clear();
}

void MainWindow::status_refresh() {
    if (!fullscreen())
        status_update();
}

void MainWindow::menu_update_states() {
    menu_action(CMD_TAPE_LOAD)->setEnabled(true);
    menu_action(CMD_SD_LOAD)->setEnabled(true);
    menu_action(CMD_TAPE_UNLOAD)->setEnabled(host_tape_mounted(*system_));
    menu_action(CMD_SD_UNLOAD)->setEnabled(host_sd_mounted(*system_));
}

// ---------------------------------------------------------------- commands

void MainWindow::run_command(int command) {
    System& sys = *system_;
    switch (command) {
    case CMD_TAPE_LOAD:
        host_tape_load(sys);
        tape_window_refresh(*this);
        break;
    case CMD_TAPE_UNLOAD:
        host_tape_unload(sys);
        tape_window_refresh(*this);
        break;
    case CMD_SD_LOAD:
        host_sd_load(sys);
        break;
    case CMD_SD_UNLOAD:
        host_sd_unload(sys);
        break;
    case CMD_KEYSIM:
        show_keysim_window(*this);
        break;
    case CMD_SCREENSHOT:
        host_screenshot_menu(sys);
        break;
    case CMD_SNAPSHOT_SAVE:
        host_snapshot_menu_save(sys);
        break;
    case CMD_SNAPSHOT_RESTORE:
        host_snapshot_menu_restore(sys);
        break;
    case CMD_PAUSE:
        pause_set(!paused_);
        // A locked pause keeps the check mark on the real state.
        menu_action(CMD_PAUSE)->setChecked(paused_);
        break;
    case CMD_PROGRAM_RESET:
        program_reset(sys);
        break;
    case CMD_HARD_RESET:
        host_hard_reset(sys);
        break;
    case CMD_EXIT:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case CMD_OPTIONS:
        show_options_dialog(*this);
        break;
    case CMD_KEYMAP:
        show_keymap_window(*this);
        break;
    case CMD_GRAPHIC_KEYBOARD:
        show_graphic_keyboard(*this);
        break;
    case CMD_TAPE_WINDOW:
        show_tape_window(*this);
        break;
    case CMD_DEBUGGER:
        show_debugger_window(*this);
        break;
    case CMD_HELP:
        show_help_window(*this);
        break;
    case CMD_ABOUT:
        show_about_box(*this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- keys

bool MainWindow::key_down(int qt_key, std::uint32_t native_scan_code, bool auto_repeat) {
    if (auto_repeat)
        return false;
    System& sys = *system_;
    switch (qt_key) {
    case Qt::Key_Pause:
        pause_set(!paused_);
        return true;
    case Qt::Key_Escape:
        program_reset(sys);
        return true;
    case Qt::Key_PageUp:
        display_set_fullscreen(true);
        return true;
    case Qt::Key_PageDown:
        display_set_fullscreen(false);
        return true;
    case Qt::Key_F1:
        sys.video.force_mono = 1;
        return true;
    case Qt::Key_F8:
        host_snapshot_quick_restore(sys);
        return true;
    case Qt::Key_F9:
        run_command(CMD_DEBUGGER);
        return true;
    case Qt::Key_F11:
        host_snapshot_quick_save(sys);
        return true;
    case Qt::Key_F12:
        host_screenshot_quick(sys);
        return true;
    default:
        break;
    }
    pause_set(false);
    pc_key_event(sys, static_cast<uint32_t>(pc_key_from_x11(native_scan_code)), false);
    return false;
}

void MainWindow::key_up(int qt_key, std::uint32_t native_scan_code, bool auto_repeat) {
    (void)qt_key;
    // The toolkit reports a held key's repeats as release-press pairs; the
    // key stays down until its real release.
    if (auto_repeat)
        return;
    System& sys = *system_;
    pc_key_event(sys, static_cast<uint32_t>(pc_key_from_x11(native_scan_code)), true);
    sys.video.force_mono = 0;
}

// ---------------------------------------------------------------- timer

void MainWindow::tick() {
    System& sys = *system_;
    if (host_sim_state(sys) == 1)
        host_sim_tick(sys);
    if (host_sim_state(sys) <= 0)
        sound_pump(sound_, sys);
    if (joysticks_)
        joysticks_->poll(sys);
}

// ---------------------------------------------------------------- start-up

void MainWindow::startup(const StartupOptions& options) {
    System& sys = *system_;
    started_ = true;
    // Settings (the language, and the About box on a first run).
    startup_steps_.emplace_back("settings");
    const SettingsLoadResult loaded = settings_load(sys);
    apply_language();
    if (!loaded.file_valid) {
        startup_steps_.emplace_back("about");
        show_about_box(*this);
    }

    startup_steps_.emplace_back("display");
    if (screen_->image().isNull()) {
        fatal_box(19, 0);
        return;
    }

    startup_steps_.emplace_back("sound");
    SoundDevice* device = options.sound_device;
    if (device == nullptr) {
        std::string error;
        std::unique_ptr<SdlSoundDevice> sdl = SdlSoundDevice::open(sound_, &error);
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

    startup_steps_.emplace_back("joysticks");
    if (options.joysticks)
        joysticks_ = HostJoysticks::start();

    startup_steps_.emplace_back("window_fit_zoom");
    show();
    window_fit_zoom();

    startup_steps_.emplace_back("timer");
    if (options.timer) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &MainWindow::tick);
        timer_->start(1);
    }

    // Firmware (missing images are warned from the event loop), then the
    // first hard reset, which also mounts the tape and card of the settings.
    startup_steps_.emplace_back("firmware");
    if (options.firmware_folders.empty())
        firmware_load_default(sys);
    else
        firmware_load(sys, options.firmware_folders);
    startup_steps_.emplace_back("hard_reset");
    hard_reset(sys);
    startup_steps_.emplace_back("menu_update_states");
    menu_update_states();
    status_refresh();
    display_refresh();
}

// ---------------------------------------------------------------- shut-down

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
    System& sys = *system_;
    if (use_normal_size) {
        if (!normal_picture_.isEmpty()) {
            const QSize zoom = zoom_for_picture_size(normal_picture_);
            sys.settings.zoom_width_pct = zoom.width();
            sys.settings.zoom_height_pct = zoom.height();
        }
    } else if (isVisible()) {
        zoom_from_window();
    }
    settings_save(sys);
    host_write_back(sys);
}

} // namespace quibel
