/*
 * Lets the user edit the machine's configuration, the tape options, the zoom and the desktop
 * settings in one modal dialog. The constructor builds the widgets, fills them from the emulator
 * and then sets their texts; from there on the widgets and working_volume_ hold the pending
 * values. The buttons for clock, zoom, volume and defaults change just those pending values, and
 * apply(), run by Apply and OK, is what carries them to the emulator and the main window. Changes
 * of RAM and ROM come last there, as they need a confirmed hard reset. Cancel closes without
 * applying, but takes back nothing that Apply has done.
 */
#include "host/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "host/host_commands.h"
#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

namespace {

QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

// A field for up to `chars` digits. The validator accepts an empty text and a 0 as well, so ranges
// are not checked here: apply() clamps what it reads through field_number.
QLineEdit* digits_edit(QWidget* parent, int chars) {
    auto* e = new QLineEdit(parent);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setAlignment(Qt::AlignRight);
    e->setMaxLength(chars);
    // Room for one digit more than can be typed, plus 12 pixels.
    e->setFixedWidth(
        QFontMetrics(e->font()).horizontalAdvance(QString(chars + 1, QLatin1Char('0'))) + 12);
    return e;
}

// The latency choices as the list shows them, shortest first.
constexpr std::array<SoundLatency, 3> LATENCY_ORDER = {SoundLatency::low, SoundLatency::normal,
                                                       SoundLatency::safe};
// Entry i names LATENCY_ORDER[i]: set_texts labels the list from here and apply() reads the choice
// from there, so both arrays must change together.
constexpr std::array<UiText, 3> LATENCY_TEXTS = {
    UiText::sound_latency_low, UiText::sound_latency_normal, UiText::sound_latency_safe};

int latency_index(SoundLatency latency) {
    for (size_t i = 0; i < LATENCY_ORDER.size(); ++i)
        if (LATENCY_ORDER[i] == latency)
            return int(i);
    // A value that is not in the list is shown as normal, the middle entry.
    return 1;
}

// Without auto-default the button does not take the Enter key from OK. The width follows the text
// but is at least 30 pixels, so that "<" is not too narrow to click.
QPushButton* small_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    const int w = QFontMetrics(b->font()).horizontalAdvance(text) + 18;
    b->setFixedWidth(std::max(w, 30));
    return b;
}

} // namespace

// Eight bars for a step of volume: 4 gives 32 bars and 9 gives 72. The clamp keeps the count
// within the 81 characters of `row`, which is built once.
QString volume_bar(int volume) {
    static const QString row(81, QLatin1Char('|'));
    return row.left(std::clamp(volume * 8, 0, 81));
}

// The division drops the remainder, and a result under the minimum, such as the 0 of an empty
// field, becomes the minimum.
uint32_t clock_halve(uint32_t value) {
    return std::max<uint32_t>(value / 2, CLOCK_MIN_KHZ);
}
// Tested before subtracting, since 0 - 1 would wrap round to the largest uint32_t. A value below
// the minimum is raised to it.
uint32_t clock_minus(uint32_t value) {
    return value <= CLOCK_MIN_KHZ ? CLOCK_MIN_KHZ : value - 1;
}
// Limited at the top only: an empty field counts as 0 and becomes 1, which apply() later raises to
// the minimum.
uint32_t clock_plus(uint32_t value) {
    return std::min<uint32_t>(value + 1, CLOCK_MAX_KHZ);
}
// Compared with half the maximum before multiplying, so that a large value cannot overflow. A 0
// stays 0 here.
uint32_t clock_double(uint32_t value) {
    return value > CLOCK_MAX_KHZ / 2 ? uint32_t(CLOCK_MAX_KHZ)
                                     : std::min<uint32_t>(value * 2, CLOCK_MAX_KHZ);
}

// Reads an empty or unreadable text as 0. A number too big for 32 bits becomes the largest one
// instead of losing its high bits: 4294967296 gives 4294967295 and not 0, so a clamp by the caller
// still ends at its upper limit.
uint32_t field_number(const QString& text) {
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok);
    if (!ok)
        return 0;
    return uint32_t(std::min<qulonglong>(v, 0xFFFFFFFFull));
}

