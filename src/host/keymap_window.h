// The key map window: the VG5000 keyboard and the
// two joysticks as key caps; click a key cap, then press the PC key that
// becomes its assignment. OK keeps the map in "quibel.key".
#pragma once

#include <QWidget>

#include <array>

class QLineEdit;
class QGroupBox;
class QLabel;
class QPushButton;

namespace quibel {

class MainWindow;
class KeyCapButton;

inline constexpr int KEYMAP_BUTTON_COUNT = 75;

class KeymapWindow : public QWidget {
    Q_OBJECT
  public:
    KeymapWindow(MainWindow& main, QWidget* parent);

    // Texts in the current language (also on every reopening).
    void set_texts();
    // A click on key cap `index` (0-74 but the two second buttons).
    void select_key(int index);
    // The information line: code, PC key and its name; -1 empties it.
    void key_info_show(int index);
    // A PC key pressed while the window has the focus (key map code).
    void pc_key_pressed(uint32_t key_field);
    void default_values();

    static int selected_key();
    KeyCapButton* key_button(int index) const { return buttons_.at(std::size_t(index)); }
    QLineEdit* info_code() const { return code_; }
    QLineEdit* info_value() const { return value_; }
    QLineEdit* info_name() const { return name_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab is a key to assign here, not a focus move.
    bool focusNextPrevChild(bool) override { return false; }

  private:
    void release_selected_look();

    MainWindow& main_;
    std::array<KeyCapButton*, KEYMAP_BUTTON_COUNT> buttons_{};
    QLabel* hint1_;
    QLabel* hint2_;
    QLabel* code_label_;
    QGroupBox* keyboard_group_;
    QGroupBox* joystick_group_[2];
    QLineEdit* code_;
    QLineEdit* value_;
    QLineEdit* name_;
    QPushButton* default_;
    QPushButton* cancel_;
    QPushButton* ok_;
};

} // namespace quibel
