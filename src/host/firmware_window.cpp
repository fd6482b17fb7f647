/*
 * Shows one table row per ROM slot, filled from a survey of the firmware folders, and takes in new
 * images from a file chooser or a drop. Both routes meet in add_files, which has the emulator add
 * each file, asks the user when an image would be replaced, reports the results, calls the owner's
 * callback and surveys again. The texts are chosen at each refresh from the emulator's configured
 * language, so a change of language shows only once refresh has run.
 */
#include "host/firmware_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "frontend/emulator.h"
#include "host/file_dialog.h"

#include <algorithm>

namespace quibel {

namespace {

// Takes the numbers that language() returns: 1 is English, and another value gives French.
QString text(int language, const char* french, const char* english) {
    return QString::fromUtf8(language == 1 ? english : french);
}

QString path_text(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// The image's name in the window's language (on two lines for the table's
// narrow first column).
QString slot_label(int lang, FirmwareSlot slot, bool two_lines = false) {
    // The one label translated here. The others come from firmware_slots, indexed by the slot's
    // value, so the enum and that table must keep the same order.
    if (slot == FirmwareSlot::charset)
        return text(lang, "Générateur de%1caractères EF9345", "EF9345 character%1generator")
            .arg(two_lines ? QChar('\n') : QChar(' '));
    return QString::fromUtf8(firmware_slots[size_t(slot)].label);
}

QString state_text(int lang, const FirmwareEntry& e) {
    switch (e.state) {
    case FirmwareState::found:
        return text(lang, "trouvée", "found");
    case FirmwareState::unknown:
        return text(lang, "inconnue, utilisée telle quelle", "unknown, used as is");
    case FirmwareState::missing:
        return text(lang, "manquante", "missing");
    case FirmwareState::wrong_size:
        return text(lang, "taille incorrecte (%1 octets)", "wrong size (%1 bytes)")
            .arg(qulonglong(e.size));
    }
    // Reached only by a value outside the four states, which shows as an empty cell.
    return {};
}

} // namespace

FirmwareWindow::FirmwareWindow(QWidget* parent, const Emulator& emulator,
                               std::vector<std::filesystem::path> folders,
                               std::filesystem::path roms_folder)
    : QDialog(parent), emu_(emulator), folders_(std::move(folders)), roms_(std::move(roms_folder)) {
    setObjectName(QStringLiteral("firmware_window"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    intro_ = new QLabel(this);
    intro_->setWordWrap(true);
    layout->addWidget(intro_);
    table_ = new QTableWidget(FIRMWARE_SLOTS, 5, this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // Nothing cut with "...": a column too wide for the window scrolls.
    table_->setTextElideMode(Qt::ElideNone);
    // The stretch of 1 gives the table the spare height when the window grows.
    layout->addWidget(table_, 1);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    // Selectable, so that the paths and names in the results can be copied.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(result_);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(this);
    close_ = new QPushButton(this);
    buttons->addWidget(add_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &FirmwareWindow::choose_files);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    // Fill first, measure second: until refresh has run the table has no items or headings, and
    // the window would be fitted to an empty table.
    refresh();
    fit_to_contents();
}

void FirmwareWindow::fit_to_contents() {
    // Every column as wide as its texts, the window around them, as far as
    // the screen allows.
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    // Each column counts for the wider of its cells and its heading. The cast is needed because
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView; the call is
    // virtual, so QTableView's version still runs.
    for (int col = 0; col < table_->columnCount(); ++col)
        width += std::max(static_cast<const QAbstractItemView*>(table_)->sizeHintForColumn(col),
                          table_->horizontalHeader()->sectionSizeHint(col));
    int height = 2 * table_->frameWidth() + table_->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < table_->rowCount(); ++row)
        height += table_->rowHeight(row);
    // Keeps the layout from squeezing the table below its full set of rows.
    table_->setMinimumHeight(height);
    const QMargins m = layout()->contentsMargins();
    const QRect screen_area = screen()->availableGeometry();
    // Leaves 32 pixels of the screen's width free: on a screen 1280 wide the window stops at 1248.
    const int w = std::min(width + m.left() + m.right(), screen_area.width() - 32);
    // The wrapped labels grow taller as the window gets narrower, so the height can be worked out
    // only after the width is settled.
    const int h =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    // The height stops at nine tenths of the screen, 900 on a screen of 1000, even if the contents
    // ask for more.
    resize(w, std::min(std::max(h, sizeHint().height()), screen_area.height() * 9 / 10));
}

int FirmwareWindow::language() const {
    return emu_.config().language == Language::english ? 1 : 0;
}

void FirmwareWindow::refresh() {
    const int lang = language();
    setWindowTitle(text(lang, " QUIBEL - Micrologiciels", " QUIBEL - Firmware"));
    intro_->setText(
        text(lang,
             "QUIBEL a besoin des images ROM de la machine, qui ne sont pas fournies avec lui. "
             "Ajoutez-les avec « Ajouter des fichiers... » ou déposez-les sur cette fenêtre : "
             "elles sont vérifiées puis copiées dans %1, et la machine redémarre.",
             "QUIBEL needs the machine's ROM images, which do not come with it. Add them with "
             "\"Add files...\" or drop them on this window: they are checked, copied into %1, "
             "and the machine restarts.")
            .arg(path_text(roms_)));
    table_->setHorizontalHeaderLabels({text(lang, "Image", "Image"), text(lang, "Utile", "Needed"),
                                       text(lang, "État", "State"), text(lang, "Fichier", "File"),
                                       text(lang, "SHA-1 et identification", "SHA-1 and name")});
    add_->setText(text(lang, "Ajouter des fichiers...", "Add files..."));
    close_->setText(text(lang, "Fermer", "Close"));

    // The table row, the index in the report and the index in firmware_slots are one and the same
    // number, which the loop below relies on.
    const FirmwareReport report = emu_.firmware_survey(folders_);
    for (int row = 0; row < FIRMWARE_SLOTS; ++row) {
        const FirmwareEntry& e = report[size_t(row)];
        const FirmwareSlotInfo& slot = firmware_slots[size_t(row)];
        // Two lines where one would be wide: the file's name over its
        // folder, the SHA-1 over the dump's name.
        QString file, id;
        // With no file to show, the cell tells what to look for: the accepted names over the
        // expected size. The second name may be null, for a slot that has just one.
        if (e.state == FirmwareState::missing) {
            file = QString::fromUtf8(slot.names[0]);
            if (slot.names[1] != nullptr)
                file += text(lang, " ou ", " or ") + QString::fromUtf8(slot.names[1]);
            file += '\n' + QStringLiteral("%1 ").arg(slot.size) + text(lang, "octets", "bytes");
        } else {
            file = path_text(e.file.filename()) + '\n' + path_text(e.file.parent_path());
        }
        // Without a checksum the cell stays empty. With one, a null `identified` means the content
        // matches no known dump, and "unknown" stands on the second line.
        if (!e.sha1.empty())
            id = QString::fromStdString(e.sha1) + '\n' +
                 (e.identified != nullptr ? QString::fromUtf8(e.identified)
                                          : text(lang, "inconnue", "unknown"));
        // The order must follow the headings set above, and the count of 5 the number of columns
        // given to the table in the constructor.
        const QString cells[5] = {slot_label(lang, e.slot, true),
                                  e.needed ? text(lang, "oui", "yes") : text(lang, "non", "no"),
                                  state_text(lang, e), file, id};
        // Red marks only what the current settings need and cannot use. A missing image that is
        // not needed keeps the normal colour, and so does an unknown one, which is used as is.
        const bool bad =
            e.needed && (e.state == FirmwareState::missing || e.state == FirmwareState::wrong_size);
        for (int col = 0; col < 5; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            if (bad)
                item->setForeground(Qt::red);
            // The table takes ownership of the item and deletes the one it replaces, so refresh
            // can run any number of times.
            table_->setItem(row, col, item);
        }
    }
    // Must follow the loop, since both sizes are measured on the new texts. The window keeps its
    // size: only fit_to_contents changes that.
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
}

QString FirmwareWindow::image_text(FirmwareState state, const char* identified) const {
    const int lang = language();
    // Both conditions count: an image found but without a name is described as unknown too.
    if (state == FirmwareState::found && identified != nullptr)
        return text(lang, "image connue : %1", "known dump: %1").arg(QString::fromUtf8(identified));
    return text(lang, "inconnue, utilisée telle quelle", "unknown, used as is");
}

bool FirmwareWindow::ask_replace(const FirmwareAddResult& r, const QString& name) {
    // A callback set by the owner answers alone, and no box is opened.
    if (replace_question)
        return replace_question(r, name);
    const int lang = language();
    const QString label = slot_label(lang, r.slot);
    // The five values go into one arg call, which fills all the marks in a single pass. Chained
    // calls would search the inserted paths again and could replace a "%4" that is part of a file
    // name.
    QString question =
        text(lang, "%1 utilise déjà %2 (%3).\n\nLe remplacer par %4 (%5) ?",
             "%1 already uses %2 (%3).\n\nReplace it with %4 (%5)?")
            .arg(label, path_text(r.existing), image_text(r.existing_state, r.existing_identified),
                 name, image_text(r.state, r.identified));
    // Two cases: the image in use is the very file the copy would be written to, so it is to be
    // kept under another name; or it lies elsewhere, and the new copy only takes its place in use.
    question += '\n' + (r.existing == r.target
                            ? text(lang, "L'ancien fichier sera gardé à côté (%1.old).",
                                   "The current file will be kept beside it (%1.old).")
                                  .arg(path_text(r.target.filename()))
                            : text(lang,
                                   "L'ancien fichier reste en place ; le nouveau sera copié "
                                   "dans %1 et utilisé à sa place.",
                                   "The current file stays where it is; the new one is copied "
                                   "into %1 and used in its place.")
                                  .arg(path_text(roms_)));
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("firmware_replace_box"));
    QPushButton* replace =
        box.addButton(text(lang, "Remplacer", "Replace"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(text(lang, "Garder l'image actuelle", "Keep the current one"),
                                      QMessageBox::RejectRole);
    // Return and Escape both lead to the button that keeps the image, so replacing takes a
    // deliberate choice.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

int FirmwareWindow::add_files(const QStringList& files) {
    const int lang = language();
    QStringList lines;
    int added = 0;
    for (const QString& f : files) {
        const std::filesystem::path path = f.toStdString();
        // The first attempt only asks: if the slot already has an image to replace, the answer is
        // replace_asked, and the file is offered again with FirmwareReplace::replace once the user
        // agrees.
        FirmwareAddResult r = emu_.firmware_add(path, roms_, FirmwareReplace::ask, folders_);
        const QString name = QString::fromStdString(path.filename().string());
        const QString label = slot_label(lang, r.slot);
        if (r.status == FirmwareAddStatus::replace_asked) {
            if (!ask_replace(r, name)) {
                lines << text(lang, "%1 : non ajouté, %2 garde %3", "%1: not added, %2 keeps %3")
                             .arg(name, label, path_text(r.existing));
                // A refusal ends this file only. It gets its line, is not counted, and the loop
                // goes on with the next one.
                continue;
            }
            // Overwrites the first answer, so the switch below reports what the second attempt
            // did, including a failure to write.
            r = emu_.firmware_add(path, roms_, FirmwareReplace::replace, folders_);
        }
        switch (r.status) {
        case FirmwareAddStatus::added:
            ++added;
            lines << text(lang, "%1 : ajouté comme %2 (%3)", "%1: added as %2 (%3)")
                         .arg(name, label, image_text(r.state, r.identified));
            // A path in `kept` means a former file was set aside, which adds a second line for
            // this file.
            if (!r.kept.empty())
                lines << text(lang, "    l'ancien fichier est gardé sous %1",
                              "    the former file is kept as %1")
                             .arg(path_text(r.kept));
            break;
        case FirmwareAddStatus::already_there:
            lines << text(lang, "%1 : déjà en place comme %2 (%3)", "%1: already in use as %2 (%3)")
                         .arg(name, label, path_text(r.existing));
            break;
        case FirmwareAddStatus::replace_asked:
            break; // answered above
        case FirmwareAddStatus::wrong_size:
            lines << text(lang, "%1 : refusé, ni 4, ni 8, ni 16 Ko",
                          "%1: refused, not 4, 8 or 16 KB")
                         .arg(name);
            break;
        case FirmwareAddStatus::unreadable:
            lines << text(lang, "%1 : illisible", "%1: cannot be read").arg(name);
            break;
        case FirmwareAddStatus::write_failed:
            lines << text(lang, "%1 : copie impossible dans %2", "%1: cannot be copied into %2")
                         .arg(name, path_text(roms_));
            break;
        }
    }
    // Replaces the lines of the previous batch.
    result_->setText(lines.join('\n'));
    // Once for the whole batch, so three files added cause one reload and not three. It comes
    // before refresh, so that the survey sees the emulator as the owner leaves it.
    if (added > 0 && added_)
        added_();
    refresh();
    return added;
}

void FirmwareWindow::choose_files() {
    const QStringList files = file_dialog_open_many(
        this, text(language(), "Ajouter des images ROM", "Add ROM images"), QString(),
        text(language(), "Images ROM (*.rom *.bin);;Tous les fichiers (*)",
             "ROM images (*.rom *.bin);;All files (*)"));
    // After a cancel the list is empty; skipping add_files leaves the earlier results on show.
    if (!files.isEmpty())
        add_files(files);
}

void FirmwareWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Takes any drag that carries URLs; dropEvent sorts out which of them are local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FirmwareWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // A drop of web links alone is not accepted and changes nothing in the window.
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    add_files(files);
}

} // namespace quibel
