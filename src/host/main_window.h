// The main window: the emulated screen between a menu bar and a
// four-part status bar, the timer that drives the machine, the keyboard
// and joystick input, and the host services the emulation asks for.
//
// Everything here runs on the user-interface thread; only the audio device's
// buffer-done notice (sound_output.h) arrives on another thread.
#pragma once

#include "frontend/emulator.h"
#include "frontend/paths.h"
#include "host/command_line.h"
#include "host/frame_delay.h"
#include "host/sound_output.h"
#include "host/ui_text.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMoveEvent;
class QMenu;
class QTimer;
class QToolButton;

namespace quibel {

class MainWindow;
class ScreenWidget;
class HostJoysticks;
class StatusNotice;

// Period of the main timer: 1 ms while the keyboard simulation types (one
// typing step per tick), 20 ms while the machine runs flat out, otherwise
// the period of the sound latency choice (SoundLatencyProfile::tick_ms).
inline constexpr int TICK_TYPING_MS = 1;
inline constexpr int TICK_FAST_MS = 20;

// The menu bar's commands. Each is connected to what it does where the
// menus are built (main_window_menus.cpp); triggering one runs it, as its
// menu item or its shortcut does.
struct MainActions {
    // File
    QAction* open = nullptr;
    QAction* tape_load = nullptr;
    QAction* tape_unload = nullptr;
    QAction* tape_save_k7 = nullptr;
    QAction* program_export_text = nullptr;
    QAction* text_import_tape = nullptr;
    QAction* sd_load = nullptr;
    QAction* sd_unload = nullptr;
    QAction* keysim = nullptr;
    QAction* screenshot = nullptr;
    QAction* quick_screenshot = nullptr;
    QAction* snapshot_save = nullptr;
    QAction* quick_save = nullptr;
    QAction* snapshot_restore = nullptr;
    QAction* quick_restore = nullptr;
    QAction* pause = nullptr; // checkable
    QAction* program_reset = nullptr;
    QAction* hard_reset = nullptr;
    QAction* exit = nullptr;
    // Options
    QAction* settings = nullptr;
    QAction* keymap = nullptr;
    QAction* natural_keyboard = nullptr; // checkable
    QAction* turbo = nullptr;            // checkable
    QAction* full_screen = nullptr;      // checkable
    QAction* firmware = nullptr;
    // Tools
    QAction* graphic_keyboard = nullptr;
    QAction* tape_window = nullptr;
    QAction* debugger = nullptr;
    // Help
    QAction* help = nullptr;
    QAction* about = nullptr;
};

// What the chosen file is for: reading an existing file, reading one or
// making it new (a tape or card of a new name, after a question), writing.
enum class FileAction : uint8_t { open, open_or_create, save };

// Kinds of file the chooser offers.
enum class FileKind : uint8_t { k7, sd, bmp, mrx, txt, bin, sym };

// What start-up does beyond the fixed steps; tests change these.
struct StartupOptions {
    // Firmware folders searched in order; empty: the default folders.
    std::vector<std::filesystem::path> firmware_folders;
    // Audio device to pace the emulation; null: the SDL2 device (or the
    // steady clock when it cannot be opened). Not owned.
    SoundDevice* sound_device = nullptr;
    // Open the host joysticks.
    bool joysticks = true;
    // Start the 1 ms timer (tests drive tick() by hand when false).
    bool timer = true;
    // Folders of the settings and quick files; unset: as paths_resolve finds
    // them for the current folder (XDG folders, or the current folder in
    // portable mode).
    std::optional<AppPaths> paths;
    // The command line: options over the settings, full screen, the file to
    // open once the machine has started.
    CommandLine command_line;
    // The keyboard mode a first run (no valid settings file) takes: main()
    // passes the one that fits the user's layout (natural typing unless it
    // is AZERTY); unset keeps the settings' default.
    std::optional<bool> first_run_natural_keyboard;
};

// Host key of the fast-forward key (the key left of 1, which the default
// map leaves free), as a key map code: the machine runs flat out while held.
inline constexpr int32_t FAST_FORWARD_KEY = 0x029;
// Sound buffers run per timer tick while the machine runs flat out.
inline constexpr int FAST_FORWARD_BUFFERS = 8;
// Ticks without a tape byte after which the tape counts as stopped (half a
// second of the ticks of a machine running flat out).
inline constexpr int TAPE_QUIET_TICKS = 500 / TICK_FAST_MS;
// How long the notice of full screen's keys stays, and a file's notice.
inline constexpr int FULLSCREEN_NOTICE_MS = 3000;
inline constexpr int FILE_NOTICE_MS = 10000;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow();
    ~MainWindow() override;

