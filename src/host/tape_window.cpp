/*
 * Draws a cassette recorder and lays working Qt widgets over it. Drawing and widgets share one set
 * of rectangles on a 480 x 330 picture: paintEvent scales the drawing to the window and
 * resizeEvent scales the widget places by the same factors, so the two stay aligned at any size. A
 * click goes to the emulator or to a host command, after which the controls are read back from the
 * emulator, which holds the real state. A timer keeps the counter moving in between.
 * tape_window_show opens the window or raises the open one, and tape_window_refresh lets other
 * code update it.
 */
#include "host/tape_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "frontend/emulator.h"
#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/tape_commands.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "host/value_text.h"

namespace quibel {

namespace {

QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

// Places on the 480 x 330 picture.
constexpr QRectF DOOR(22, 22, 276, 150);     // cassette compartment
constexpr QRectF CASSETTE(38, 34, 244, 126); // the cassette behind the door
constexpr QRectF LABEL(58, 42, 204, 24);     // its label: the file name
constexpr QRectF COUNTER(318, 28, 140, 30);  // counter window
constexpr QRectF DISPLAY(318, 66, 140, 106); // list of recordings
// The order matters: the painter picks each key's sign by this index, and resizeEvent puts the
// record, |<, <<, >> and >| buttons on entries 0 to 4. The keys are 64 wide with gaps of 10, and
// STOP_KEY continues the row at 400.
constexpr std::array<QRectF, 5> KEYS{{
    {30, 196, 64, 54},  // record (write enable box)
    {104, 196, 64, 54}, // |<
    {178, 196, 64, 54}, // <<
    {252, 196, 64, 54}, // >>
    {326, 196, 64, 54}, // >|
}};
constexpr QRectF SPEED_BOX(30, 272, 150, 24);
constexpr QRectF LOAD_BUTTON(200, 268, 124, 32);
// The STOP/EJECT key: ejects the tape, as "Unload tape" does.
constexpr QRectF STOP_KEY(400, 196, 58, 54);
constexpr QRectF UNLOAD_BUTTON(334, 268, 124, 32);
// This second row starts 2 units below the Load and Unload buttons, which end at 300, and ends at
// 326, just inside the picture's height of 330.
constexpr QRectF IMPORT_WAV_BUTTON(200, 302, 124, 24);
constexpr QRectF EXPORT_WAV_BUTTON(334, 302, 124, 24);

// The scale of the picture at which each button's text fits its place
// (1 with the usual fonts; more with large ones).
double text_scale(std::initializer_list<std::pair<const QAbstractButton*, QRectF>> buttons) {
    // The largest need of all the buttons wins, and the result is never below 1. The 28 and 8
    // pixels leave room around the text. A text 140 pixels wide on a place 124 wide needs (140 +
    // 28) / 124, about 1.35; a font 19 pixels high on a place 24 high needs 27 / 24, about 1.13;
    // so the scale is 1.35.
    double scale = 1;
    for (const auto& [b, place] : buttons) {
        const QFontMetrics m(b->font());
        scale = std::max(scale, (m.horizontalAdvance(b->text()) + 28) / place.width());
        scale = std::max(scale, (m.height() + 8) / place.height());
    }
    return scale;
}

// All parts are fractions of `r`, so reels of different sizes keep their proportions. With r = 19
// the light hub has a radius of about 8, and six teeth sit 60 degrees apart on a circle of radius
// 5.7. The hub is drawn over the wound tape and the teeth over the hub, so the order cannot
// change.
void paint_reel(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    p.setBrush(QColor(0x4a, 0x36, 0x28)); // wound tape
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(0xee, 0xee, 0xee));
    p.drawEllipse(c, r * 0.42, r * 0.42);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    for (int i = 0; i < 6; ++i) {
        QPointF tooth(c.x() + r * 0.3 * std::cos(i * 3.14159265 / 3),
                      c.y() + r * 0.3 * std::sin(i * 3.14159265 / 3));
        p.drawEllipse(tooth, r * 0.06, r * 0.06);
    }
    p.drawEllipse(c, r * 0.16, r * 0.16);
}

} // namespace

