/*
 * Paints the machine's keyboard and turns mouse presses on it into key events for the emulator.
 * GraphicKeyboard paints the panel and lays one KeyCapButton over each key's well; both take their
 * places from keyboard_key_rect, scaled to the window, which keeps them aligned. The legend, the
 * colour and the place of a key all hang on its matrix index. A press or a click updates
 * key_down_, which decides whether a release is passed on when the other shift key is still held.
 */
#include "host/graphic_keyboard.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <algorithm>

#include "frontend/emulator.h"
#include "frontend/keyboard_layout.h"
#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

// Caps and matrix keys share one numbering, so an index must be valid for both.
static_assert(KEYBOARD_CAP_COUNT == MATRIX_KEY_COUNT);

namespace {

// The key DELTA, which the joysticks' buttons show.
constexpr int DELTA_KEY = 11;

QString key_name(int index) {
    const std::string_view name = Emulator::key_name(index);
    // A string_view need not end with a null, so its length is passed along.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

constexpr double PANEL_LEFT = 12;
constexpr double PANEL_TOP = 46;
// Key places are counted in units of a fifteenth of the panel's width between its side margins.
// These are panel coordinates, scaled to the real size later.
constexpr double UNIT = (KEYBOARD_PANEL_WIDTH - 2 * PANEL_LEFT) / 15.0;
constexpr double ROW_PITCH = 44;

} // namespace

KeyCapLegend key_cap_legend(int index) {
    // Only keys whose cap differs from the emulator's name are listed. The space bar, 59, has an
    // empty legend, since key_cap_paint draws a groove there instead.
    switch (index) {
    case 11:
        return {QString::fromUtf8("\u0394"), {}};
    case 56:
        return {QString::fromUtf8("\u2191"), {}};
    case 57:
        return {QString::fromUtf8("\u2193"), {}};
    case 61:
        return {QString::fromUtf8("\u2190"), {}};
    case 62:
        return {QString::fromUtf8("\u2192"), {}};
    case 58:
    case 60:
        return {QString::fromUtf8("\u21e7 MAJ"), {}};
    case 59:
        return {QString(), {}};
    case 54:
        return {QStringLiteral("MINUSC."), {}};
    case 55:
        return {QString::fromUtf8("RET \u21b5"), {}};
    case 15:
        return {QStringLiteral(".."), {}};
    default:
        break;
    }
    // Keys 1 to 10 are the ones given a second legend, the text they produce with shift.
    if (index >= 1 && index <= 10)
        return {key_name(index), QString::fromStdString(Emulator::key_shifted_text(index))};
    return {key_name(index), {}};
}

namespace {

enum class CapColour { letter, function, red };

// Uses the same indices as key_cap_legend. An index not listed, the space bar's included, gets the
// letter colour.
CapColour cap_colour(int index) {
    switch (index) {
    case 11:
    case 55:
        return CapColour::red;
    case 0:
    case 18:
    case 21:
    case 34:
    case 46:
    case 47:
    case 54:
    case 56:
    case 57:
    case 58:
    case 60:
    case 61:
    case 62:
        return CapColour::function;
    default:
        return CapColour::letter;
    }
}

// Largest font size (pixels) at which `text` fits `box`.
QFont fitted_font(const QString& text, const QSizeF& box, double wanted_px, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(bold);
    double px = std::max(wanted_px, 4.0);
    // Goes down from the wanted size until the text fits in both directions. The search ends at 4
    // pixels, which is used even if the text is still too large.
    for (; px > 4; px -= 0.5) {
        f.setPixelSize(int(px));
        QFontMetricsF m(f);
        if (m.horizontalAdvance(text) <= box.width() && m.height() <= box.height())
            break;
    }
    f.setPixelSize(std::max(int(px), 4));
    return f;
}

} // namespace

QRectF keyboard_key_rect(int index) {
    // `at` throws on an index outside the layout instead of reading past it.
    const KeyPlace& k = keyboard_layout.at(std::size_t(index));
    // Each key gives up 2 units on every side, which leaves a gap of 4 between neighbours. A key
    // in row 1 starts at 46 + 44 + 2 = 92 and is 40 high.
    return {PANEL_LEFT + k.x * UNIT + 2, PANEL_TOP + k.row * ROW_PITCH + 2, k.w * UNIT - 4,
            ROW_PITCH - 4};
}

int key_picture_index(int index) {
    if (index < MATRIX_KEY_COUNT)
        return index;
    // Each joystick has six consecutive keys: four directions, then buttons. The eighth index
    // after FIRST_JOYSTICK_KEY gives 8 % 6 = 2, the south of the second stick, drawn as the down
    // arrow.
    switch ((index - FIRST_JOYSTICK_KEY) % 6) {
    case 0:
        return 56; // north: HAUT
    case 1:
        return 62; // east: DROITE
    case 2:
        return 57; // south: BAS
    case 3:
        return 61; // west: GAUCHE
    default:
        return DELTA_KEY; // buttons
    }
}

void key_cap_paint(QPainter& p, const QRectF& r, int index, bool pressed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Corners, insets and line widths follow the shorter side, so a wide key has the same edges as
    // a square one and the drawing holds at any size.
    const double s = std::min(r.width(), r.height());
    const double radius = s * 0.12;
    QColor top, bottom, face, text;
    switch (cap_colour(index)) {
    case CapColour::letter:
        top = QColor(0x5c, 0x5c, 0x62), bottom = QColor(0x26, 0x26, 0x2a),
        face = QColor(0x44, 0x44, 0x4a);
        text = QColor(0xf2, 0xf2, 0xf2);
        break;
    case CapColour::function:
        top = QColor(0x7a, 0x86, 0x96), bottom = QColor(0x3a, 0x42, 0x4e),
        face = QColor(0x5a, 0x66, 0x76);
        text = QColor(0xff, 0xff, 0xff);
        break;
    case CapColour::red:
        top = QColor(0xd0, 0x50, 0x48), bottom = QColor(0x70, 0x1c, 0x18),
        face = QColor(0xb0, 0x34, 0x2c);
        text = QColor(0xff, 0xff, 0xff);
        break;
    }
    // The top is darkened more than the bottom, which flattens the gradient of the skirt and makes
    // the cap look sunk.
    if (pressed) {
        face = face.darker(170);
        top = top.darker(190);
        bottom = bottom.darker(120);
    }
    // Skirt of the cap, then its top face, smaller and offset upwards unless pressed.
    QLinearGradient skirt(r.topLeft(), r.bottomLeft());
    skirt.setColorAt(0, top);
    skirt.setColorAt(1, bottom);
    p.setPen(QPen(QColor(0x10, 0x10, 0x12), std::max(1.0, s * 0.03)));
    p.setBrush(skirt);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double inset = s * 0.12;
    // On a cap 40 high the inset is 4.8. Released, the face starts 2.9 below the top and ends 6.7
    // above the bottom; pressed, it starts 5.3 below and ends 3.4 above, so it moves down.
    QRectF faceRect = pressed ? r.adjusted(inset, inset * 1.1, -inset, -inset * 0.7)
                              : r.adjusted(inset, inset * 0.6, -inset, -inset * 1.4);
    QLinearGradient faceGrad(faceRect.topLeft(), faceRect.bottomLeft());
    faceGrad.setColorAt(0, face.lighter(112));
    faceGrad.setColorAt(1, face);
    p.setPen(Qt::NoPen);
    p.setBrush(faceGrad);
    p.drawRoundedRect(faceRect, radius * 0.8, radius * 0.8);

    const KeyCapLegend legend = key_cap_legend(index);
    p.setPen(text);
    // Tested first, because the space bar's empty shifted legend would otherwise send it to the
    // next branch.
    if (index == 59) { // the space bar carries a thin groove
        p.setPen(QPen(face.darker(150), std::max(1.0, s * 0.04)));
        p.drawLine(QPointF(faceRect.left() + faceRect.width() * 0.2, faceRect.center().y()),
                   QPointF(faceRect.right() - faceRect.width() * 0.2, faceRect.center().y()));
    } else if (legend.shifted.isEmpty()) {
        // One or two characters are set large, longer names smaller: on a face 30 high, 18.6
        // against 10.8 pixels, before fitting.
        const bool single = legend.main.size() <= 2;
        QSizeF box(faceRect.width() * 0.9, faceRect.height() * (single ? 0.8 : 0.6));
        p.setFont(fitted_font(legend.main, box, faceRect.height() * (single ? 0.62 : 0.36), true));
        p.drawText(faceRect, Qt::AlignCenter, legend.main);
    } else {
        // Two legends share the face as on a real cap: the shifted one above, the plain one below
        // in bold.
        QRectF upper(faceRect.left(), faceRect.top(), faceRect.width(), faceRect.height() * 0.5);
        QRectF lower(faceRect.left(), faceRect.center().y(), faceRect.width(),
                     faceRect.height() * 0.5);
        p.setFont(fitted_font(legend.shifted, upper.size(), faceRect.height() * 0.38, false));
        p.drawText(upper, Qt::AlignCenter, legend.shifted);
        p.setFont(fitted_font(legend.main, lower.size(), faceRect.height() * 0.42, true));
        p.drawText(lower, Qt::AlignCenter, legend.main);
    }
    if (pressed) { // a lit rim tells a held key at any size
        p.setPen(QPen(QColor(0xff, 0xb4, 0x30, 200), std::max(1.5, s * 0.05)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
    p.restore();
}

void keyboard_panel_paint(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    // From here on everything is in panel units. The two directions scale separately, so a window
    // of other proportions stretches the picture instead of leaving margins.
    p.scale(r.width() / KEYBOARD_PANEL_WIDTH, r.height() / KEYBOARD_PANEL_HEIGHT);
    const QRectF panel(0, 0, KEYBOARD_PANEL_WIDTH, KEYBOARD_PANEL_HEIGHT);
    // Black case with a slight sheen.
    QLinearGradient body(panel.topLeft(), panel.bottomLeft());
    body.setColorAt(0, QColor(0x2c, 0x2c, 0x30));
    body.setColorAt(1, QColor(0x12, 0x12, 0x14));
    p.fillRect(panel, body);
    // Name plate: the model name and the colour stripes across the top.
    const QRectF plate(8, 6, KEYBOARD_PANEL_WIDTH - 16, 32);
    p.setPen(QPen(QColor(0x55, 0x55, 0x5c), 1));
    p.setBrush(QColor(0x1c, 0x1c, 0x20));
    p.drawRoundedRect(plate, 4, 4);
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(20);
    name.setItalic(true);
    p.setFont(name);
    p.setPen(QColor(0xe8, 0xe8, 0xe8));
    p.drawText(QRectF(plate.left() + 12, plate.top(), 200, plate.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8("VG 5000\u00b5"));
    const QColor stripes[] = {QColor(0xd8, 0x3a, 0x2e), QColor(0xf0, 0x9a, 0x28),
                              QColor(0xf2, 0xd2, 0x30), QColor(0x3c, 0x9a, 0x4c),
                              QColor(0x2e, 0x6c, 0xc0)};
    // Stripes 30 wide every 34, so 4 apart; the first starts 190 from the plate's right edge and
    // the last ends 24 from it.
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(plate.right() - 190 + i * 34, plate.top() + 9, 30, 14), stripes[i]);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(QColor(0xa8, 0xa8, 0xb0));
    p.drawText(QRectF(plate.left() + 170, plate.top(), 260, plate.height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("ORDINATEUR PERSONNEL  -  CLAVIER AZERTY"));
    // Recessed wells under every key.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x08, 0x08, 0x0a));
    // Each well reaches 1.5 beyond its key, inside the gap of 4, so wells side by side stay 1
    // apart.
    for (int i = 0; i < MATRIX_KEY_COUNT; ++i)
        p.drawRoundedRect(keyboard_key_rect(i).adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    p.restore();
}

KeyCapButton::KeyCapButton(int key_index, QWidget* parent)
    : QAbstractButton(parent), key_index_(key_index) {
    // A click on a cap must not take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(key_name(key_index));
}

void KeyCapButton::set_held(bool held) {
    if (held_ != held) {
        held_ = held;
        update();
    }
}

void KeyCapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shown pressed for a key marked as held as well as for one under the mouse button. Joystick
    // keys borrow the picture of a matrix key.
    key_cap_paint(p, QRectF(rect()), key_picture_index(key_index_), held_ || isDown());
}

GraphicKeyboard::GraphicKeyboard(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("graphic_keyboard"));
    // Closing destroys the window, so each opening builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(ui_text(UiText::graphic_keyboard_title)));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    for (int i = 0; i < MATRIX_KEY_COUNT; ++i) {
        auto* b = new KeyCapButton(i, this);
        b->setObjectName(QStringLiteral("key%1").arg(200 + i));
        // `i` is captured by value, so each button keeps its own index. clicked comes only when
        // the mouse is let go over the button: a press slid off the key leaves it held until a
        // later full click.
        connect(b, &QAbstractButton::pressed, this, [this, i] { on_pressed(i); });
        connect(b, &QAbstractButton::clicked, this, [this, i] { on_clicked(i); });
        buttons_[std::size_t(i)] = b;
    }
    hint_ = new QLabel(QString::fromUtf8(ui_text(UiText::graphic_keyboard_hint)), this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setContentsMargins(6, 2, 6, 4);
    // The hint wraps, so the height it needs is asked for at the width the window opens with.
    resize(KEYBOARD_PANEL_WIDTH,
           KEYBOARD_PANEL_HEIGHT + hint_->heightForWidth(KEYBOARD_PANEL_WIDTH));
    setMinimumSize(KEYBOARD_PANEL_WIDTH / 2, KEYBOARD_PANEL_HEIGHT / 2);
}

void GraphicKeyboard::on_pressed(int index) {
    key_down_[std::size_t(index)] = true;
    buttons_[std::size_t(index)]->set_held(true);
    // The second argument is false for a key going down and true for one coming up, as in
    // on_clicked.
    main_.emulator().key_event(index, false);
}

void GraphicKeyboard::on_clicked(int index) {
    // Cleared before the tests below, which look only at the other shift key.
    key_down_[std::size_t(index)] = false;
    buttons_[std::size_t(index)]->set_held(false);
    // The two shift keys share one matrix bit: the other one keeps it down.
    if (index == KEY_MAJ_GAUCHE && key_down_[KEY_MAJ_DROITE])
        return;
    // With both held, a click on the right one returns here without a release; the later click on
    // the left one finds this flag clear and sends it.
    if (index == KEY_MAJ_DROITE && key_down_[KEY_MAJ_GAUCHE])
        return;
    main_.emulator().key_event(index, true);
}

QRectF GraphicKeyboard::panel_rect() const {
    // The hint gets at most a third of the height: in a window 300 high, a hint that needs 120
    // gets 100.
    const int hint_height = std::min(hint_->heightForWidth(width()), height() / 3);
    return QRectF(0, 0, width(), height() - hint_height);
}

void GraphicKeyboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    keyboard_panel_paint(p, panel_rect());
}

// The only place where the buttons and the hint get their positions, so a change to the panel's
// geometry must be followed by a resize or a call to the same steps.
void GraphicKeyboard::resizeEvent(QResizeEvent*) {
    const QRectF panel = panel_rect();
    hint_->setGeometry(0, int(panel.height()), width(), height() - int(panel.height()));
    const double sx = panel.width() / KEYBOARD_PANEL_WIDTH;
    const double sy = panel.height() / KEYBOARD_PANEL_HEIGHT;
    for (int i = 0; i < MATRIX_KEY_COUNT; ++i) {
        const QRectF r = keyboard_key_rect(i);
        // toAlignedRect rounds outwards to whole pixels, so a button covers all of its key's
        // scaled place.
        buttons_[std::size_t(i)]->setGeometry(
            QRectF(r.left() * sx, r.top() * sy, r.width() * sx, r.height() * sy).toAlignedRect());
    }
}

void graphic_keyboard_show(MainWindow& main) {
    // One window at most: a second request brings the open one forward. This relies on the pointer
    // reading as null once that window has closed and deleted itself.
    if (main.graphic_keyboard) {
        main.graphic_keyboard->raise();
        main.graphic_keyboard->activateWindow();
        return;
    }
    auto* w = new GraphicKeyboard(main, &main);
    main.graphic_keyboard = w;
    w->show();
}

} // namespace quibel
