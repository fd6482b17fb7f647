// A notice in the main window's status bar: what just happened and the one
// action that fixes it, as a button beside the text. It takes the status
// bar's place while shown, never takes the keyboard from the emulated
// machine, and goes away after its action, its close button or a while.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace quibel {

// How long a notice stays when nobody acts on it.
inline constexpr int NOTICE_SHOWN_MS = 30000;

class StatusNotice : public QWidget {
    Q_OBJECT
  public:
    explicit StatusNotice(QWidget* parent);

    // Shows `text` with a button `action_text` that runs `action` (then the
    // notice closes); the same notice again only restarts its time.
    void notice_show(const QString& text, const QString& action_text, std::function<void()> action);
    void notice_hide();

    QLabel* text() const { return text_; }
    QPushButton* action() const { return action_; }

  signals:
    void shown_changed(bool shown);

  private:
    QLabel* text_;
    QPushButton* action_;
    QToolButton* close_;
    QTimer* timer_;
    std::function<void()> run_;
};

} // namespace quibel
