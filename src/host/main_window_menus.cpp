// The main window's menus: the table of menus and items, their texts in the
// current language, the Recent files submenu, the items' states and the
// commands they run.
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

#include <array>

namespace quibel {

namespace {

struct MenuItem {
    int command; // 0: separator
    UiText text;
};

struct MenuDef {
    UiText title;
    std::array<MenuItem, 21> items;
    int count;
};

constexpr std::array<MenuDef, 4> MENU_TABLE{{
    {UiText::menu_file,
     {{{CMD_OPEN, UiText::menu_open},
       {CMD_TAPE_LOAD, UiText::menu_tape_load},
       {CMD_TAPE_UNLOAD, UiText::menu_tape_unload},
       {CMD_TAPE_SAVE_K7, UiText::menu_tape_save_k7},
       {CMD_PROGRAM_EXPORT_TEXT, UiText::menu_program_export_text},
       {CMD_TEXT_IMPORT_TAPE, UiText::menu_text_import_tape},
       {CMD_SD_LOAD, UiText::menu_sd_load},
       {CMD_SD_UNLOAD, UiText::menu_sd_unload},
       {CMD_KEYSIM, UiText::menu_keysim},
       {0, {}},
       {CMD_SCREENSHOT, UiText::menu_screenshot},
       {CMD_QUICK_SCREENSHOT, UiText::menu_quick_screenshot},
       {CMD_SNAPSHOT_SAVE, UiText::menu_snapshot_save},
       {CMD_QUICK_SAVE, UiText::menu_quick_save},
       {CMD_SNAPSHOT_RESTORE, UiText::menu_snapshot_restore},
       {CMD_QUICK_RESTORE, UiText::menu_quick_restore},
       {0, {}},
       {CMD_PAUSE, UiText::menu_pause},
       {CMD_PROGRAM_RESET, UiText::menu_program_reset},
       {CMD_HARD_RESET, UiText::menu_hard_reset},
       {0, {}}}},
     21},
    {UiText::menu_options,
     {{{CMD_OPTIONS, UiText::menu_settings},
       {CMD_KEYMAP, UiText::menu_keymap},
       {CMD_NATURAL_KEYBOARD, UiText::menu_natural_keyboard},
       {0, {}},
       {CMD_TURBO, UiText::menu_turbo},
       {CMD_FULLSCREEN, UiText::menu_full_screen},
       {0, {}},
       {CMD_FIRMWARE, UiText::menu_firmware}}},
     8},
    {UiText::menu_tools,
     {{{CMD_GRAPHIC_KEYBOARD, UiText::menu_graphic_keyboard},
       {CMD_TAPE_WINDOW, UiText::menu_tape_window},
       {CMD_DEBUGGER, UiText::menu_debugger}}},
     3},
    {UiText::menu_help,
     {{{CMD_HELP, UiText::menu_help_window}, {CMD_ABOUT, UiText::menu_about}}},
     2},
}};
// The File menu ends with Exit after its last separator.
constexpr MenuItem EXIT_ITEM{CMD_EXIT, UiText::menu_exit};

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

} // namespace

void MainWindow::menu_create() {
    auto add_item = [this](QMenu* menu, const MenuItem& item) {
        if (item.command == 0) {
            menu->addSeparator();
            return;
        }
        QAction* action = menu->addAction(QString());
        action->setData(item.command);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { command_run(command); });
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
    // The window holds the actions too, so that their shortcuts work in
    // full screen, where the menu bar is hidden.
    for (const MenuShortcut& sc : MENU_SHORTCUTS)
        if (QAction* action = menu_action(sc.command)) {
            action->setShortcut(QKeySequence(sc.key));
            addAction(action);
        }
    for (int command : {CMD_PAUSE, CMD_NATURAL_KEYBOARD, CMD_TURBO, CMD_FULLSCREEN})
        menu_action(command)->setCheckable(true);
    menu_action(CMD_TAPE_UNLOAD)->setEnabled(false);
    menu_action(CMD_TAPE_SAVE_K7)->setEnabled(false);
    menu_action(CMD_SD_UNLOAD)->setEnabled(false);
    apply_language();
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
    keyboard_mode_show();
}

void MainWindow::recent_menu_update() {
    if (recent_menu_ == nullptr)
        return;
    recent_menu_->setTitle(QString::fromUtf8(ui_text(UiText::menu_recent_files)));
    recent_menu_->clear();
    const std::vector<std::string> recent = emu_->recent_files();
    if (recent.empty()) {
        recent_menu_->addAction(QString::fromUtf8(ui_text(UiText::recent_files_none)))
            ->setEnabled(false);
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
                this, [this, file] { host_file_open(*this, file); }, Qt::QueuedConnection);
        });
    }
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

void MainWindow::command_run(int command) {
    switch (command) {
    case CMD_OPEN:
        host_file_open_dialog(*this);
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
        firmware_window_show();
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
        keysim_window_show(*this);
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
        options_dialog_show(*this);
        break;
    case CMD_KEYMAP:
        keymap_window_show(*this);
        break;
    case CMD_GRAPHIC_KEYBOARD:
        graphic_keyboard_show(*this);
        break;
    case CMD_TAPE_WINDOW:
        tape_window_show(*this);
        break;
    case CMD_DEBUGGER:
        debugger_window_show(*this);
        break;
    case CMD_HELP:
        help_window_show(*this);
        break;
    case CMD_ABOUT:
        about_box_show(*this);
        break;
    default:
        break;
    }
}

} // namespace quibel
