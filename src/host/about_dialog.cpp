/*
 * Builds the About dialog from the interface texts and shows it in one of two ways. The
 * constructor stacks the version group, the terms and an OK button, then picks a size that fits
 * the wrapped terms. One function runs the dialog and waits, the other returns it while it is
 * still open.
 */
#include "host/about_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

AboutDialog::AboutDialog(const MainWindow& main, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about_box"));
    setWindowTitle(QString::fromUtf8(ui_text(UiText::about_title)));
    auto* layout = new QVBoxLayout(this);

    QString title = QString::fromUtf8(ui_text(UiText::about_version));
    // The text is a Qt string and not a printf format: each "%s" in it is replaced, and other
    // percent signs stay as they are.
    title.replace(QStringLiteral("%s"), QString::fromStdString(main.version_string()));
    auto* version = new QGroupBox(title, this);
    version->setObjectName(QStringLiteral("version"));
    auto* vl = new QVBoxLayout(version);
    auto* line1 = new QLabel(QString::fromUtf8(ui_text(UiText::about_description)), version);
    auto* line2 = new QLabel(QString::fromUtf8(ui_text(UiText::about_freeware)), version);
    for (QLabel* l : {line1, line2}) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        vl->addWidget(l);
    }
    layout->addWidget(version);

    auto* licence = new QGroupBox(QString::fromUtf8(ui_text(UiText::license_title)), this);
    auto* ll = new QVBoxLayout(licence);
    auto* terms = new QLabel(QString::fromUtf8(ui_text(UiText::license_text)), licence);
    terms->setWordWrap(true);
    terms->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ll->addWidget(terms);
    // The stretch of 1 gives spare height to the terms when the user enlarges the window.
    layout->addWidget(licence, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    setMinimumWidth(560);
    // Tall enough for the whole terms at the width it opens with (a top
    // window does not follow its wrapped texts' height by itself).
    const int width = std::max(560, sizeHint().width());
    // The wrapped label makes the layout's height depend on its width, so the height is asked for
    // at the width actually used.
    resize(width, std::max(sizeHint().height(), layout->totalHeightForWidth(width)));
}

void about_box_show(MainWindow& main) {
    AboutDialog box(main, &main);
    // Returns once the dialog is closed, so a box on the stack is enough.
    box.exec();
}

QWidget* about_box_show_modeless(MainWindow& main) {
    auto* box = new AboutDialog(main, &main);
    // The dialog deletes itself when closed, by OK as well, so the returned pointer must not be
    // used after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

} // namespace quibel