// The order matters: the widgets are made first, mostly without texts, then set from the emulator,
// and set_texts comes last to label them. The button and list indices chosen here are the ones
// restore_defaults and apply() rely on.
OptionsDialog::OptionsDialog(MainWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("options_dialog"));
    auto* layout = new QVBoxLayout(this);

    // Top row: language, RAM, ROM, tape.
    auto* top = new QHBoxLayout;
    language_group_ = new QGroupBox(this);
    auto* ll = new QVBoxLayout(language_group_);
    // Button 0 is French and button 1 English.
    auto* language_buttons = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        language_[i] = new QRadioButton(language_group_);
        language_buttons->addButton(language_[i]);
        ll->addWidget(language_[i]);
    }
    ll->addStretch(1);
    top->addWidget(language_group_);

    ram_group_ = new QGroupBox(this);
    auto* rl = new QVBoxLayout(ram_group_);
    auto* ram_buttons = new QButtonGroup(this);
    // The index is the integer value of RamExpansion, as the initialisation below uses it: 0 is
    // none, 1 plus_16k, 2 plus_32k.
    for (int i = 0; i < 3; ++i) {
        ram_[i] = new QRadioButton(ram_group_);
        ram_buttons->addButton(ram_[i]);
        rl->addWidget(ram_[i]);
    }
    top->addWidget(ram_group_);

    rom_group_ = new QGroupBox(this);
    auto* rom_group = rom_group_;
    auto* ol = new QVBoxLayout(rom_group);
    // In the order of BasicRom's values: basic_10, basic_11, user. These names are the same in
    // both languages, so set_texts leaves them alone.
    static const char* const rom_texts[] = {"BASIC 1.0", "BASIC 1.1", "quibel.rom"};
    auto* rom_buttons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        rom_[i] = new QRadioButton(QString::fromUtf8(rom_texts[i]), rom_group);
        rom_buttons->addButton(rom_[i]);
        ol->addWidget(rom_[i]);
    }
    top->addWidget(rom_group);

    tape_group_ = new QGroupBox(this);
    auto* tl = new QVBoxLayout(tape_group_);
    audible_ = new QCheckBox(tape_group_);
    write_ = new QCheckBox(tape_group_);
    speed_ = new QCheckBox(tape_group_);
    for (QCheckBox* c : {audible_, write_, speed_})
        tl->addWidget(c);
    top->addWidget(tape_group_, 1);
    layout->addLayout(top);

    // Middle: devices and zoom; bottom: frequency and volume.
    auto* grid = new QGridLayout;
    devices_group_ = new QGroupBox(this);
    auto* dl = new QVBoxLayout(devices_group_);
    vy5040_ = new QCheckBox(devices_group_);
    dl->addWidget(vy5040_);
    dl->addStretch(1);
    grid->addWidget(devices_group_, 0, 0);

    zoom_group_ = new QGroupBox(this);
    auto* zl = new QGridLayout(zoom_group_);
    width_label_ = new QLabel(zoom_group_);
    height_label_ = new QLabel(zoom_group_);
    width_unit_ = new QLabel(zoom_group_);
    height_unit_ = new QLabel(zoom_group_);
    zoom_w_ = digits_edit(zoom_group_, 3);
    zoom_h_ = digits_edit(zoom_group_, 3);
    zl->addWidget(width_label_, 0, 0, Qt::AlignRight);
    zl->addWidget(zoom_w_, 0, 1);
    zl->addWidget(width_unit_, 0, 2, 1, 3);
    zl->addWidget(height_label_, 1, 0, Qt::AlignRight);
    zl->addWidget(zoom_h_, 1, 1);
    zl->addWidget(height_unit_, 1, 2, 1, 3);
    auto* zoom_row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        // 100, 200, 300 and 400 %. A button fills both zoom fields and leaves the window as it is
        // until apply().
        const int percent = 100 * (i + 1);
        zoom_buttons_[i] = small_button(QStringLiteral("%1%").arg(percent), zoom_group_);
        connect(zoom_buttons_[i], &QPushButton::clicked, this,
                [this, percent] { zoom_button(percent); });
        zoom_row->addWidget(zoom_buttons_[i]);
    }
    zl->addLayout(zoom_row, 2, 0, 1, 5);
    grid->addWidget(zoom_group_, 0, 1);

    clock_group_ = new QGroupBox(this);
    auto* cl = new QHBoxLayout(clock_group_);
    clock_ = digits_edit(clock_group_, 5);
    cl->addWidget(clock_);
    cl->addWidget(new QLabel(QStringLiteral("kHz"), clock_group_));
    // The clock buttons, in their order, each on the field's value.
    struct ClockStep {
        const char* text;
        // A plain function pointer, which the lambda of the 100% button can convert to because it
        // captures nothing.
        uint32_t (*step)(uint32_t value);
    };
    static constexpr ClockStep clock_steps[] = {
        {"<<", clock_halve},
        {"<", clock_minus},
        {"100%", [](uint32_t) { return uint32_t(CLOCK_DEFAULT_KHZ); }},
        {">", clock_plus},
        {">>", clock_double},
    };
    for (int i = 0; i < 5; ++i) {
        const ClockStep& c = clock_steps[i];
        clock_buttons_[i] = small_button(QString::fromUtf8(c.text), clock_group_);
        // The function pointer is copied into the handler, as `c` ends with this turn of the loop.
        // Text goes through field_number, the step and back: "<<" on an empty field gives the
        // minimum clock.
        connect(clock_buttons_[i], &QPushButton::clicked, this, [this, step = c.step] {
            clock_->setText(QString::number(step(field_number(clock_->text()))));
        });
        cl->addWidget(clock_buttons_[i]);
    }
    cl->setSpacing(2);
    grid->addWidget(clock_group_, 1, 0);

    volume_group_ = new QGroupBox(this);
    auto* vl = new QHBoxLayout(volume_group_);
    volume_buttons_[0] = small_button(QStringLiteral("<"), volume_group_);
    volume_buttons_[1] = small_button(QStringLiteral(">"), volume_group_);
    // A line edit used as a gauge: disabled, so that nothing can be typed over the bars of
    // volume_bar.
    volume_ = new QLineEdit(volume_group_);
    volume_->setEnabled(false);
    // Wide enough for 74 bars, as the highest volume the buttons reach, 9, draws 72.
    volume_->setFixedWidth(
        QFontMetrics(volume_->font()).horizontalAdvance(QString(74, QLatin1Char('|'))) + 12);
    connect(volume_buttons_[0], &QPushButton::clicked, this, &OptionsDialog::volume_down);
    connect(volume_buttons_[1], &QPushButton::clicked, this, &OptionsDialog::volume_up);
    vl->addWidget(volume_buttons_[0]);
    vl->addWidget(volume_, 1);
    vl->addWidget(volume_buttons_[1]);
    grid->addWidget(volume_group_, 1, 1);

    // How the picture fills the window.
    picture_group_ = new QGroupBox(this);
    auto* pl = new QHBoxLayout(picture_group_);
    // The three items are added empty because setItemText in set_texts can only rename items that
    // exist.
    scaling_ = new QComboBox(picture_group_);
    for (int i = 0; i < 3; ++i)
        scaling_->addItem(QString());
    scanlines_ = new QCheckBox(picture_group_);
    pl->addWidget(scaling_);
    pl->addWidget(scanlines_, 1);
    // The signal also comes when code changes the index, so restore_defaults locks or frees the
    // zoom fields through it without a call of its own.
    connect(scaling_, &QComboBox::currentIndexChanged, this, [this] { zoom_fields_enable(); });
    grid->addWidget(picture_group_, 2, 0, 1, 2);
    // How far the sound runs behind: short, or longer for a loaded host.
    latency_group_ = new QGroupBox(this);
    auto* al = new QHBoxLayout(latency_group_);
    latency_ = new QComboBox(latency_group_);
    for (int i = 0; i < 3; ++i)
        latency_->addItem(QString());
    al->addWidget(latency_);
    al->addStretch(1);
    grid->addWidget(latency_group_, 3, 0, 1, 2);
    layout->addLayout(grid);

    // The desktop program's own options.
    desktop_group_ = new QGroupBox(this);
    auto* desktop = new QGridLayout(desktop_group_);
    autostart_ = new QCheckBox(desktop_group_);
    tape_speed_up_ = new QCheckBox(desktop_group_);
    natural_ = new QCheckBox(desktop_group_);
    quick_png_ = new QCheckBox(desktop_group_);
    desktop->addWidget(autostart_, 0, 0);
    desktop->addWidget(tape_speed_up_, 0, 1);
    desktop->addWidget(natural_, 1, 0);
    desktop->addWidget(quick_png_, 1, 1);
    ask_reset_ = new QCheckBox(desktop_group_);
    desktop->addWidget(ask_reset_, 2, 1);
    pause_in_background_ = new QCheckBox(desktop_group_);
    desktop->addWidget(pause_in_background_, 2, 0);
    layout->addWidget(desktop_group_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(this);
    restore_ = new QPushButton(this);
    apply_ = new QPushButton(this);
    ok_ = new QPushButton(this);
    // Enter means OK. The other three give up auto-default, or the one with the focus would take
    // the key instead.
    ok_->setDefault(true);
    for (QPushButton* b : {cancel_, restore_, apply_})
        b->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(restore_, 1);
    buttons->addWidget(apply_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, &OptionsDialog::restore_defaults);
    // The dialog stays open after Apply, so its own texts have to follow a language just changed.
    // OK closes it and needs no such step.
    connect(apply_, &QPushButton::clicked, this, [this] {
        apply();
        set_texts();
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });

    // Initialisation from the settings, the zoom from the present window size.
    main_.zoom_from_window();
    const Emulator& emu = main_.emulator();
    const MachineConfig c = emu.config();
    const TapeInfo tape = emu.tape();
    const DesktopOptions& options = emu.settings().desktop;
    language_[c.language == Language::english ? 1 : 0]->setChecked(true);
    // The clamp keeps a configured value outside 0 to 2 from indexing past the three buttons; the
    // ROM line does the same.
    ram_[std::clamp(int(c.ram_expansion), 0, 2)]->setChecked(true);
    rom_[std::clamp(int(c.basic_rom), 0, 2)]->setChecked(true);
    audible_->setChecked(tape.sound_audible);
    // The box says that writing is enabled while the option says protected, so the value is
    // inverted here and again in apply().
    write_->setChecked(!tape.write_protected);
    speed_->setChecked(tape.actual_speed);
    vy5040_->setChecked(c.vy5040);
    autostart_->setChecked(options.tape_autostart);
    tape_speed_up_->setChecked(options.tape_speed_up);
    natural_->setChecked(options.natural_keyboard);
    quick_png_->setChecked(options.quick_screenshot_png);
    ask_reset_->setChecked(options.ask_before_reset);
    pause_in_background_->setChecked(options.pause_in_background);
    scaling_->setCurrentIndex(int(options.picture_scaling));
    scanlines_->setChecked(options.scanlines);
    latency_->setCurrentIndex(latency_index(options.sound_latency));
    // Needed besides the signal: setting the index that is already current sends none, and the
    // fields would keep their initial state.
    zoom_fields_enable();
    clock_->setText(QString::number(uint32_t(c.clock_khz)));
    // Read after zoom_from_window above, so that the fields show the window's present size.
    zoom_w_->setText(QString::number(uint32_t(emu.settings().zoom_width_pct)));
    zoom_h_->setText(QString::number(uint32_t(emu.settings().zoom_height_pct)));
    // A copy, so that the volume buttons do not change the sound before apply().
    working_volume_ = c.sound_volume;
    show_volume();
    set_texts();
}

