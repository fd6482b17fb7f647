// The main window: menu, status bar, keys, timer, start-up and shut-down.
#include "host/main_window.h"

#include "host/firmware_window.h"
#include "host/host_commands.h"
#include "host/icon_art.h"
#include "host/joysticks.h"
#include "host/open_file.h"
#include "host/qt_translations.h"
#include "host/screen_widget.h"
#include "host/tape_commands.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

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
    std::array<MenuItem, 21> items;
    int count;
};

constexpr std::array<MenuDef, 4> MENU_TABLE{{
    {48,
     {{{CMD_OPEN, UI_TEXT_OPEN},
       {CMD_TAPE_LOAD, 49},
       {CMD_TAPE_UNLOAD, 50},
       {CMD_TAPE_SAVE_K7, UI_TEXT_TAPE_SAVE_K7},
       {CMD_PROGRAM_EXPORT_TEXT, UI_TEXT_EXPORT_PROGRAM},
       {CMD_TEXT_IMPORT_TAPE, UI_TEXT_IMPORT_TEXT},
       {CMD_SD_LOAD, 46},
       {CMD_SD_UNLOAD, 47},
       {CMD_KEYSIM, 51},
       {0, 0},
       {CMD_SCREENSHOT, 52},
       {CMD_QUICK_SCREENSHOT, UI_TEXT_QUICK_SCREENSHOT},
       {CMD_SNAPSHOT_SAVE, 53},
       {CMD_QUICK_SAVE, UI_TEXT_QUICK_SAVE},
       {CMD_SNAPSHOT_RESTORE, 54},
       {CMD_QUICK_RESTORE, UI_TEXT_QUICK_RESTORE},
       {0, 0},
       {CMD_PAUSE, 55},
       {CMD_PROGRAM_RESET, 56},
       {CMD_HARD_RESET, 57},
       {0, 0}}},
     21},
    {59,
     {{{CMD_OPTIONS, 60},
       {CMD_KEYMAP, 61},
       {CMD_NATURAL_KEYBOARD, UI_TEXT_NATURAL_KEYBOARD},
       {0, 0},
       {CMD_TURBO, UI_TEXT_TURBO},
       {CMD_FULLSCREEN, UI_TEXT_FULL_SCREEN},
       {0, 0},
       {CMD_FIRMWARE, UI_TEXT_FIRMWARE}}},
     8},
    {62, {{{CMD_GRAPHIC_KEYBOARD, 63}, {CMD_TAPE_WINDOW, 64}, {CMD_DEBUGGER, 65}}}, 3},
    {66, {{{CMD_HELP, 67}, {CMD_ABOUT, 68}}}, 2},
}};
// The File menu ends with Exit after its last separator.
constexpr MenuItem EXIT_ITEM{CMD_EXIT, 58};

// Shortcuts shown in the menus' shortcut column. The picture area handles
// the same keys itself first (ScreenWidget accepts their override), so a
// key acts once.
struct MenuShortcut {
    int command;
    QKeyCombination key;
};
const MenuShortcut MENU_SHORTCUTS[] = {
    {CMD_OPEN, Qt::CTRL | Qt::Key_O},
    {CMD_QUICK_SCREENSHOT, QKeyCombination(Qt::Key_F12)},
    {CMD_QUICK_SAVE, QKeyCombination(Qt::Key_F11)},
    {CMD_QUICK_RESTORE, QKeyCombination(Qt::Key_F8)},
    {CMD_PAUSE, QKeyCombination(Qt::Key_Pause)},
    {CMD_PROGRAM_RESET, QKeyCombination(Qt::Key_Escape)},
    {CMD_DEBUGGER, QKeyCombination(Qt::Key_F9)},
    {CMD_FULLSCREEN, Qt::ALT | Qt::Key_Return},
};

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

// ---------------------------------------------------------------- window

