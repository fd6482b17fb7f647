// The main window's keys: its own shortcuts, the fast-forward key, the PC
// keys passed to the machine through the key map or, with the natural
// keyboard, by the character they type, and the status bar's button that
// shows and switches the keyboard mode.
#include "host/main_window.h"

#include "host/ui_text.h"

#include <QAction>
#include <QStatusBar>
#include <QToolButton>

namespace quibel {

bool MainWindow::natural_keyboard() const {
    return emu_->settings().desktop.natural_keyboard;
}

void MainWindow::natural_keyboard_set(bool on) {
    // Keys held in the other mode are let go.
    emu_->keys_release_all();
    emu_->natural_keys_clear();
    emu_->settings().desktop.natural_keyboard = on;
    actions_.natural_keyboard->setChecked(on);
    keyboard_mode_show();
}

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
    // The keys of the menus' shortcuts run their commands.
    case Qt::Key_Pause:
        actions_.pause->trigger();
        return true;
    case Qt::Key_Escape:
        actions_.program_reset->trigger();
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
        actions_.quick_restore->trigger();
        return true;
    case Qt::Key_F9:
        actions_.debugger->trigger();
        return true;
    case Qt::Key_F11:
        actions_.quick_save->trigger();
        return true;
    case Qt::Key_F12:
        actions_.quick_screenshot->trigger();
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
    emu_->pc_key_event(Emulator::key_map_code_from_x11(native_scan_code), false);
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
    // Any key's release ends the black-and-white override (F1), whichever
    // way the key reached the machine.
    emu_->monochrome_set(false);
    if (emu_->natural_key_release(native_scan_code))
        return;
    emu_->pc_key_event(Emulator::key_map_code_from_x11(native_scan_code), true);
}

// At the right end of the status bar: the mode in force, switched by a
// click as by the Options menu.
void MainWindow::keyboard_mode_create() {
    keyboard_mode_ = new QToolButton(this);
    keyboard_mode_->setObjectName(QStringLiteral("keyboard_mode"));
    keyboard_mode_->setAutoRaise(true);
    keyboard_mode_->setFocusPolicy(Qt::NoFocus);
    connect(keyboard_mode_, &QToolButton::clicked, this,
            [this] { natural_keyboard_set(!natural_keyboard()); });
    statusBar()->addPermanentWidget(keyboard_mode_);
    keyboard_mode_show();
}

void MainWindow::keyboard_mode_show() {
    if (keyboard_mode_ == nullptr)
        return;
    // A short name, to leave the other parts their room; the tool tip says
    // it whole.
    const bool natural = natural_keyboard();
    keyboard_mode_->setText(QString::fromUtf8(
        ui_text(natural ? UiText::keyboard_natural_short : UiText::keyboard_positional_short)));
    keyboard_mode_->setToolTip(QString::fromUtf8(ui_text(natural ? UiText::keyboard_natural
                                                                 : UiText::keyboard_positional)) +
                               QStringLiteral("\n") +
                               QString::fromUtf8(ui_text(UiText::keyboard_mode_tip)));
}

} // namespace quibel