    // Start-up after the window, its menu and status bar exist: settings
    // (About box on a first run), display, sound, joysticks, window size,
    // timer, firmware, first hard reset, menu states.
    void startup(const StartupOptions& options = {});

    // The start-up steps in the order they ran (names as in startup()).
    const std::vector<std::string>& startup_steps() const { return startup_steps_; }

    Emulator& emulator() { return *emu_; }
    const Emulator& emulator() const { return *emu_; }
    SoundOutput& sound() { return sound_; }
    const std::string& version_string() const { return version_string_; }

    // Processor pause, kept by the emulator. Inert while the debugger window
    // exists (the debugger drives the processor itself): it opens with
    // saved = paused(), pause_set(true), then sets `debugger_window`; it
    // closes by clearing the handle and calling pause_set(saved).
    bool paused() const { return emu_->paused(); }
    void pause_set(bool on);

    // Acts on what the emulator reported: status bar, menu states and the
    // tape window at once; warnings are shown from the event loop (at once
    // when `from_event_loop`). Called after every tick and command, and from
    // the event loop when the emulator queues an event.
    void events_process(bool from_event_loop = false);

    // Status bar: writes the three texts / the same unless full screen.
    void status_update();
    void status_refresh();
    // Greys the tape's and the card's commands without a tape or a card.
    void menu_update_states();
    // Window title and menu texts in the current language; item states kept.
    void apply_language();

    // Display. The refresh copies the finished frame and schedules one
    // repaint; several refreshes before the repaint draw only the newest.
    void display_refresh();
    // Shows the held-back frame whose sound is being heard now.
    void display_heard();
    void display_set_fullscreen(bool on);
    // Full-screen mode; the flag lives in the snapshot state, which a
    // restore sets without switching the window.
    bool fullscreen() const;
    // Window size from the zoom settings, and back (rounded to nearest %).
    void window_fit_zoom();
    void zoom_from_window();
    // Size of the picture area (the screen between menu and status bar).
    QSize picture_size() const;
    // The picture area changed size (kept while the window is normal).
    void picture_resized(QSize picture);
    // The picture options of the settings, given to the picture area.
    void picture_options_apply();
    // The pointer moved over the window (its coordinates): in full screen,
    // at the top edge it shows the menu bar, away from it hides it again.
    void pointer_moved(QPoint at);

    // A file just written, named in the status bar after `what` ("New
    // screenshot saved"); a click there opens its folder. In full screen,
    // a notice over the picture instead.
    void file_notice(UiText what, const std::filesystem::path& file);
    QLabel* file_notice_label() const { return file_notice_; }

    // The program went to the background (another program's window is
    // active) or came back: with "Pause when in background" the machine
    // pauses meanwhile, and goes on when the pause was that one.
    void background_set(bool in_background);