MainWindow::MainWindow() : emu_(std::make_unique<Emulator>()) {
    // The texts follow the language setting as it changes (options dialog,
    // snapshot restore).
    ui_text_bind_language(&emu_->language_word());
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
            this, [this] { process_events(true); }, Qt::QueuedConnection);
    });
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
    emu_->frame_listener_set({});
    emu_->event_listener_set({});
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
    // Recent files, after Open...
    recent_menu_ = new QMenu(this);
    QAction* after_open = menus_[0]->actions().value(1);
    menus_[0]->insertMenu(after_open, recent_menu_);
    for (const MenuShortcut& sc : MENU_SHORTCUTS)
        if (QAction* action = menu_action(sc.command))
            action->setShortcut(QKeySequence(sc.key));
    for (int command : {CMD_PAUSE, CMD_NATURAL_KEYBOARD, CMD_TURBO, CMD_FULLSCREEN})
        menu_action(command)->setCheckable(true);
    menu_action(CMD_TAPE_UNLOAD)->setEnabled(false);
    menu_action(CMD_TAPE_SAVE_K7)->setEnabled(false);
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
    qt_translations_apply(emu_->config().language);
    title_update();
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
    recent_menu_update();
    // The open tool windows speak the new language too.
    if (auto* firmware = qobject_cast<FirmwareWindow*>(firmware_window.data()))
        firmware->refresh();
    if (started_)
        status_update();
}

void MainWindow::title_update() {
    QString title = QString::asprintf(ui_text(0), version_string_.c_str());
    if (paused())
        title += QStringLiteral(" - ") + QString::fromUtf8(ui_text(UI_TEXT_PAUSED));
    setWindowTitle(title);
}

void MainWindow::recent_menu_update() {
    if (recent_menu_ == nullptr)
        return;
    recent_menu_->setTitle(QString::fromUtf8(ui_text(UI_TEXT_RECENT_FILES)));
    recent_menu_->clear();
    const std::vector<std::string> recent = emu_->recent_files();
    if (recent.empty()) {
        recent_menu_->addAction(QString::fromUtf8(ui_text(UI_TEXT_RECENT_NONE)))->setEnabled(false);
        return;
    }
    int n = 0;
    for (const std::string& file : recent) {
        const QString path = QString::fromStdString(file);
        QAction* a = recent_menu_->addAction(
            QStringLiteral("&%1 %2").arg(++n).arg(QString(path).replace('&', "&&")));
        a->setToolTip(path);
        connect(a, &QAction::triggered, this, [this, file] {
            // Queued: opening rebuilds this menu.
            QMetaObject::invokeMethod(
                this, [this, file] { host_open_file(*this, file); }, Qt::QueuedConnection);
        });
    }
}

bool MainWindow::natural_keyboard() const {
    return emu_->desktop_options().natural_keyboard;
}

void MainWindow::natural_keyboard_set(bool on) {
    // Keys held in the other mode are let go.
    emu_->keys_release_all();
    emu_->natural_keys_clear();
    DesktopOptions options = emu_->desktop_options();
    options.natural_keyboard = on;
    emu_->desktop_options_set(options);
    menu_action(CMD_NATURAL_KEYBOARD)->setChecked(on);
}

bool MainWindow::fast_forward() const {
    return turbo_ || fast_key_held_ || (tape_moving_ && emu_->desktop_options().tape_speed_up);
}

void MainWindow::firmware_reload() {
    emu_->firmware_load(firmware_folders_);
    emu_->hard_reset();
    process_events();
    status_refresh();
}

