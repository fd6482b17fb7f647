// The graphic keyboard and the artwork of the VG5000
// keyboard, painted from the key names: the key caps (released and pressed)
// and the legend panel behind them. The key map window uses the same caps.
#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

class QPainter;

class QLabel;

namespace quibel {

class MainWindow;

inline constexpr int KEYBOARD_PANEL_WIDTH = 694;
inline constexpr int KEYBOARD_PANEL_HEIGHT = 270;
inline constexpr int MATRIX_KEY_COUNT = 63;
// The joysticks' keys follow the matrix keys, six per joystick (north,
// east, south, west, then the buttons).
inline constexpr int FIRST_JOYSTICK_KEY = MATRIX_KEY_COUNT;
inline constexpr int KEY_MAJ_GAUCHE = 58;
inline constexpr int KEY_MAJ_DROITE = 60;

// Where key cap `index` (0-62) sits on the 694 x 270 legend panel.
QRectF keyboard_key_rect(int index);

// The key whose picture a key map entry shows: itself for 0-62; the joystick
// entries borrow HAUT, DROITE, BAS, GAUCHE and DELTA.
int key_picture_index(int index);

// The texts on key cap `index`: the main legend, and for the digit keys the
// small sign above it, which is what the key types with SHIFT in BASIC.
struct KeyCapLegend {
    QString main;
    QString shifted;
};
KeyCapLegend key_cap_legend(int index);

// Paints key cap `index` (0-62) released or pressed, filling `r`.
void key_cap_paint(QPainter& p, const QRectF& r, int index, bool pressed);
// Paints the legend panel (case, name plate, key wells), scaled to `r`.
void keyboard_panel_paint(QPainter& p, const QRectF& r);

// A button drawn as a key cap; `held` forces the pressed picture.
class KeyCapButton : public QAbstractButton {
    Q_OBJECT
  public:
    KeyCapButton(int key_index, QWidget* parent);
    int key_index() const { return key_index_; }
    void set_held(bool held);
    bool held() const { return held_; }
    QSize sizeHint() const override { return {40, 40}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int key_index_;
    bool held_ = false;
};

// The window: 63 key caps over the legend panel, scaled with the window.
class GraphicKeyboard : public QWidget {
    Q_OBJECT
  public:
    GraphicKeyboard(MainWindow& main, QWidget* parent);
    KeyCapButton* key_button(int index) const { return buttons_.at(std::size_t(index)); }
    // The instructions under the keyboard.
    QLabel* hint() const { return hint_; }
    bool key_down(int index) const { return key_down_.at(std::size_t(index)); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void on_pressed(int index);
    void on_clicked(int index);
    // The keyboard's area: the window above the instructions.
    QRectF panel_rect() const;

    MainWindow& main_;
    std::array<KeyCapButton*, MATRIX_KEY_COUNT> buttons_{};
    std::array<bool, MATRIX_KEY_COUNT> key_down_{};
    QLabel* hint_ = nullptr;
};

} // namespace quibel