void tape_recorder_paint(QPainter& p, const QRectF& r) {
    // Painter state is saved here and restored at the end, so the caller's pen, font and transform
    // survive. From here on coordinates are picture units. Width and height scale separately: a
    // target of 960 x 330 stretches the picture to twice its width only.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    p.scale(r.width() / TAPE_PICTURE_WIDTH, r.height() / TAPE_PICTURE_HEIGHT);
    const QRectF body(0, 0, TAPE_PICTURE_WIDTH, TAPE_PICTURE_HEIGHT);

    // Body: brushed grey case with a darker base.
    QLinearGradient case_grad(body.topLeft(), body.bottomLeft());
    case_grad.setColorAt(0, QColor(0xc8, 0xc8, 0xcc));
    case_grad.setColorAt(0.55, QColor(0xa6, 0xa6, 0xac));
    case_grad.setColorAt(1, QColor(0x6a, 0x6a, 0x70));
    p.fillRect(body, case_grad);
    p.setPen(QPen(QColor(0x50, 0x50, 0x56), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(2, 2, -2, -2), 10, 10);

    // Cassette compartment with its smoked window and the cassette inside.
    p.setPen(QPen(QColor(0x3a, 0x3a, 0x40), 2));
    p.setBrush(QColor(0x26, 0x26, 0x2c));
    p.drawRoundedRect(DOOR, 6, 6);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
    p.setBrush(QColor(0x2e, 0x2e, 0x34));
    p.drawRoundedRect(CASSETTE, 5, 5);
    p.setBrush(QColor(0xf4, 0xee, 0xd8));
    p.drawRect(LABEL.adjusted(-6, -2, 6, 2));
    p.setBrush(QColor(0x1a, 0x1a, 0x1e));
    // The window is centred on x = 160 like the door, the cassette and the label, and the reels
    // lie 40 units to either side at its middle height. The left reel's radius of 19 stays within
    // the window's half height of 22.
    const QRectF tape_window(98, 86, 124, 44);
    p.drawRoundedRect(tape_window, 18, 18);
    paint_reel(p, QPointF(120, 108), 19);
    paint_reel(p, QPointF(200, 108), 14);
    p.setPen(QPen(QColor(0x4a, 0x36, 0x28), 2));
    p.drawLine(QPointF(110, 150), QPointF(210, 150)); // tape across the head opening
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x18, 0x18, 0x1a));
    for (double x : {70.0, 236.0})
        p.drawEllipse(QPointF(x, 146), 5, 5);
    // Smoked glass over it all.
    QLinearGradient glass(DOOR.topLeft(), DOOR.bottomRight());
    glass.setColorAt(0, QColor(255, 255, 255, 40));
    glass.setColorAt(0.5, QColor(255, 255, 255, 0));
    glass.setColorAt(1, QColor(255, 255, 255, 18));
    p.setBrush(glass);
    p.drawRoundedRect(DOOR.adjusted(4, 4, -4, -4), 5, 5);

    // Counter and display frames, speaker grille under the display.
    p.setPen(QPen(QColor(0x40, 0x40, 0x46), 2));
    p.setBrush(QColor(0x14, 0x14, 0x16));
    // The frames are 4 units larger on each side than the places of the counter and the list,
    // because those widgets cover their places completely and only the margin stays visible.
    p.drawRoundedRect(COUNTER.adjusted(-4, -4, 4, 4), 4, 4);
    p.drawRoundedRect(DISPLAY.adjusted(-4, -4, 4, 4), 4, 4);
    QFont small(QStringLiteral("DejaVu Sans"));
    // Font sizes in this function are in picture units too, so the painted texts grow and shrink
    // with the window.
    small.setPixelSize(9);
    small.setBold(true);
    p.setFont(small);
    p.setPen(QColor(0x30, 0x30, 0x36));
    p.drawText(QRectF(318, 8, 140, 14), Qt::AlignLeft | Qt::AlignVCenter,
               tr_text(UiText::tape_counter));
    p.drawText(QRectF(22, 4, 276, 16), Qt::AlignLeft | Qt::AlignVCenter,
               tr_text(UiText::tape_brand));

    // Piano keys: record (red with a dot), rewind, back, forward, end; then
    // a stop/eject key for the look of the machine.
    static const char* const key_marks[] = {"", "|<", "<<", ">>", ">|"};
    QFont key_font(QStringLiteral("DejaVu Sans"));
    key_font.setPixelSize(20);
    key_font.setBold(true);
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        const QRectF k = KEYS[i];
        QLinearGradient kg(k.topLeft(), k.bottomLeft());
        if (i == 0) {
            kg.setColorAt(0, QColor(0xe0, 0x4a, 0x3c));
            kg.setColorAt(1, QColor(0x8c, 0x1e, 0x16));
        } else {
            kg.setColorAt(0, QColor(0x4a, 0x4a, 0x50));
            kg.setColorAt(1, QColor(0x1e, 0x1e, 0x22));
        }
        p.setPen(QPen(QColor(0x10, 0x10, 0x12), 1.5));
        p.setBrush(kg);
        // The painted key reaches 6 units below its entry in KEYS, which is where the button lies,
        // so this lower edge does not react to clicks.
        p.drawRoundedRect(k.adjusted(0, 0, 0, 6), 4, 4);
        if (i != 0) { // the record key carries its own "REC" button
            // The key's sign large in its middle, as on the machine's keys.
            p.setPen(QColor(0xe8, 0xe8, 0xe8));
            p.setFont(key_font);
            p.drawText(k, Qt::AlignCenter, QString::fromUtf8(key_marks[i]));
        }
    }
    const QRectF stop_key = STOP_KEY;
    QLinearGradient sg(stop_key.topLeft(), stop_key.bottomLeft());
    sg.setColorAt(0, QColor(0x7a, 0x7a, 0x82));
    sg.setColorAt(1, QColor(0x3c, 0x3c, 0x42));
    p.setPen(QPen(QColor(0x10, 0x10, 0x12), 1.5));
    p.setBrush(sg);
    p.drawRoundedRect(stop_key.adjusted(0, 0, 0, 6), 4, 4);
    p.setPen(QColor(0xf0, 0xf0, 0xf0));
    QFont stop_font = small;
    stop_font.setPixelSize(10);
    p.setFont(stop_font);
    p.drawText(stop_key, Qt::AlignCenter, tr_text(UiText::tape_stop_eject));
    p.restore();
}

