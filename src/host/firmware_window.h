// The Firmware window: every ROM image the emulator knows with its state
// (found with its file, SHA-1 and name; unknown content used as is;
// missing; wrong size) and which the current settings need. "Add files..."
// and files dropped on the window are checked and copied into the roms
// folder under their canonical names (an image in use is replaced only
// after a question, and kept beside the new one); the window then tells its
// owner, who reloads the firmware and resets the machine.
#pragma once

#include <QDialog>
#include <QStringList>

#include "frontend/firmware_report.h"

#include <filesystem>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace quibel {

class Emulator;

class FirmwareWindow : public QDialog {
    Q_OBJECT

  public:
    // `emulator` (the language, which images are needed) outlives the window.
    FirmwareWindow(QWidget* parent, const Emulator& emulator,
                   std::vector<std::filesystem::path> folders, std::filesystem::path roms_folder);

    // Surveys the folders again and shows the result in the current language.
    void refresh();
    // Sizes the window to show every column whole, within the screen.
    void fit_to_contents();
    // Checks and copies each file; one line per file in the result label.
    // Returns how many were added. `added` is called once when any was.
    int add_files(const QStringList& files);
    // Called after files were added (the owner reloads and resets).
    void on_added(std::function<void()> callback) { added_ = std::move(callback); }
    // Answers, in place of the question box, whether the usable image in
    // use for a slot may be replaced by the file `name` (tests).
    std::function<bool(const FirmwareAddResult&, const QString& name)> replace_question;

    QTableWidget* table() const { return table_; }
    QLabel* result_label() const { return result_; }
    QPushButton* add_button() const { return add_; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void choose_files();
    // Asks whether the image in use (r.existing) may be replaced by `name`.
    bool ask_replace(const FirmwareAddResult& r, const QString& name);
    // "known dump: VG5000 BASIC 1.1" or "unknown, used as is".
    QString image_text(FirmwareState state, const char* identified) const;

    const Emulator& emu_;
    // The language of the texts, from the emulator's configuration.
    int language() const;
    std::vector<std::filesystem::path> folders_;
    std::filesystem::path roms_;
    std::function<void()> added_;
    QLabel* intro_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace quibel