    // Message boxes (texts by UiText entry). warning_box is not modal and
    // drops a warning while another one is showing; confirm_box pauses the
    // processor while it is open and returns true for OK; fatal_box shows
    // the error and closes the main window.
    void warning_box(UiText text, std::string_view detail = {}, const FileOutcome& why = {});
    bool warning_showing() const { return warning_showing_ != nullptr; }
    bool confirm_box(UiText text, std::string_view detail = {});
    // Before a command that restarts the machine: when BASIC holds a
    // program that no tape holds (`at_risk`: a program the mounted tape does
    // not hold) and the option asks, asks Restart / Cancel (with "Don't ask
    // again", which turns the option off). True to go on.
    bool reset_confirmed(bool at_risk);
    bool reset_confirmed() { return reset_confirmed(emu_->program_unsaved()); }
    void fatal_box(UiText text);

    // File chooser for the kinds of FileKind, proposing `proposed` (empty:
    // the current folder); the chosen file, or nothing when cancelled.
    std::optional<std::string> choose_file(FileKind kind, const std::string& proposed,
                                           FileAction action = FileAction::open);
    // Answers choose_file in place of the dialog when set (tests).
    std::function<std::optional<std::string>(FileKind, const std::string&)> file_chooser;

    // A tape or card whose changes could not be written back (`why`): asks
    // Retry (the default) / Save as... / Discard, with Cancel too unless
    // `at_exit`, until the changes are written or discarded. False when
    // cancelled (the medium keeps its changes).
    bool write_back_resolve(Media media, FileOutcome why, bool at_exit);
    // The settings could not be saved at exit (`why`): says so, in a box,
    // or on the standard error when nobody is there to read it.
    void settings_not_saved(const FileOutcome& why);
    // Unloads the tape or card, asking as above when its changes cannot be
    // written back. False when it stays mounted.
    bool media_release(Media media);
    void events_process_dropping_write_back_warnings();
    // Writes back a modified tape or card before something replaces it (a
    // snapshot restore), asking as above when it cannot be written. False
    // when cancelled (the medium keeps its changes).
    bool media_write_back_settle(Media media);
    // A restored snapshot's tape whose changes cannot go to its file `path`
    // (`why`): a box that says so and offers Save as... (or keeping them in
    // memory); not modal.
    void tape_kept_box(const std::string& path, const FileOutcome& why);

    // SIGTERM, SIGINT, SIGHUP: closes the modal box that is open and the
    // first-run About box, and ends the program as its close box does,
    // settings saved and media written back.
    void quit_request();
    bool quit_requested() const { return quit_requested_; }
    // A modified tape or card could not be written back while the program
    // ended on a signal, with nobody to ask: the program exits with 1.
    bool exit_lost_data() const { return exit_lost_data_; }

    // The menu bar's commands.
    const MainActions& actions() const { return actions_; }
    QMenu* menu(int position) const { return menus_.at(static_cast<size_t>(position)); }
    QLabel* status_part(int part) const { return status_parts_.at(static_cast<size_t>(part)); }
    // The status bar's notice (hidden when none is shown): it stands in the
    // place of the four parts while shown.
    StatusNotice& action_notice() const { return *action_notice_; }

    // Key handling as the picture area receives it. `native_scan_code` is
    // the platform key code (X11/Wayland: evdev code + 8).
    // Returns true when the key was a shortcut.
    // `text` is the character the key produced (natural keyboard).
    bool key_down(int qt_key, std::uint32_t native_scan_code, bool auto_repeat,
                  const QString& text = {});
    void key_up(int qt_key, std::uint32_t native_scan_code, bool auto_repeat);
    // The keys key_down handles itself before the menu's shortcuts.
    static bool is_window_key(int qt_key, std::uint32_t native_scan_code);

    // One timer tick: joysticks, then keyboard simulation step, sound pump
    // or a flat-out run.
    void tick();
    // The sound latency of the settings: the queue's target, the device's
    // period, and the timer's period from the next tick.
    void sound_latency_apply();
    // The timer's period now (ms).
    int tick_period() const;

    // The picture area.
    ScreenWidget& screen() { return *screen_; }