TapeWindow::TapeWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("tape_window"));
    // Closing deletes the window, so the pointer in the main window has to become null by itself:
    // nothing in this code clears it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(UiText::tape_window_title));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    QFont lcd(QStringLiteral("DejaVu Sans Mono"));
    lcd.setPixelSize(18);
    lcd.setBold(true);
    counter_ = new QLineEdit(this);
    counter_->setReadOnly(true);
    counter_->setFocusPolicy(Qt::NoFocus);
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setFont(lcd);
    counter_->setStyleSheet(
        QStringLiteral("QLineEdit { background: #101a10; color: #7cf07c; border: none; }"));
    file_name_ = new QLineEdit(this);
    file_name_->setReadOnly(true);
    file_name_->setFocusPolicy(Qt::NoFocus);
    file_name_->setAlignment(Qt::AlignCenter);
    file_name_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #f4eed8; color: #20305a; border: none; font-weight: bold; }"));
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(11);
    list_->setFont(mono);
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background: #101a10; color: #7cf07c; border: none; }"));

    // After a command: the whole window when the tape changed, else its
    // position and boxes; the status bar too.
    auto done = [this](bool tape_changed) {
        if (tape_changed)
            refresh_all();
        else
            refresh_position();
        main_.status_refresh();
    };
    // A key of the picture that moves the tape to where `to` says.
    auto key_button = [this, done](const char* text, int32_t (*to)(const TapeInfo& t)) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // Background and text are transparent so that the painted key shows through; a press only
        // darkens it. The button's text is therefore never seen.
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: transparent; border: none; }"
            "QPushButton:pressed { background: rgba(0,0,0,70); border-radius: 4px; }"));
        connect(b, &QPushButton::clicked, this, [this, done, to] {
            main_.emulator().tape_seek(to(main_.emulator().tape()));
            done(false);
        });
        return b;
    };
    rewind_ = key_button("|<", [](const TapeInfo&) { return int32_t(0); });
    // The target is not limited here: within the first TAPE_BLOCK of the tape it is negative, and
    // >> can likewise give one beyond the length. tape_seek receives such values as they are.
    back_ = key_button("<<", [](const TapeInfo& t) { return t.position - TAPE_BLOCK; });
    forward_ = key_button(">>", [](const TapeInfo& t) { return t.position + TAPE_BLOCK; });
    wind_ = key_button(">|", [](const TapeInfo& t) { return t.length; });
    // STOP/EJECT takes the tape out, as Unload .k7 does.
    eject_ = new QPushButton(QStringLiteral("STOP"), this);
    eject_->setAutoDefault(false);
    eject_->setFocusPolicy(Qt::NoFocus);
    // The sheet is taken from the rewind key, which must already exist. It also hides the text
    // "STOP", as the picture carries the key's translated label.
    eject_->setStyleSheet(rewind_->styleSheet());
    // The record key: down (lit) while writing is allowed, as a recorder's
    // key locks down; clicking it again releases it.
    record_ = new QPushButton(QStringLiteral("REC"), this);
    record_->setObjectName(QStringLiteral("record"));
    record_->setCheckable(true);
    record_->setAutoDefault(false);
    record_->setFocusPolicy(Qt::NoFocus);
    record_->setToolTip(QString::fromUtf8(ui_text(UiText::tape_write_enabled)));
    record_->setAccessibleName(QString::fromUtf8(ui_text(UiText::tape_write_enabled)));
    record_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: #fff4f0; border: none;"
                       " font-weight: bold; }"
                       "QPushButton:checked { background: rgba(0,0,0,80); color: #ffe060;"
                       " border: 2px solid #ffe060; border-radius: 4px; }"
                       "QPushButton:pressed { background: rgba(0,0,0,110); border-radius: 4px; }"
                       "QPushButton:disabled { color: rgba(255,255,255,80); }"));
    // The signal is clicked and not toggled: refresh_position calls setChecked, which emits
    // toggled, and that would send the refreshed state back to the emulator as a command.
    connect(record_, &QPushButton::clicked, this, [this, done] {
        main_.emulator().tape_write_enable(record_->isChecked());
        done(false);
    });
    actual_speed_ = new QCheckBox(tr_text(UiText::real_speed), this);
    actual_speed_->setStyleSheet(
        QStringLiteral("QCheckBox { color: #101014; font-weight: bold; }"));
    connect(actual_speed_, &QCheckBox::clicked, this, [this, done] {
        // The options are set as a group, so the current sound and write protection are read first
        // and passed back unchanged; only the speed comes from the box.
        const TapeInfo t = main_.emulator().tape();
        main_.emulator().tape_options_set(
            {t.sound_audible, t.write_protected, actual_speed_->isChecked()});
        done(false);
    });
    load_ = new QPushButton(tr_text(UiText::load_k7), this);
    unload_ = new QPushButton(tr_text(UiText::unload_k7), this);
    import_wav_ = new QPushButton(tr_text(UiText::tape_import_wav), this);
    export_wav_ = new QPushButton(tr_text(UiText::tape_export_wav), this);
    // The buttons below the picture, and what each does to the tape.
    struct Command {
        QPushButton* button;
        void (*run)(MainWindow& main);
        // True has the file name and the list of recordings rebuilt afterwards, even if the user
        // cancelled the command; exporting leaves both as they were, so it needs only the position
        // and the boxes.
        bool tape_changed;
    };
    const Command commands[] = {
        {load_, host_tape_load, true},
        {unload_, host_tape_unload, true},
        {eject_, host_tape_unload, true},
        {import_wav_, host_tape_import_wav, true},
        {export_wav_, host_tape_export_wav, false},
    };
    for (const Command& c : commands) {
        c.button->setAutoDefault(false);
        // `c` is captured by copy because the commands array is gone once the constructor returns,
        // while the handlers run long after.
        connect(c.button, &QPushButton::clicked, this, [this, done, c] {
            c.run(main_);
            done(c.tape_changed);
        });
    }

    // Every widget must exist by now, as the refresh writes to nearly all of them.
    refresh_all();
    // The counter follows the tape while the BASIC reads or writes it.
    auto* follow = new QTimer(this);
    // Runs ten times a second and sets the text only when it differs, which spares needless
    // updates while the tape stands still. The list and the boxes are not polled. The timer is a
    // child of the window and ends with it.
    connect(follow, &QTimer::timeout, this, [this] {
        const QString counter =
            QString::fromStdString(tape_counter_text(main_.emulator().tape_counter()));
        if (counter_->text() != counter)
            counter_->setText(counter);
    });
    follow->start(100);
    // Larger than the picture when the font needs it, so that no button's
    // text is cut.
    const double scale = text_scale({{load_, LOAD_BUTTON},
                                     {unload_, UNLOAD_BUTTON},
                                     {import_wav_, IMPORT_WAV_BUTTON},
                                     {export_wav_, EXPORT_WAV_BUTTON},
                                     {actual_speed_, SPEED_BOX}});
    // With a scale of 1.35 the window opens at 648 x 446 instead of 480 x 330. The user can still
    // shrink it to three quarters of the picture, 360 x 247 after integer division, where texts
    // may no longer fit.
    resize(QSizeF(TAPE_PICTURE_WIDTH * scale, TAPE_PICTURE_HEIGHT * scale).toSize());
    setMinimumSize(TAPE_PICTURE_WIDTH * 3 / 4, TAPE_PICTURE_HEIGHT * 3 / 4);
}

