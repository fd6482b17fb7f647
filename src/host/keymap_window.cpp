/*
 * Assigns PC keys to the emulated keyboard and joysticks. A click on a key cap runs select_key,
 * which remembers the index, and the next key press goes through keyPressEvent to pc_key_pressed,
 * which changes the emulator's map at once, after a question when the PC key is already in use.
 * The information line is always read back from that map. The main window's keymap_window pointer
 * tells whether the window is open, and it must be up to date before options_commands_update runs.
 */
#include "host/keymap_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "frontend/emulator.h"
#include "host/graphic_keyboard.h"
#include "host/key_legends.h"
#include "host/keysim_window.h"
#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "host/value_text.h"

namespace quibel {

namespace {

QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

// The VG5000 key the next PC key press assigns; kept between openings.
int g_selected_key = 0;

// Key caps of the keyboard at the panel's proportions, scaled to the group.
class KeyboardArea : public QWidget {
  public:
    explicit KeyboardArea(QWidget* parent) : QWidget(parent) {
        setMinimumSize(KEYBOARD_PANEL_WIDTH * 3 / 4, (KEYBOARD_PANEL_HEIGHT - 40) * 3 / 4);
    }
    QSize sizeHint() const override {
        return {KEYBOARD_PANEL_WIDTH - 24, KEYBOARD_PANEL_HEIGHT - 46};
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // The keys occupy the panel below its name plate.
        const double sx = double(width()) / (KEYBOARD_PANEL_WIDTH - 20);
        // Key rectangles are in panel coordinates. The 10 and 44 taken off their positions below
        // match the margins taken off the panel size here, so at KEYBOARD_PANEL_WIDTH - 20 by
        // KEYBOARD_PANEL_HEIGHT - 44 the scale is exactly 1.
        const double sy = double(height()) / (KEYBOARD_PANEL_HEIGHT - 44);
        for (QObject* o : children()) {
            auto* b = dynamic_cast<KeyCapButton*>(o);
            if (!b)
                continue;
            const QRectF r = keyboard_key_rect(b->key_index()).translated(-10, -44);
            // toAlignedRect rounds outwards, so a cap is not cut by the scaling, though neighbours
            // may share a pixel.
            b->setGeometry(QRectF(r.left() * sx, r.top() * sy, r.width() * sx, r.height() * sy)
                               .toAlignedRect());
        }
    }
};

} // namespace

int KeymapWindow::selected_key() {
    return g_selected_key;
}

KeymapWindow::KeymapWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("keymap_window"));
    // close() also destroys the window, so closeEvent has to drop the main window's pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);

    hint1_ = new QLabel(this);
    hint2_ = new QLabel(this);
    for (QLabel* l : {hint1_, hint2_}) {
        l->setWordWrap(true);
        layout->addWidget(l);
    }

    auto* groups = new QHBoxLayout;
    keyboard_group_ = new QGroupBox(this);
    auto* kl = new QVBoxLayout(keyboard_group_);
    auto* area = new KeyboardArea(keyboard_group_);
    kl->addWidget(area);
    groups->addWidget(keyboard_group_, 1);
    // Creates the cap and files it under its index, which is also the key number the emulator is
    // asked about. Slots for which this is not called stay null.
    auto make_button = [this](int index, QWidget* parent) {
        auto* b = new KeyCapButton(index, parent);
        b->setObjectName(QStringLiteral("key%1").arg(400 + index));
        connect(b, &QAbstractButton::clicked, this, [this, index] { select_key(index); });
        buttons_[std::size_t(index)] = b;
        return b;
    };
    // These caps are in no layout: KeyboardArea places them itself whenever it is resized.
    for (int i = 0; i < MATRIX_KEY_COUNT; ++i)
        make_button(i, area);

    auto* joysticks = new QVBoxLayout;
    for (int j = 0; j < 2; ++j) {
        joystick_group_[j] = new QGroupBox(this);
        auto* g = new QGridLayout(joystick_group_[j]);
        g->setSpacing(2);
        // Each joystick takes six indexes but gets five caps: k stops at 4, so the slot at base +
        // 5 stays null and select_key refuses it.
        const int base = FIRST_JOYSTICK_KEY + 6 * j;
        // North, east, south and west around the fire button.
        const int cells[5][2] = {{0, 1}, {1, 2}, {2, 1}, {1, 0}, {1, 1}};
        for (int k = 0; k < 5; ++k) {
            KeyCapButton* b = make_button(base + k, joystick_group_[j]);
            b->setFixedSize(34, 34);
            g->addWidget(b, cells[k][0], cells[k][1]);
        }
        joysticks->addWidget(joystick_group_[j]);
    }
    joysticks->addStretch(1);
    groups->addLayout(joysticks);
    layout->addLayout(groups, 1);

    auto* info = new QHBoxLayout;
    code_label_ = new QLabel(this);
    auto make_field = [this](int chars) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        // The fields must not take the focus, or key presses would go to them instead of to
        // keyPressEvent.
        e->setFocusPolicy(Qt::NoFocus);
        // Measured with W, a wide letter, so that ordinary text of that length fits.
        e->setFixedWidth(
            QFontMetrics(e->font()).horizontalAdvance(QString(chars, QLatin1Char('W'))) + 12);
        return e;
    };
    code_ = make_field(3);
    value_ = make_field(4);
    name_ = make_field(16);
    info->addWidget(code_label_);
    info->addWidget(code_);
    info->addSpacing(16);
    info->addWidget(new QLabel(QStringLiteral("PC"), this));
    info->addWidget(value_);
    info->addWidget(name_);
    info->addStretch(1);
    default_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {default_, cancel_, ok_}) {
        // A button with the focus would take the space bar as a click, and that key could not be
        // assigned.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        info->addWidget(b);
    }
    connect(default_, &QPushButton::clicked, this, &KeymapWindow::default_values);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(ok_, &QPushButton::clicked, this, [this] {
        main_.emulator().key_map_save();
        close();
    });
    layout->addLayout(info);
    set_texts();
}

