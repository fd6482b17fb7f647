// The help window: the user manual of the current language as
// a resizable list of lines, read from data/help (installed share/quibel/help
// or the source tree).
#pragma once

#include <QStringList>
#include <QWidget>

#include <string>

class QListWidget;

namespace quibel {

class MainWindow;

// Folders searched for the help texts, in order.
QStringList help_folders();
// The manual's lines for `language` (0 French, 1 English): every line ended
// by a line feed (a CR before it dropped) up to the end or a NUL byte. Empty
// with `error` set when no file is found.
QStringList help_load(int language, QString* error);
QStringList help_load(int language, const QStringList& folders, QString* error);
// The same, from a text already read.
QStringList help_split(const QByteArray& text);

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    HelpWindow(MainWindow& main, QWidget* parent);
    QListWidget* list() const { return list_; }

  private:
    QListWidget* list_;
};

} // namespace quibel
