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

#include <span>

#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "machine/system.h"

namespace quibel {

namespace {
QString tr_text(int index) {
    return QString::fromUtf8(ui_text(index));
}
} // namespace

void update_options_commands(MainWindow& main) {
    const bool enabled = main.keysim_window.isNull() && main.keymap_window.isNull();
    for (int command : {CMD_OPTIONS, CMD_KEYMAP})
        if (QAction* a = main.menu_action(command))
            a->setEnabled(enabled);
}

KeysimWindow::KeysimWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("quibelkeybsimulation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(120));
    // Dialog keys: Escape is "Quit", Enter "Simulate with the text file".
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        new QShortcut(QKeySequence(key), this, this, &KeysimWindow::simulate_file);
    auto* layout = new QVBoxLayout(this);

    auto* file_group = new QGroupBox(tr_text(121), this);
    auto* fl = new QHBoxLayout(file_group);
    path_ = new QLineEdit(file_group);
    path_->setMaxLength(PATH_SIZE - 1);
    path_->setText(QString::fromUtf8(main.system().settings.text_file_path.data()));
    path_->setMinimumWidth(360);
    auto* browse_button = new QPushButton(tr_text(122), file_group);
    browse_button->setAutoDefault(false);
    connect(browse_button, &QPushButton::clicked, this, &KeysimWindow::browse);
    fl->addWidget(path_, 1);
    fl->addWidget(browse_button);
    layout->addWidget(file_group);

    auto* explanation = new QLabel(tr_text(123), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    per_key_ = new QRadioButton(tr_text(124), this);
    per_line_ = new QRadioButton(tr_text(125), this);
    per_line_->setChecked(true);
    connect(per_key_, &QRadioButton::toggled, this, &KeysimWindow::apply_speed);
    layout->addWidget(per_key_);
    layout->addWidget(per_line_);
    main.system().keysim.chars_per_tick = SIM_CHARS_PER_LINE;

    auto* buttons = new QHBoxLayout;
    auto* quit = new QPushButton(tr_text(127), this);
    auto* clipboard = new QPushButton(tr_text(128), this);
    auto* file = new QPushButton(tr_text(129), this);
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
    main_.system().keysim.chars_per_tick =
        per_key_->isChecked() ? SIM_CHARS_PER_KEYSTROKE : SIM_CHARS_PER_LINE;
}

void KeysimWindow::browse() {
    System& sys = main_.system();
    auto& field = sys.settings.text_file_path;
    const auto chosen = main_.choose_file(FileKind::txt, field.data());
    if (chosen && path_set(sys, std::span<char>(field.data(), field.size()), *chosen))
        path_->setText(QString::fromUtf8(field.data()));
}

void KeysimWindow::simulate_clipboard() {
    System& sys = main_.system();
    apply_speed();
    const QString text = QApplication::clipboard()->text();
    sim_load_clipboard(sys, text.toStdString());
    sim_start(sys);
}

void KeysimWindow::simulate_file() {
    System& sys = main_.system();
    apply_speed();
    auto& field = sys.settings.text_file_path;
    path_set(sys, std::span<char>(field.data(), field.size()), path_->text().toStdString());
    // A file that cannot be read (too large, not a regular file...) is told
    // with the reason; nothing is typed.
    if (FileOutcome r = sim_load_file(sys); !r)
        main_.warning_box(UI_TEXT_FILE_NOT_READ, field.data(), r);
    sim_start(sys);
}

void KeysimWindow::closeEvent(QCloseEvent* event) {
    sim_stop(main_.system());
    main_.keysim_window.clear();
    update_options_commands(main_);
    event->accept();
}

void show_keysim_window(MainWindow& main) {
    if (main.keysim_window) {
        main.keysim_window->raise();
        main.keysim_window->activateWindow();
        return;
    }
    auto* w = new KeysimWindow(main, &main);
    main.keysim_window = w;
    update_options_commands(main);
    w->show();
}

} // namespace quibel