// Changes the captions only; the information line keeps its text until key_info_show runs again.
void KeymapWindow::set_texts() {
    setWindowTitle(tr_text(UiText::keymap_title));
    code_label_->setText(tr_text(UiText::keymap_scancode));
    hint1_->setText(tr_text(UiText::keymap_how_to));
    hint2_->setText(tr_text(UiText::keymap_keys_to_avoid));
    keyboard_group_->setTitle(tr_text(UiText::keymap_keyboard));
    joystick_group_[0]->setTitle(tr_text(UiText::keymap_joystick_0));
    joystick_group_[1]->setTitle(tr_text(UiText::keymap_joystick_1));
    default_->setText(tr_text(UiText::keymap_defaults));
    cancel_->setText(tr_text(UiText::cancel));
}

void KeymapWindow::release_selected_look() {
    // The index is always within the array, since select_key is the one place that changes it and
    // checks it first.
    if (KeyCapButton* b = buttons_.at(std::size_t(g_selected_key)))
        b->set_held(false);
}

void KeymapWindow::select_key(int index) {
    // The null test refuses the joystick indexes that have no cap.
    if (index < 0 || index >= KEYMAP_BUTTON_COUNT || !buttons_[std::size_t(index)])
        return;
    // Must come before the index changes, because it finds the old cap through g_selected_key.
    release_selected_look();
    g_selected_key = index;
    buttons_[std::size_t(index)]->set_held(true);
    key_info_show(index);
    // Key presses reach keyPressEvent only while the window itself has the focus, so it is taken
    // back after the click.
    setFocus();
}