// Touches texts only, never the choices made, so it can run again while the dialog holds values
// not yet applied.
void OptionsDialog::set_texts() {
    setWindowTitle(tr_text(UiText::options_title));
    language_group_->setTitle(tr_text(UiText::language_group));
    language_[0]->setText(tr_text(UiText::french));
    language_[1]->setText(tr_text(UiText::english));
    tape_group_->setTitle(tr_text(UiText::tape_group));
    audible_->setText(tr_text(UiText::tape_sound_audible));
    write_->setText(tr_text(UiText::tape_write_enabled));
    speed_->setText(tr_text(UiText::real_speed));
    devices_group_->setTitle(tr_text(UiText::devices_group));
    vy5040_->setText(tr_text(UiText::vy5040_sd_card));
    ram_group_->setTitle(tr_text(UiText::ram_group));
    rom_group_->setTitle(tr_text(UiText::rom_group));
    ram_[0]->setText(tr_text(UiText::ram_standard));
    ram_[1]->setText(tr_text(UiText::ram_16_16));
    ram_[2]->setText(tr_text(UiText::ram_16_32));
    clock_group_->setTitle(tr_text(UiText::cpu_frequency));
    zoom_group_->setTitle(tr_text(UiText::zoom_group));
    width_label_->setText(tr_text(UiText::zoom_width));
    width_unit_->setText(tr_text(UiText::zoom_width_unit));
    height_label_->setText(tr_text(UiText::zoom_height));
    height_unit_->setText(tr_text(UiText::zoom_height_unit));
    volume_group_->setTitle(tr_text(UiText::volume_group));
    cancel_->setText(tr_text(UiText::cancel));
    restore_->setText(tr_text(UiText::restore_all_defaults));
    apply_->setText(tr_text(UiText::apply));
    ok_->setText(tr_text(UiText::ok));
    desktop_group_->setTitle(tr_text(UiText::desktop_group));
    autostart_->setText(tr_text(UiText::option_tape_autostart));
    tape_speed_up_->setText(tr_text(UiText::option_tape_speed_up));
    natural_->setText(tr_text(UiText::menu_natural_keyboard));
    quick_png_->setText(tr_text(UiText::option_quick_png));
    ask_reset_->setText(tr_text(UiText::option_ask_before_reset));
    pause_in_background_->setText(tr_text(UiText::option_pause_in_background));
    picture_group_->setTitle(tr_text(UiText::picture_group));
    // apply() casts the list's index straight to PictureScaling, so these must stand in the order
    // of that enum's values.
    const UiText scalings[] = {UiText::scaling_integer, UiText::scaling_smooth,
                               UiText::scaling_stretch};
    for (int i = 0; i < 3; ++i)
        scaling_->setItemText(i, tr_text(scalings[i]));
    scanlines_->setText(tr_text(UiText::scanlines));
    latency_group_->setTitle(tr_text(UiText::sound_latency_group));
    for (int i = 0; i < 3; ++i)
        latency_->setItemText(i, tr_text(LATENCY_TEXTS[size_t(i)]));
}

