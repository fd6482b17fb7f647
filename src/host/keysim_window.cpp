/*
 * Has the emulator type a text taken from a file or from the clipboard. Both ways first pass on
 * the chosen refresh rate, then hand over the text or start the file; the emulator does the typing
 * and keeps the file's path, which the window copies into its field. One such window exists at a
 * time, held in the main window's keysim_window pointer, and closing it stops the typing. The
 * enabling of the menu commands shared with the key map window is here too.
 */
#include "host/keysim_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

namespace {
QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}
} // namespace

void options_commands_update(MainWindow& main) {
    // Both pointers count, so closing one window leaves the commands grey while the other is still
    // open. Callers set or clear their pointer before they call this.
    const bool enabled = main.keysim_window.isNull() && main.keymap_window.isNull();
    for (QAction* a : {main.actions().settings, main.actions().keymap})
        if (a != nullptr)
            a->setEnabled(enabled);
}

KeysimWindow::KeysimWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("keysim_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(UiText::keysim_title));
    // Dialog keys: Escape is "Quit", Enter "Simulate with the text file".
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // Qt tells the main Enter key (Key_Return) from the one on the keypad (Key_Enter), so each
    // needs its shortcut.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        new QShortcut(QKeySequence(key), this, this, &KeysimWindow::simulate_file);
    auto* layout = new QVBoxLayout(this);

    auto* file_group = new QGroupBox(tr_text(UiText::keysim_text_file), this);
    auto* fl = new QHBoxLayout(file_group);
    path_ = new QLineEdit(file_group);
    path_->setText(QString::fromStdString(main.emulator().type_file()));
    path_->setMinimumWidth(360);
    auto* browse_button = new QPushButton(tr_text(UiText::browse), file_group);
    browse_button->setAutoDefault(false);
    connect(browse_button, &QPushButton::clicked, this, &KeysimWindow::browse);
    fl->addWidget(path_, 1);
    fl->addWidget(browse_button);
    layout->addWidget(file_group);

    auto* explanation = new QLabel(tr_text(UiText::keysim_how_to), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    per_key_ = new QRadioButton(tr_text(UiText::keysim_refresh_each_key), this);
    per_line_ = new QRadioButton(tr_text(UiText::keysim_refresh_each_line), this);
    per_line_->setChecked(true);
    // One connection serves both choices: radio buttons with the same parent exclude each other,
    // so choosing either one toggles per_key_.
    connect(per_key_, &QRadioButton::toggled, this, &KeysimWindow::apply_speed);
    layout->addWidget(per_key_);
    layout->addWidget(per_line_);
    // Checking per_line_ above does not toggle per_key_, so the emulator has to be told the
    // starting choice here; it may still have the one from an earlier window.
    main.emulator().type_speed_set(false);

    auto* buttons = new QHBoxLayout;
    auto* quit = new QPushButton(tr_text(UiText::quit), this);
    auto* clipboard = new QPushButton(tr_text(UiText::keysim_from_clipboard), this);
    auto* file = new QPushButton(tr_text(UiText::keysim_from_text_file), this);
    quit->setAutoDefault(false);
    clipboard->setAutoDefault(false);
    file->setDefault(true);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(clipboard, &QPushButton::clicked, this, &KeysimWindow::simulate_clipboard);
    connect(file, &QPushButton::clicked, this, &KeysimWindow::simulate_file);
    buttons->addWidget(quit);
    buttons->addStretch(1);
    buttons->addWidget(clipboard);
    buttons->addWidget(file);
    layout->addLayout(buttons);
}

void KeysimWindow::apply_speed() {
    main_.emulator().type_speed_set(per_key_->isChecked());
}

void KeysimWindow::browse() {
    Emulator& emu = main_.emulator();
    const auto chosen = main_.choose_file(FileKind::txt, emu.type_file());
    // A cancelled choice or a refused path leaves the field as it was. The field shows the path as
    // the emulator keeps it.
    if (chosen && emu.type_file_set(*chosen))
        path_->setText(QString::fromStdString(emu.type_file()));
}

void KeysimWindow::simulate_clipboard() {
    apply_speed();
    const QString text = QApplication::clipboard()->text();
    // toStdString gives UTF-8, so an accented letter reaches the emulator as several bytes.
    main_.emulator().type_text(text.toStdString());
}

void KeysimWindow::simulate_file() {
    Emulator& emu = main_.emulator();
    apply_speed();
    // The path may have been typed by hand, which nothing has passed on yet, so it is taken from
    // the field before the start.
    emu.type_file_set(path_->text().toStdString());
    // A file that cannot be read (too large, not a regular file...) is told
    // with the reason; nothing is typed.
    if (FileOutcome r = emu.type_file_start(); !r)
        main_.warning_box(UiText::file_cannot_be_read, emu.type_file(), r);
}

void KeysimWindow::closeEvent(QCloseEvent* event) {
    // Typing does not outlive the window that controls it.
    main_.emulator().type_stop();
    // Must precede the update, which would otherwise still see this window as open.
    main_.keysim_window.clear();
    options_commands_update(main_);
    event->accept();
}

void keysim_window_show(MainWindow& main) {
    // An open window is only brought to the front, with its path and refresh choice untouched.
    if (main.keysim_window) {
        main.keysim_window->raise();
        main.keysim_window->activateWindow();
        return;
    }
    auto* w = new KeysimWindow(main, &main);
    main.keysim_window = w;
    options_commands_update(main);
    w->show();
}

} // namespace quibel
