// The file choosers of the desktop program, opened large enough to read
// long file names: Qt's own dialog otherwise opens at a size that cuts them.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace quibel {

// The size a file chooser opens at: room for about 110 characters of names
// and 28 rows in its font, within the screen it opens on.
QSize file_dialog_size(const QWidget& dialog);

// Shows `dialog` at that size (never smaller than it asks); the chosen
// files, empty when cancelled.
QStringList file_dialog_exec(QFileDialog& dialog);

// The chooser of one existing file, of several, or of a file to write
// (which asks before replacing one), as QFileDialog's own functions.
QString file_dialog_open(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filters);
QStringList file_dialog_open_many(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filters);
QString file_dialog_save(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filters);

} // namespace quibel
