// The tape unit window: a cassette recorder picture with
// the tape counter, the mounted file's name, the list of recordings, the
// position buttons, the record key that allows writing, "Actual speed",
// and loading and unloading a tape.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;

namespace quibel {

class MainWindow;

inline constexpr int TAPE_PICTURE_WIDTH = 480;
inline constexpr int TAPE_PICTURE_HEIGHT = 330;

// Paints the recorder, scaled to `r`.
void tape_recorder_paint(QPainter& p, const QRectF& r);

class TapeWindow : public QWidget {
    Q_OBJECT
  public:
    TapeWindow(MainWindow& main, QWidget* parent);

    // Counter, file name, list of recordings and check boxes from the deck.
    void refresh_all();
    // Counter and check boxes only (the list is rebuilt on load and unload).
    void refresh_position();

    QLineEdit* counter() const { return counter_; }
    QLineEdit* file_name() const { return file_name_; }
    QListWidget* recordings() const { return list_; }
    // The keys of the picture (|<, <<, >>, >|, STOP/EJECT) and the buttons
    // below it.
    QPushButton* rewind_button() const { return rewind_; }
    QPushButton* back_button() const { return back_; }
    QPushButton* forward_button() const { return forward_; }
    QPushButton* wind_button() const { return wind_; }
    QPushButton* eject_button() const { return eject_; }
    QPushButton* load_button() const { return load_; }
    QPushButton* unload_button() const { return unload_; }
    QPushButton* import_wav_button() const { return import_wav_; }
    QPushButton* export_wav_button() const { return export_wav_; }
    // The record key: a button that stays down while writing is allowed.
    QPushButton* write_enabled() const { return record_; }
    QCheckBox* actual_speed() const { return actual_speed_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    MainWindow& main_;
    QLineEdit* counter_;
    QLineEdit* file_name_;
    QListWidget* list_;
    QPushButton* rewind_;
    QPushButton* wind_;
    QPushButton* back_;
    QPushButton* forward_;
    QPushButton* eject_;
    QPushButton* load_;
    QPushButton* unload_;
    QPushButton* import_wav_; // "Import WAV..."
    QPushButton* export_wav_; // "Export as WAV..."
    QPushButton* record_;     // the record key
    QCheckBox* actual_speed_;
};

} // namespace quibel