    // Where the settings, quick files and added firmware go, and the
    // firmware folders searched.
    const AppPaths& paths() const { return paths_; }
    const std::vector<std::filesystem::path>& firmware_folders() const { return firmware_folders_; }
    // Reads the firmware again and hard-resets (after images were added).
    void firmware_reload();
    // Opens the Firmware window, or brings it to the front.
    void firmware_window_show();

    // Rebuilds the Recent files submenu from the settings.
    void recent_menu_update();
    // The machine runs flat out: Turbo, the fast-forward key held, or the
    // tape moving with "Speed up while the tape runs".
    bool fast_forward() const;
    // Natural keyboard: keys type the character they show.
    bool natural_keyboard() const;
    void natural_keyboard_set(bool on);
    // The status bar's button that shows the keyboard mode and switches it.
    QToolButton* keyboard_mode_button() const { return keyboard_mode_; }

    // Handles of the single-instance modeless windows; null while closed.
    // Each window's code sets its handle when it opens it; QPointer clears it
    // when the window is destroyed, and a window that only hides on close
    // clears it itself.
    QPointer<QWidget> keymap_window;
    QPointer<QWidget> keysim_window;
    QPointer<QWidget> graphic_keyboard;
    QPointer<QWidget> tape_window;
    QPointer<QWidget> help_window;
    QPointer<QWidget> debugger_window;
    QPointer<QWidget> firmware_window;
    QPointer<QWidget> about_box;
    // The debugger window's watched expressions, kept from one opening to
    // the next.
    std::vector<std::string> debugger_watches;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void menu_create();
    void status_bar_create();
    void keyboard_mode_create();
    void keyboard_mode_show();
    void shut_down(bool use_normal_size);
    void title_update();
    void speed_measure(bool fast);
    // The windows owned by this one (tool windows, dialogs).
    QList<QPointer<QWidget>> tool_windows() const;
    void sound_open_failed_box(const std::string& reason);

    std::unique_ptr<Emulator> emu_;
    SoundOutput sound_;
    // While the sound paces the machine, the picture is held back by the
    // sound still queued (frame_delay.h); shown at once otherwise.
    FrameDelay frame_delay_;
    bool picture_delayed_ = false;
    std::unique_ptr<SoundDevice> own_sound_device_;
    std::unique_ptr<HostJoysticks> joysticks_;
    std::string version_string_;
    std::vector<std::string> startup_steps_;
    bool started_ = false;
    bool events_pending_ = false; // events_process is queued
    bool shut_down_done_ = false;
    bool quit_requested_ = false;
    bool exit_lost_data_ = false;
    bool startup_done_ = false;
    bool dropping_write_back_warnings_ = false;
    QByteArray windowed_geometry_;
    QSize normal_picture_;
    // Position of the normal window, kept while it is maximised or full.
    std::optional<QPoint> normal_position_;
    bool paused_by_background_ = false;
    QLabel* file_notice_ = nullptr;
    QPointer<QWidget> warning_showing_;
    ScreenWidget* screen_ = nullptr;
    QTimer* timer_ = nullptr;
    std::array<QMenu*, 4> menus_{};
    std::array<QLabel*, 4> status_parts_{};
    StatusNotice* action_notice_ = nullptr;
    QToolButton* keyboard_mode_ = nullptr;
    MainActions actions_;
    // The menus' titles and the commands' texts, relabelled in each language.
    std::vector<std::pair<QAction*, UiText>> action_texts_;
    QMenu* recent_menu_ = nullptr;
    AppPaths paths_;
    std::vector<std::filesystem::path> firmware_folders_;
    bool fast_key_held_ = false;
    bool turbo_ = false;
    int32_t last_tape_position_ = 0;
    bool tape_moving_ = false;
    int tape_quiet_ticks_ = 0;
    // Speed while running flat out: emulated over real time, measured every
    // half second.
    QElapsedTimer speed_clock_;
    uint64_t speed_samples_ = 0;
    int speed_ratio_ = 0;
};

} // namespace quibel