// Zoom can be typed for the stretched picture only. Disabled fields keep their numbers, the zoom
// buttons still fill them, and apply() stores them all the same.
void OptionsDialog::zoom_fields_enable() {
    const bool stretch = scaling_->currentIndex() == int(PictureScaling::stretch);
    zoom_w_->setEnabled(stretch);
    zoom_h_->setEnabled(stretch);
}

void OptionsDialog::show_volume() {
    volume_->setText(volume_bar(working_volume_));
}

void OptionsDialog::zoom_button(int percent) {
    zoom_w_->setText(QString::number(percent));
    zoom_h_->setText(QString::number(percent));
}

void OptionsDialog::volume_down() {
    if (working_volume_ > 0)
        --working_volume_;
    show_volume();
}

void OptionsDialog::volume_up() {
    // From 8 it still goes up to 9, so the buttons keep the volume between 0 and 9.
    if (working_volume_ <= 8)
        ++working_volume_;
    show_volume();
}

// Fills in the dialog only: the emulator changes when Apply or OK is clicked, and Cancel still
// drops it.
void OptionsDialog::restore_defaults() {
    language_[0]->setChecked(true);
    ram_[0]->setChecked(true);
    // Index 1 is BASIC 1.1. If another ROM is in use, applying this asks for the restart.
    rom_[1]->setChecked(true);
    audible_->setChecked(true);
    write_->setChecked(false);
    speed_->setChecked(false);
    vy5040_->setChecked(false);
    clock_->setText(QString::number(CLOCK_DEFAULT_KHZ));
    zoom_w_->setText(QStringLiteral("200"));
    zoom_h_->setText(QStringLiteral("200"));
    working_volume_ = 4;
    show_volume();
    scaling_->setCurrentIndex(int(PictureScaling::integer));
    scanlines_->setChecked(false);
    pause_in_background_->setChecked(false);
    latency_->setCurrentIndex(latency_index(SoundLatency::normal));
}

