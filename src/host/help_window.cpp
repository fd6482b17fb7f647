/*
 * Shows the manual as a list of lines, in one window at a time. help_window_show brings forward
 * the window held in main.help_window or builds a new one, whose constructor calls help_load with
 * the current interface language. That goes through the folders of help_folders in order, takes
 * the first file that opens and has help_split cut it into lines. When none opens, the error text
 * becomes the list's single row.
 */
#include "host/help_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QShortcut>
#include <QVBoxLayout>

#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

// The order is the priority: the folder relative to the executable comes before those fixed at
// build time, which exist only when their macros are defined.
QStringList help_folders() {
    QStringList folders;
    const QString app = QCoreApplication::applicationDirPath();
    folders << app + QStringLiteral("/../share/quibel/help");
#ifdef QUIBEL_INSTALL_DATADIR
    folders << QStringLiteral(QUIBEL_INSTALL_DATADIR "/help");
#endif
#ifdef QUIBEL_SOURCE_DATADIR
    folders << QStringLiteral(QUIBEL_SOURCE_DATADIR "/help");
#endif
    folders << app + QStringLiteral("/data/help");
    return folders;
}

QStringList help_split(const QByteArray& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype end = text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0');
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] != '\n')
            continue;
        qsizetype stop = i;
        // For "a\r\n" the line feed is at 2, so stop drops to 1 and "a" remains. Testing stop >
        // start first keeps a blank first line from reading index -1.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines << QString::fromUtf8(text.constData() + start, stop - start);
        start = i + 1;
    }
    // Text after the last line feed is not added: "a\nb" gives only "a".
    return lines;
}

QStringList help_load(int language, QString* error) {
    return help_load(language, help_folders(), error);
}

QStringList help_load(int language, const QStringList& folders, QString* error) {
    const QString name = language == UI_LANGUAGE_ENGLISH ? QStringLiteral("help_en.txt")
                                                         : QStringLiteral("help_fr.txt");
    for (const QString& folder : folders) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            return help_split(f.readAll());
    }
    if (error) {
        QStringList shown;
        for (const QString& folder : folders)
            shown << QDir::cleanPath(folder);
        *error = (language == UI_LANGUAGE_ENGLISH
                      ? QStringLiteral("The help file %1 was not found in: %2")
                      : QStringLiteral("Le fichier d'aide %1 est introuvable dans : %2"))
                     .arg(name, shown.join(QStringLiteral(", ")));
    }
    return {};
}

HelpWindow::HelpWindow(MainWindow&, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("help_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(ui_text(UiText::help_title)));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::StrongFocus);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // Asks for another typewriter font where the named one is not installed.
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(12);
    list_->setFont(f);
    // Lines wrap at the window's width instead of running off its edge.
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    layout->addWidget(list_);
    QString error;
    const QStringList lines = help_load(ui_text_language(), &error);
    // Both tests are needed, since a file that opens but holds no complete line gives an empty
    // list with no error.
    if (lines.isEmpty() && !error.isEmpty())
        list_->addItem(error);
    else
        list_->addItems(lines);
    const QFontMetrics m(f);
    // Measured with the list's own font: at 7 pixels a dash, the width is 126 * 7 + 40 = 922.
    resize(m.horizontalAdvance(QLatin1Char('-')) * 126 + 40, m.height() * 40);
}

void help_window_show(MainWindow& main) {
    if (main.help_window) {
        main.help_window->raise();
        main.help_window->activateWindow();
        return;
    }
    auto* w = new HelpWindow(main, &main);
    main.help_window = w;
    w->show();
}

} // namespace quibel
