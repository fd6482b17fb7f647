// The keyboard simulation window: choose a text file
// or use the clipboard, pick the display refresh rate, and have the text
// typed into the emulated computer.
#pragma once

#include <QWidget>

class QLineEdit;
class QRadioButton;

namespace quibel {

class MainWindow;

class KeysimWindow : public QWidget {
    Q_OBJECT
  public:
    KeysimWindow(MainWindow& main, QWidget* parent);

    void browse();
    void simulate_clipboard();
    void simulate_file();

    QLineEdit* path_edit() const { return path_; }
    QRadioButton* per_key() const { return per_key_; }
    QRadioButton* per_line() const { return per_line_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void apply_speed();

    MainWindow& main_;
    QLineEdit* path_;
    QRadioButton* per_key_;
    QRadioButton* per_line_;
};

// Greys "Settings..." and "Keyboard mapping..." while the keyboard
// simulation or the key map window is open, enables them otherwise.
void options_commands_update(MainWindow& main);

} // namespace quibel
