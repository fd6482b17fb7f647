// The About box: version, the web page line and the terms of
// use. Modal, owned by the main window.
#pragma once

#include <QDialog>

namespace quibel {

class MainWindow;

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(const MainWindow& main, QWidget* parent);
};

} // namespace quibel