void TapeWindow::refresh_position() {
    const Emulator& emu = main_.emulator();
    const TapeInfo t = emu.tape();
    // Unlike the timer, this sets the text without comparing, as it runs only on request.
    counter_->setText(QString::fromStdString(tape_counter_text(emu.tape_counter())));
    // A decoded recording, or a tape whose file must not be written, is read
    // only.
    const bool read_only = t.decoded || !t.file_refused;
    record_->setChecked(t.loaded && !t.write_protected && !read_only);
    record_->setEnabled(t.loaded && !read_only);
    // The export command also checks for a mounted tape itself, so other ways of calling it are
    // covered too.
    export_wav_->setEnabled(t.loaded);
    actual_speed_->setChecked(t.actual_speed);
}

void TapeWindow::refresh_all() {
    const Emulator& emu = main_.emulator();
    // The position part is included here, so a caller needs just one of the two refreshes.
    refresh_position();
    const std::string name = emu.tape_file_name();
    file_name_->setText(name.empty() ? tr_text(UiText::tape_deck_empty)
                                     : QString::fromStdString(name));
    // Emptying the list first keeps repeated refreshes from adding the recordings twice; with no
    // recordings it stays empty.
    list_->clear();
    for (const TapeListEntry& entry : emu.tape_list()) {
        // Names with accented letters.
        QString text = QString::fromStdString(tape_list_line(entry));
        // In the list's monospaced font two spaces give the same gap wherever the tab falls in the
        // line.
        text.replace(QLatin1Char('\t'), QStringLiteral("  "));
        list_->addItem(text);
    }
}

void TapeWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The picture fills the whole window, and Qt draws the child widgets on top of it afterwards.
    tape_recorder_paint(p, QRectF(rect()));
}

void TapeWindow::resizeEvent(QResizeEvent*) {
    // These must be the factors tape_recorder_paint uses, or the buttons would drift off their
    // painted keys. At 720 x 330 they are 1.5 and 1, so the counter's place (318, 28, 140, 30)
    // becomes (477, 28, 210, 30). toAlignedRect rounds outwards, so a widget covers its place
    // fully.
    const double sx = double(width()) / TAPE_PICTURE_WIDTH;
    const double sy = double(height()) / TAPE_PICTURE_HEIGHT;
    auto place = [sx, sy](QWidget* w, const QRectF& r) {
        w->setGeometry(
            QRectF(r.left() * sx, r.top() * sy, r.width() * sx, r.height() * sy).toAlignedRect());
    };
    place(counter_, COUNTER);
    place(file_name_, LABEL);
    place(list_, DISPLAY);
    place(rewind_, KEYS[1]);
    place(back_, KEYS[2]);
    place(forward_, KEYS[3]);
    place(wind_, KEYS[4]);
    place(eject_, STOP_KEY);
    place(record_, KEYS[0]);
    // Its label scales with the picture, as the other keys' signs do.
    QFont rec_font(QStringLiteral("DejaVu Sans"));
    // The smaller factor is used so that the text fits in both directions: 720 x 330 keeps 16
    // pixels, and the minimum size of 360 x 247 gives 11. The floor of 8 keeps the size valid for
    // still smaller windows.
    rec_font.setPixelSize(std::max(8, int(16 * std::min(sx, sy))));
    rec_font.setBold(true);
    record_->setFont(rec_font);
    place(actual_speed_, SPEED_BOX);
    place(load_, LOAD_BUTTON);
    place(unload_, UNLOAD_BUTTON);
    place(import_wav_, IMPORT_WAV_BUTTON);
    place(export_wav_, EXPORT_WAV_BUTTON);
}

void tape_window_show(MainWindow& main) {
    // There is one tape window for each main window: a second request brings the open one to the
    // front.
    if (main.tape_window) {
        main.tape_window->raise();
        main.tape_window->activateWindow();
        return;
    }
    // The main window is the parent and so owns it, while the Qt::Window flag set in the
    // constructor makes it a window of its own.
    auto* w = new TapeWindow(main, &main);
    main.tape_window = w;
    w->show();
}

void tape_window_refresh(MainWindow& main) {
    // With no window open the cast gives null and nothing happens, so the tape commands can call
    // this without checking first.
    if (auto* w = qobject_cast<TapeWindow*>(main.tape_window.data()))
        w->refresh_all();
}

} // namespace quibel