void MainWindow::show_firmware_window() {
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

// ---------------------------------------------------------------- state

void MainWindow::pause_set(bool on) {
    if (!debugger_window.isNull())
        return;
    emu_->pause_set(on);
    menu_action(CMD_PAUSE)->setChecked(on);
    title_update();
    if (started_)
        status_refresh();
}

void MainWindow::process_events(bool from_event_loop) {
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
        case EventKind::machine_configured:
            menus = status = tape = true;
            break;
        case EventKind::warning:
            if (dropping_write_back_warnings_ && (e.warning == Warning::tape_write_back_failed ||
                                                  e.warning == Warning::sd_write_back_failed))
                break;
            // Missing firmware is what the Firmware window shows, every
            // image at once (a change of options may need another one).
            if (e.warning == Warning::firmware_missing) {
                if (!firmware_window)
                    QMetaObject::invokeMethod(
                        this, [this] { show_firmware_window(); }, Qt::QueuedConnection);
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

void MainWindow::status_update() {
    const MachineConfig c = emu_->config();
    status_parts_[0]->setText(QString::asprintf("VG5000 v1.%i  %iK  %ikHz", c.basic_rom,
                                                (c.ram_expansion + 1) * 16, c.clock_khz));
    for (int part : {1, 2}) {
        const Media media = part == 1 ? Media::tape : Media::sd;
        QString text = QString::fromStdString(emu_->media_status_text(media));
        QLabel* label = status_parts_[static_cast<size_t>(part)];
        // A file of the settings not found: its name greyed until it is back.
        const std::filesystem::path missing = emu_->media_missing(media);
        const bool greyed = text.isEmpty() && !missing.empty();
        if (greyed)
            text = QString::fromStdString(missing.filename().string());
        label->setEnabled(!greyed);
        label->setText(text);
        label->setToolTip(greyed ? QString::fromStdString(missing.string()) : text);
    }
    // The fourth part: the pause, or the speed while running flat out.
    if (paused())
        status_parts_[3]->setText(QString::fromUtf8(ui_text(UI_TEXT_PAUSED)));
    else if (fast_forward())
        status_parts_[3]->setText(
            QString::fromUtf8(ui_text(UI_TEXT_FAST)) +
            (speed_ratio_ > 0 ? QStringLiteral(" x%1").arg(speed_ratio_) : QString()));
    else
        status_parts_[3]->clear();
}

void MainWindow::status_refresh() {
    if (!fullscreen())
        status_update();
}

void MainWindow::menu_update_states() {
    menu_action(CMD_TAPE_LOAD)->setEnabled(true);
    menu_action(CMD_SD_LOAD)->setEnabled(true);
    menu_action(CMD_TAPE_UNLOAD)->setEnabled(emu_->media_mounted(Media::tape));
    menu_action(CMD_TAPE_SAVE_K7)->setEnabled(emu_->media_mounted(Media::tape));
    menu_action(CMD_SD_UNLOAD)->setEnabled(emu_->media_mounted(Media::sd));
    menu_action(CMD_FULLSCREEN)->setChecked(fullscreen());
    menu_action(CMD_TURBO)->setChecked(turbo_);
    menu_action(CMD_NATURAL_KEYBOARD)->setChecked(natural_keyboard());
}

// ---------------------------------------------------------------- commands

void MainWindow::run_command(int command) {
    switch (command) {
    case CMD_OPEN:
        host_open_dialog(*this);
        break;
    case CMD_QUICK_SCREENSHOT:
        host_screenshot_quick(*this);
        break;
    case CMD_QUICK_SAVE:
        host_snapshot_quick_save(*this);
        break;
    case CMD_QUICK_RESTORE:
        host_snapshot_quick_restore(*this);
        break;
    case CMD_FIRMWARE:
        show_firmware_window();
        break;
    case CMD_NATURAL_KEYBOARD:
        natural_keyboard_set(!natural_keyboard());
        break;
    case CMD_TURBO:
        turbo_ = !turbo_;
        menu_action(CMD_TURBO)->setChecked(turbo_);
        status_refresh();
        break;
    case CMD_FULLSCREEN:
        display_set_fullscreen(!fullscreen());
        menu_action(CMD_FULLSCREEN)->setChecked(fullscreen());
        break;
    case CMD_TAPE_LOAD:
        host_tape_load(*this);
        tape_window_refresh(*this);
        break;
    case CMD_TAPE_UNLOAD:
        host_tape_unload(*this);
        tape_window_refresh(*this);
        break;
    case CMD_TAPE_SAVE_K7:
        host_tape_save_k7(*this);
        break;
    case CMD_PROGRAM_EXPORT_TEXT:
        host_program_export_text(*this);
        break;
    case CMD_TEXT_IMPORT_TAPE:
        host_text_import_tape(*this);
        break;
    case CMD_SD_LOAD:
        host_sd_load(*this);
        break;
    case CMD_SD_UNLOAD:
        host_sd_unload(*this);
        break;
    case CMD_KEYSIM:
        show_keysim_window(*this);
        break;
    case CMD_SCREENSHOT:
        host_screenshot_menu(*this);
        break;
    case CMD_SNAPSHOT_SAVE:
        host_snapshot_menu_save(*this);
        break;
    case CMD_SNAPSHOT_RESTORE:
        host_snapshot_menu_restore(*this);
        break;
    case CMD_PAUSE:
        pause_set(!paused());
        // A locked pause keeps the check mark on the real state.
        menu_action(CMD_PAUSE)->setChecked(paused());
        break;
    case CMD_PROGRAM_RESET:
        emu_->program_reset();
        break;
    case CMD_HARD_RESET:
        host_hard_reset(*this);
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

bool MainWindow::is_window_key(int qt_key, std::uint32_t native_scan_code) {
    switch (qt_key) {
    case Qt::Key_Pause:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F1:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F11:
    case Qt::Key_F12:
        return true;
    default:
        return Emulator::key_map_code_from_x11(native_scan_code) == FAST_FORWARD_KEY;
    }
}

bool MainWindow::key_down(int qt_key, std::uint32_t native_scan_code, bool auto_repeat,
                          const QString& text) {
    if (Emulator::key_map_code_from_x11(native_scan_code) == FAST_FORWARD_KEY) {
        fast_key_held_ = true;
        status_refresh();
        return true;
    }
    if (auto_repeat)
        return false;
    switch (qt_key) {
    case Qt::Key_Pause:
        pause_set(!paused());
        return true;
    case Qt::Key_Escape:
        emu_->program_reset();
        return true;
    case Qt::Key_PageUp:
        display_set_fullscreen(true);
        return true;
    case Qt::Key_PageDown:
        display_set_fullscreen(false);
        return true;
    case Qt::Key_F1:
        emu_->monochrome_set(true);
        return true;
    case Qt::Key_F8:
        host_snapshot_quick_restore(*this);
        return true;
    case Qt::Key_F9:
        run_command(CMD_DEBUGGER);
        return true;
    case Qt::Key_F11:
        host_snapshot_quick_save(*this);
        return true;
    case Qt::Key_F12:
        host_screenshot_quick(*this);
        return true;
    default:
        break;
    }
    pause_set(false);
    if (natural_keyboard()) {
        // The character the key shows, typed with the VG5000's own SHIFT;
        // the host's Shift keys stay off the matrix. Keys without a
        // character (RETURN, arrows, CTRL...) keep their place in the map.
        const int32_t pc = Emulator::key_map_code_from_x11(native_scan_code);
        if (pc == 0x02A || pc == 0x036)
            return false;
        const char32_t ch = text.isEmpty() ? 0 : text.toUcs4().value(0);
        if (ch >= 0x20 && emu_->natural_key_press(native_scan_code, ch))
            return false;
    }
    emu_->x11_key_event(native_scan_code, false);
    return false;
}

void MainWindow::key_up(int qt_key, std::uint32_t native_scan_code, bool auto_repeat) {
    (void)qt_key;
    // The toolkit reports a held key's repeats as release-press pairs; the
    // key stays down until its real release.
    if (Emulator::key_map_code_from_x11(native_scan_code) == FAST_FORWARD_KEY) {
        if (!auto_repeat) {
            fast_key_held_ = false;
            status_refresh();
        }
        return;
    }
    if (auto_repeat)
        return;
    if (emu_->natural_key_release(native_scan_code))
        return;
    emu_->x11_key_event(native_scan_code, true);
    emu_->monochrome_set(false);
}

// ---------------------------------------------------------------- timer

void MainWindow::tick() {
    // While a text is being typed each tick is one typing step, whether or
    // not the sound device wants a buffer; then the machine runs as the
    // sound output paces it, or flat out (muted: the device gets nothing)
    // for Turbo, the fast-forward key, or a moving tape.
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
    if (emu_->typing())
        emu_->run(SOUND_BUFFER_SAMPLES);
    if (!emu_->typing()) {
        if (fast)
            emu_->run(SOUND_BUFFER_SAMPLES * FAST_FORWARD_BUFFERS);
        else
            sound_pump(sound_, *emu_);
    }
    speed_measure(fast);
    if (joysticks_)
        joysticks_->poll(*emu_);
    process_events();
    // Typing steps come once per tick, as fast as the timer goes; otherwise
    // a tick every TICK_IDLE_MS keeps the sound queue full (a buffer holds
    // 25.6 ms, eight are queued) with a tenth of the wake-ups.
    const int period = emu_->typing() ? TICK_TYPING_MS : TICK_IDLE_MS;
    if (timer_ != nullptr && timer_->interval() != period)
        timer_->setInterval(period);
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
        this, [this, path] { host_open_file(*this, path); }, Qt::QueuedConnection);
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
    if (cl.language >= 0 || cl.basic_rom >= 0 || cl.ram_expansion >= 0) {
        MachineConfig config = emu.config();
        if (cl.language >= 0)
            config.language = cl.language;
        if (cl.basic_rom >= 0)
            config.basic_rom = cl.basic_rom;
        if (cl.ram_expansion >= 0)
            config.ram_expansion = cl.ram_expansion;
        emu.configure(config);
    }
    apply_language();
    if (!settings_valid) {
        // Shown without blocking: the machine starts behind it.
        startup_steps_.emplace_back("about");
        about_box = show_about_box_modeless(*this);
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
    setAcceptDrops(true);

    startup_steps_.emplace_back("timer");
    if (options.timer) {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &MainWindow::tick);
        timer_->start(TICK_IDLE_MS);
    }

    // Firmware, then the first hard reset, which also mounts the tape and
    // card of the settings. A missing image the settings need opens the
    // Firmware window, which lists every image at once.
    startup_steps_.emplace_back("firmware");
    emu.firmware_load(firmware_folders_);
    if (!firmware_complete(emu.firmware_survey(firmware_folders_)))
        show_firmware_window();
    startup_steps_.emplace_back("hard_reset");
    emu.hard_reset();
    startup_steps_.emplace_back("menu_update_states");
    menu_update_states();
    status_refresh();
    display_refresh();
    if (cl.fullscreen)
        display_set_fullscreen(true);
    if (!cl.file.empty()) {
        startup_steps_.emplace_back("open_file");
        host_open_file(*this, cl.file);
    }
    startup_done_ = true;
    if (quit_requested_) // a signal during a box of the start-up
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::request_quit() {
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
    if (use_normal_size) {
        if (!normal_picture_.isEmpty()) {
            const QSize zoom = zoom_for_picture_size(normal_picture_);
            emu_->zoom_set(zoom.width(), zoom.height());
        }
    } else if (isVisible()) {
        zoom_from_window();
    }
    emu_->settings_save();
    // Media that cannot be written back: the user decides, nothing is lost
    // silently.
    for (const WriteBackFailure& f : emu_->write_back())
        write_back_resolve(f.media, f.why, true);
}

} // namespace quibel
