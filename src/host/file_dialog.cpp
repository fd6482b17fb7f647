/*
 * Sizes a QFileDialog from its own font and screen, runs it modally and hands back the chosen
 * paths. The three public choosers differ only in accept mode and file mode: each goes through
 * run, then file_dialog_exec, so a cancelled dialog comes back to them as an empty list.
 */
#include "host/file_dialog.h"

#include <QScreen>

#include <algorithm>

namespace quibel {

QSize file_dialog_size(const QWidget& dialog) {
    const QFontMetrics metrics(dialog.font());
    QSize size(metrics.averageCharWidth() * 110, metrics.lineSpacing() * 28);
    if (const QScreen* screen = dialog.screen()) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        // Width and height are capped separately: 880 x 476 in a room of 720 x 540 becomes 720 x
        // 476.
        size = size.boundedTo(room);
    }
    return size;
}

QStringList file_dialog_exec(QFileDialog& dialog) {
    dialog.resize(dialog.sizeHint().expandedTo(file_dialog_size(dialog)));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

namespace {

QStringList run(QWidget* parent, const QString& caption, const QString& folder,
                const QString& filters, QFileDialog::AcceptMode mode, QFileDialog::FileMode files) {
    QFileDialog dialog(parent, caption, folder, filters);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(files);
    return file_dialog_exec(dialog);
}

} // namespace

QString file_dialog_open(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filters) {
    // value(0) gives an empty string for an empty list, so cancelling needs no test here.
    return run(parent, caption, folder, filters, QFileDialog::AcceptOpen, QFileDialog::ExistingFile)
        .value(0);
}

QStringList file_dialog_open_many(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filters) {
    return run(parent, caption, folder, filters, QFileDialog::AcceptOpen,
               QFileDialog::ExistingFiles);
}

QString file_dialog_save(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filters) {
    return run(parent, caption, proposed, filters, QFileDialog::AcceptSave, QFileDialog::AnyFile)
        .value(0);
}

} // namespace quibel
