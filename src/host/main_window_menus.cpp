// The main window's menus: their commands and what each runs, their texts
// in the current language, the Recent files submenu and the items' states.
#include "host/main_window.h"

#include "host/firmware_window.h"
#include "host/host_commands.h"
#include "host/open_file.h"
#include "host/qt_translations.h"
#include "host/tape_commands.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

#include <QAction>
#include <QMenuBar>

namespace quibel {

// Actions are made with empty texts and noted in action_texts_ with their UiText; apply_language
// at the end fills them in, and does so again when the language changes. The pointers kept in
// actions_ are what menu_update_states, pause_set and the handlers below use to set check marks
// and enable items.
void MainWindow::menu_create() {
    // A menu of the menu bar, and a command in it run by `run`.
    auto menu_add = [this](size_t position, UiText title) {
        QMenu* menu = menuBar()->addMenu(QString());
        menus_.at(position) = menu;
        // A menu's title is the text of its menuAction, so titles and commands share one list and
        // one loop in apply_language.
        action_texts_.emplace_back(menu->menuAction(), title);
        return menu;
    };
    auto add = [this](QMenu* menu, UiText text, const char* name, auto run) {
        QAction* action = menu->addAction(QString());
        action->setObjectName(QString::fromUtf8(name));
        // The bool that triggered carries is dropped, as the handlers take no argument: they ask
        // the window for its state, not the check mark.
        connect(action, &QAction::triggered, this, run);
        action_texts_.emplace_back(action, text);
        return action;
    };
    // A command with a shortcut of the menus' shortcut column. The window
    // holds it too, so that the shortcut works in full screen, where the
    // menu bar is hidden; the picture area handles the same keys itself
    // first (ScreenWidget accepts their override), so a key acts once.
    auto shortcut = [this](QAction* action, QKeyCombination key) {
        action->setShortcut(QKeySequence(key));
        addAction(action);
    };
    // Qt flips the mark of a checkable action before its handler runs, so a handler whose request
    // may be refused has to set the mark again from the real state.
    auto checkable = [](QAction* action) {
        action->setCheckable(true);
        return action;
    };
    MainActions& a = actions_;

    QMenu* file = menu_add(0, UiText::menu_file);
    a.open = add(file, UiText::menu_open, "open", [this] { host_file_open_dialog(*this); });
    shortcut(a.open, Qt::CTRL | Qt::Key_O);
    // Not in action_texts_: recent_menu_update sets its title together with its items.
    recent_menu_ = new QMenu(this);
    file->addMenu(recent_menu_);
    a.tape_load = add(file, UiText::menu_tape_load, "tape_load", [this] {
        host_tape_load(*this);
        tape_window_refresh(*this);
    });
    a.tape_unload = add(file, UiText::menu_tape_unload, "tape_unload", [this] {
        host_tape_unload(*this);
        tape_window_refresh(*this);
    });
    a.tape_save_k7 =
        add(file, UiText::menu_tape_save_k7, "tape_save_k7", [this] { host_tape_save_k7(*this); });
    a.program_export_text = add(file, UiText::menu_program_export_text, "program_export_text",
                                [this] { host_program_export_text(*this); });
    a.text_import_tape = add(file, UiText::menu_text_import_tape, "text_import_tape",
                             [this] { host_text_import_tape(*this); });
    a.sd_load = add(file, UiText::menu_sd_load, "sd_load", [this] { host_sd_load(*this); });
    a.sd_unload = add(file, UiText::menu_sd_unload, "sd_unload", [this] { host_sd_unload(*this); });
    a.keysim = add(file, UiText::menu_keysim, "keysim", [this] { keysim_window_show(*this); });
    file->addSeparator();
    a.screenshot =
        add(file, UiText::menu_screenshot, "screenshot", [this] { host_screenshot_menu(*this); });
    a.quick_screenshot = add(file, UiText::menu_quick_screenshot, "quick_screenshot",
                             [this] { host_screenshot_quick(*this); });
    shortcut(a.quick_screenshot, QKeyCombination(Qt::Key_F12));
    a.snapshot_save = add(file, UiText::menu_snapshot_save, "snapshot_save",
                          [this] { host_snapshot_menu_save(*this); });
    a.quick_save = add(file, UiText::menu_quick_save, "quick_save",
                       [this] { host_snapshot_quick_save(*this); });
    shortcut(a.quick_save, QKeyCombination(Qt::Key_F11));
    a.snapshot_restore = add(file, UiText::menu_snapshot_restore, "snapshot_restore",
                             [this] { host_snapshot_menu_restore(*this); });
    a.quick_restore = add(file, UiText::menu_quick_restore, "quick_restore",
                          [this] { host_snapshot_quick_restore(*this); });
    shortcut(a.quick_restore, QKeyCombination(Qt::Key_F8));
    file->addSeparator();
    // Asks for the opposite of paused(). pause_set returns at once while the debugger window
    // exists, and the mark Qt has flipped would then be wrong without the last line.
    a.pause = checkable(add(file, UiText::menu_pause, "pause", [this] {
        pause_set(!paused());
        // A locked pause keeps the check mark on the real state.
        actions_.pause->setChecked(paused());
    }));
    shortcut(a.pause, QKeyCombination(Qt::Key_Pause));
    a.program_reset =
        add(file, UiText::menu_program_reset, "program_reset", [this] { emu_->program_reset(); });
    shortcut(a.program_reset, QKeyCombination(Qt::Key_Escape));
    a.hard_reset =
        add(file, UiText::menu_hard_reset, "hard_reset", [this] { host_hard_reset(*this); });
    file->addSeparator();
    a.exit = add(file, UiText::menu_exit, "exit", [this] {
        // Queued, so that the window closes from the event loop, after the menu has finished
        // handling this click.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });

    QMenu* options = menu_add(1, UiText::menu_options);
    a.settings =
        add(options, UiText::menu_settings, "settings", [this] { options_dialog_show(*this); });
    a.keymap = add(options, UiText::menu_keymap, "keymap", [this] { keymap_window_show(*this); });
    a.natural_keyboard = checkable(add(options, UiText::menu_natural_keyboard, "natural_keyboard",
                                       [this] { natural_keyboard_set(!natural_keyboard()); }));
    options->addSeparator();
    // fast_forward() reads turbo_, so the next tick runs flat out unless paused. The refresh shows
    // the state at once; the ratio joins it when speed_measure has had half a second to measure.
    a.turbo = checkable(add(options, UiText::menu_turbo, "turbo", [this] {
        turbo_ = !turbo_;
        actions_.turbo->setChecked(turbo_);
        status_refresh();
    }));
    a.full_screen = checkable(add(options, UiText::menu_full_screen, "full_screen", [this] {
        display_set_fullscreen(!fullscreen());
        actions_.full_screen->setChecked(fullscreen());
    }));
    shortcut(a.full_screen, Qt::ALT | Qt::Key_Return);
    options->addSeparator();
    a.firmware =
        add(options, UiText::menu_firmware, "firmware", [this] { firmware_window_show(); });

    QMenu* tools = menu_add(2, UiText::menu_tools);
    a.graphic_keyboard = add(tools, UiText::menu_graphic_keyboard, "graphic_keyboard",
                             [this] { graphic_keyboard_show(*this); });
    a.tape_window =
        add(tools, UiText::menu_tape_window, "tape_window", [this] { tape_window_show(*this); });
    a.debugger =
        add(tools, UiText::menu_debugger, "debugger", [this] { debugger_window_show(*this); });
    shortcut(a.debugger, QKeyCombination(Qt::Key_F9));

    QMenu* help = menu_add(3, UiText::menu_help);
    a.help = add(help, UiText::menu_help_window, "help", [this] { help_window_show(*this); });
    a.about = add(help, UiText::menu_about, "about", [this] { about_box_show(*this); });

    // These stay off until menu_update_states finds a tape or a card mounted.
    a.tape_unload->setEnabled(false);
    a.tape_save_k7->setEnabled(false);
    a.sd_unload->setEnabled(false);
    // Last, since it labels what action_texts_ holds by now and fills the Recent files submenu.
    apply_language();
}

// Puts the window into the language of the emulator's configuration, so a new language must be
// configured before the call, as OptionsDialog::apply does. ui_text_language_set comes first
// because the texts below are then looked up in that language.
void MainWindow::apply_language() {
    const Language language = emu_->config().language;
    ui_text_language_set(language);
    qt_translations_apply(language);
    title_update();
    for (const auto& [action, text] : action_texts_)
        action->setText(QString::fromUtf8(ui_text(text)));
    // Rebuilt as a whole, since its title and the line for an empty list change with the language.
    recent_menu_update();
    // The open tool windows speak the new language too.
    if (auto* firmware = qobject_cast<FirmwareWindow*>(firmware_window.data()))
        firmware->refresh();
    // Calls status_update and not status_refresh, which does nothing in full screen, so the hidden
    // status bar changes language too.
    if (started_)
        status_update();
    keyboard_mode_show();
}

void MainWindow::recent_menu_update() {
    if (recent_menu_ == nullptr)
        return;
    recent_menu_->setTitle(QString::fromUtf8(ui_text(UiText::menu_recent_files)));
    // Deletes the actions made by the last call, which the menu owns; this is why an item must not
    // open its file from inside its own signal.
    recent_menu_->clear();
    const std::vector<std::string> recent = emu_->settings().recent_files;
    if (recent.empty()) {
        recent_menu_->addAction(QString::fromUtf8(ui_text(UiText::recent_files_none)))
            ->setEnabled(false);
        return;
    }
    int n = 0;
    for (const std::string& file : recent) {
        const QString path = QString::fromStdString(file);
        // The number is the item's mnemonic, and an & in the path is doubled to be shown as
        // itself: a first file /k7/a&b.k7 gets the text "&1 /k7/a&&b.k7".
        QAction* a = recent_menu_->addAction(
            QStringLiteral("&%1 %2").arg(++n).arg(QString(path).replace('&', "&&")));
        a->setToolTip(path);
        // The path is captured by value, as `recent` is gone by the time the item is clicked.
        connect(a, &QAction::triggered, this, [this, file] {
            // Queued: opening rebuilds this menu.
            QMetaObject::invokeMethod(
                this, [this, file] { host_file_open(*this, file); }, Qt::QueuedConnection);
        });
    }
}

// Brings the items in line with the emulator and the window, after media_changed and
// machine_configured events and after the options are applied. The Pause mark is left to
// pause_set.
void MainWindow::menu_update_states() {
    const bool tape = emu_->media_mounted(Media::tape);
    actions_.tape_load->setEnabled(true);
    actions_.sd_load->setEnabled(true);
    actions_.tape_unload->setEnabled(tape);
    actions_.tape_save_k7->setEnabled(tape);
    actions_.sd_unload->setEnabled(emu_->media_mounted(Media::sd));
    actions_.full_screen->setChecked(fullscreen());
    actions_.turbo->setChecked(turbo_);
    actions_.natural_keyboard->setChecked(natural_keyboard());
}

} // namespace quibel
