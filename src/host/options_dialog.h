// The options dialog: language, RAM, ROM, tape options, the
// VY5040, the Z80 clock, the sound volume and the zoom. Modal, owned by the
// main window; "Apply" keeps it open, "OK" closes it, a RAM or ROM change
// asks for the hard reset it needs.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quibel {

class MainWindow;

inline constexpr int CLOCK_MIN_KHZ = 400;
// Zoom percentages the dialog takes, as the settings file keeps them.
inline constexpr uint32_t ZOOM_MIN_PCT = 1;
inline constexpr uint32_t ZOOM_MAX_PCT = 999;
inline constexpr int CLOCK_MAX_KHZ = 40000;
inline constexpr int CLOCK_DEFAULT_KHZ = 4000;

// The volume bar: `volume` x 8 characters "|" (cut from a row of 81).
QString volume_bar(int volume);
// Clock buttons on the value of the frequency field.
uint32_t clock_halve(uint32_t value);  // "<<"
uint32_t clock_minus(uint32_t value);  // "<"
uint32_t clock_plus(uint32_t value);   // ">"
uint32_t clock_double(uint32_t value); // ">>"
// A digits-only field as an unsigned number; empty or not a number: 0.
uint32_t field_number(const QString& text);

class OptionsDialog : public QDialog {
    Q_OBJECT
  public:
    OptionsDialog(MainWindow& main, QWidget* parent);

    // Button actions.
    void zoom_button(int percent);
    void volume_down();
    void volume_up();
    void restore_defaults();
    void apply();

    int working_volume() const { return working_volume_; }
    QLineEdit* clock_edit() const { return clock_; }
    QLineEdit* zoom_width_edit() const { return zoom_w_; }
    QLineEdit* zoom_height_edit() const { return zoom_h_; }
    QLineEdit* volume_field() const { return volume_; }
    QRadioButton* language_button(int i) const { return language_[i]; }
    QRadioButton* ram_button(int i) const { return ram_[i]; }
    QRadioButton* rom_button(int i) const { return rom_[i]; }
    QCheckBox* audible_box() const { return audible_; }
    QCheckBox* write_box() const { return write_; }
    QCheckBox* speed_box() const { return speed_; }
    QCheckBox* vy5040_box() const { return vy5040_; }
    QCheckBox* autostart_box() const { return autostart_; }
    QCheckBox* tape_speed_up_box() const { return tape_speed_up_; }
    QCheckBox* natural_box() const { return natural_; }
    QCheckBox* quick_png_box() const { return quick_png_; }
    QCheckBox* ask_reset_box() const { return ask_reset_; }
    QComboBox* scaling_box() const { return scaling_; }
    QCheckBox* scanlines_box() const { return scanlines_; }
    QCheckBox* pause_in_background_box() const { return pause_in_background_; }
    // The sound latency: low, normal, safe in that order.
    QComboBox* latency_box() const { return latency_; }
    // The buttons: the clock's "<<", "<", "100%", ">", ">>" (0-4), the zoom's
    // 100 % to 400 % (0-3), the volume's down and up (0, 1), and the dialog's.
    QPushButton* clock_step_button(int i) const { return clock_buttons_[i]; }
    QPushButton* zoom_preset_button(int i) const { return zoom_buttons_[i]; }
    QPushButton* volume_button(int i) const { return volume_buttons_[i]; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* restore_button() const { return restore_; }
    QPushButton* apply_button() const { return apply_; }
    QPushButton* ok_button() const { return ok_; }

  private:
    void set_texts();
    void show_volume();
    // The zoom percentages size the picture only when it is stretched.
    void zoom_fields_enable();

    MainWindow& main_;
    int working_volume_ = 4;
    QGroupBox* language_group_;
    QGroupBox* tape_group_;
    QGroupBox* devices_group_;
    QGroupBox* clock_group_;
    QGroupBox* zoom_group_;
    QGroupBox* volume_group_;
    QRadioButton* language_[2];
    QRadioButton* ram_[3];
    QRadioButton* rom_[3];
    QCheckBox* audible_;
    QCheckBox* write_;
    QCheckBox* speed_;
    QCheckBox* vy5040_;
    QGroupBox* desktop_group_;
    QCheckBox* autostart_;
    QCheckBox* tape_speed_up_;
    QCheckBox* natural_;
    QCheckBox* quick_png_;
    QCheckBox* ask_reset_;
    QGroupBox* ram_group_;
    QGroupBox* rom_group_;
    QCheckBox* pause_in_background_;
    QGroupBox* picture_group_;
    QComboBox* scaling_;
    QCheckBox* scanlines_;
    QGroupBox* latency_group_;
    QComboBox* latency_;
    QLineEdit* clock_;
    QLineEdit* zoom_w_;
    QLineEdit* zoom_h_;
    QLineEdit* volume_;
    QLabel* width_label_;
    QLabel* width_unit_;
    QLabel* height_label_;
    QLabel* height_unit_;
    QPushButton* clock_buttons_[5];
    QPushButton* zoom_buttons_[4];
    QPushButton* volume_buttons_[2];
    QPushButton* cancel_;
    QPushButton* restore_;
    QPushButton* apply_;
    QPushButton* ok_;
};

} // namespace quibel