void KeymapWindow::key_info_show(int index) {
    if (index < 0) {
        code_->clear();
        value_->clear();
        name_->clear();
        return;
    }
    const int32_t value = main_.emulator().key_map_code(index);
    // Two hexadecimal digits, padded with a zero: 5 is shown as "05". The PC code below gets
    // three, so 0x1e is shown as "01e".
    code_->setText(
        QStringLiteral("%1").arg(Emulator::key_matrix_code(index), 2, 16, QLatin1Char('0')));
    value_->setText(QStringLiteral("%1").arg(uint32_t(value), 3, 16, QLatin1Char('0')));
    if (value == PC_KEY_NONE) {
        name_->setText(tr_text(UiText::key_not_emulated));
    } else {
        // The legend of the user's layout, not of a US keyboard.
        const QString name = key_legend(value);
        name_->setText(name.isEmpty() ? tr_text(UiText::key_text_unknown) : name);
    }
}

void KeymapWindow::pc_key_pressed(uint32_t key_field) {
    // A key with no PC scan code cannot be assigned (it would read as "none").
    const auto value = int32_t(key_field & PC_KEY_MASK);
    if (value == PC_KEY_NONE)
        return;
    Emulator& emu = main_.emulator();
    bool answer = true;
    // A negative index means that no key holds this code, and then nothing is asked.
    if (const int index = emu.key_map_holder(value); index >= 0) {
        // Asked here with the warning caption and the key filled in.
        QMessageBox ask(QMessageBox::Warning, tr_text(UiText::warning_caption),
                        QString::fromStdString(key_in_use_question(
                            ui_text(UiText::key_in_use_question), Emulator::key_matrix_code(index),
                            Emulator::key_name(index))),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        ask.setObjectName(QStringLiteral("key_in_use"));
        // Escape counts as Cancel, so anything but OK is a refusal.
        answer = ask.exec() == QMessageBox::Ok;
    }
    // Called after a refusal as well, with the answer passed along. It gets the whole key_field,
    // while the search above used the masked code.
    emu.key_map_assign(g_selected_key, key_field, answer);
    // Shows what the map now holds, not the key just pressed, so the line is right whatever the
    // answer was.
    key_info_show(g_selected_key);
}

void KeymapWindow::default_values() {
    main_.emulator().key_map_set_default();
    // Only the look is released; g_selected_key keeps its index.
    release_selected_look();
    key_info_show(-1);
}

void KeymapWindow::keyPressEvent(QKeyEvent* event) {
    // Alt and F10 keep their meaning for the desktop, as menu keys.
    if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr ||
        event->key() == Qt::Key_F10) {
        // An ignored event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Only a plain press tells the key's own legend: with Shift, the French key marked & would be
    // learned as "1". Learning comes before the assignment so that the information line already
    // shows the new name.
    if (event->modifiers() == Qt::NoModifier)
        key_legend_learn(event->nativeScanCode(), event->text());
    pc_key_pressed(uint32_t(Emulator::key_map_code_from_x11(event->nativeScanCode())));
    event->accept();
}

// Reached by a click beside the caps: it clears the highlight and the line, as default_values
// does, without touching the map.
void KeymapWindow::mousePressEvent(QMouseEvent* event) {
    release_selected_look();
    key_info_show(-1);
    QWidget::mousePressEvent(event);
}

void KeymapWindow::closeEvent(QCloseEvent* event) {
    // Cleared first, because options_commands_update looks at this pointer; in the other order the
    // menu commands would stay grey.
    main_.keymap_window.clear();
    options_commands_update(main_);
    event->accept();
}

void keymap_window_show(MainWindow& main) {
    auto* w = qobject_cast<KeymapWindow*>(main.keymap_window.data());
    if (!w) {
        w = new KeymapWindow(main, &main);
        main.keymap_window = w;
        w->show();
    } else {
        // The language may have changed since the window was opened.
        w->set_texts();
        w->raise();
        w->activateWindow();
    }
    // Runs after the pointer is set, so that a new window greys the commands.
    options_commands_update(main);
}

} // namespace quibel