// Works on a copy of the configuration and sends it up to three times: with clock and language,
// with VY5040 and volume, and with RAM and ROM if their restart is confirmed. Until that last step
// `c` carries the present RAM and ROM, so the earlier ones do not change them.
void OptionsDialog::apply() {
    Emulator& emu = main_.emulator();
    MachineConfig c = emu.config();
    // 1. Clock, brought into range.
    c.clock_khz =
        int32_t(std::clamp<uint32_t>(field_number(clock_->text()), CLOCK_MIN_KHZ, CLOCK_MAX_KHZ));
    // 2. Language: window title and menu at once.
    c.language = language_[0]->isChecked() ? Language::french : Language::english;
    // Has to precede apply_language, which takes the language from the emulator's configuration.
    emu.configure(c);
    main_.apply_language();
    // 3. Zoom, within what the settings file keeps (1 to 999 %): a 0 would
    // leave no window to see. An empty field keeps the zoom as it is.
    Settings& settings = emu.settings();
    int32_t zoom[2] = {settings.zoom_width_pct, settings.zoom_height_pct};
    // Both fields go through the same steps, and the number kept is written back to be seen: "0"
    // turns into 1, "007" into 7, and an empty field shows the present zoom again.
    for (auto [edit, field] : {std::pair{zoom_w_, &zoom[0]}, std::pair{zoom_h_, &zoom[1]}}) {
        if (!edit->text().trimmed().isEmpty())
            *field = int32_t(
                std::clamp<uint32_t>(field_number(edit->text()), ZOOM_MIN_PCT, ZOOM_MAX_PCT));
        edit->setText(QString::number(*field));
    }
    settings.zoom_width_pct = zoom[0];
    settings.zoom_height_pct = zoom[1];
    main_.window_fit_zoom();
    // 4. Tape options and the VY5040.
    TapeOptions tape;
    tape.sound_audible = audible_->isChecked();
    tape.write_protected = !write_->isChecked();
    tape.actual_speed = speed_->isChecked();
    emu.tape_options_set(tape);
    c.vy5040 = vy5040_->isChecked();
    // 5. Volume.
    c.sound_volume = working_volume_;
    emu.configure(c);
    // The desktop options.
    DesktopOptions desktop = settings.desktop;
    // natural_keyboard is not set in this copy: it keeps its old value, so the comparison further
    // down can tell whether natural_keyboard_set has to be called.
    desktop.tape_autostart = autostart_->isChecked();
    desktop.tape_speed_up = tape_speed_up_->isChecked();
    desktop.quick_screenshot_png = quick_png_->isChecked();
    desktop.ask_before_reset = ask_reset_->isChecked();
    desktop.pause_in_background = pause_in_background_->isChecked();
    desktop.picture_scaling = PictureScaling(std::clamp(scaling_->currentIndex(), 0, 2));
    desktop.scanlines = scanlines_->isChecked();
    // A list with nothing selected reports -1, which the clamp turns into 0 before it is used as
    // an index.
    const SoundLatency latency = LATENCY_ORDER[size_t(std::clamp(latency_->currentIndex(), 0, 2))];
    // Compared before the old value is overwritten. The sound is set up again only for a real
    // change, and after the settings are stored, since sound_latency_apply reads them from there.
    const bool latency_changed = latency != desktop.sound_latency;
    desktop.sound_latency = latency;
    settings.desktop = desktop;
    main_.picture_options_apply();
    if (latency_changed)
        main_.sound_latency_apply();
    if (desktop.natural_keyboard != natural_->isChecked())
        main_.natural_keyboard_set(natural_->isChecked());
    // 6-7. RAM and ROM need a hard reset, confirmed first.
    const RamExpansion ram = ram_[2]->isChecked()   ? RamExpansion::plus_32k
                             : ram_[1]->isChecked() ? RamExpansion::plus_16k
                             : ram_[0]->isChecked() ? RamExpansion::none
                                                    : c.ram_expansion;
    // With no button checked the present ROM stays, as the present RAM does above.
    const BasicRom rom = rom_[2]->isChecked()   ? BasicRom::user
                         : rom_[1]->isChecked() ? BasicRom::basic_11
                         : rom_[0]->isChecked() ? BasicRom::basic_10
                                                : c.basic_rom;
    // Unchanged RAM and ROM bring neither the question nor a reset. By now the other options are
    // in force, so a refusal holds back these two alone.
    if (ram != c.ram_expansion || rom != c.basic_rom) {
        if (main_.confirm_box(UiText::restart_question)) {
            c.ram_expansion = ram;
            c.basic_rom = rom;
            // Configured before the reset, so that the machine restarts with the new RAM and ROM.
            emu.configure(c);
            host_hard_reset(main_);
        } else {
            // Refused: the buttons go back to the machine's real state, or the next Apply would
            // ask again.
            ram_[std::clamp(int(c.ram_expansion), 0, 2)]->setChecked(true);
            rom_[std::clamp(int(c.basic_rom), 0, 2)]->setChecked(true);
        }
    }
    // 8. The other windows.
    main_.menu_update_states();
    tape_window_refresh(main_);
    main_.status_refresh();
}

void options_dialog_show(MainWindow& main) {
    // The dialog lives for one showing, as exec() returns when it is closed; the next one starts
    // from the emulator's state again and not from values left unapplied.
    OptionsDialog dialog(main, &main);
    dialog.exec();
}

} // namespace quibel
