// Helpers for the Qt tests of the desktop program.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace quibel::qt_test {

// A fresh folder made the current folder for the life of the object. With
// `portable` it holds "portable.txt", so that the program keeps its
// settings and quick files in it.
class WorkFolder {
  public:
    explicit WorkFolder(bool portable = true);
    ~WorkFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
    QString previous_;
};

// The folder named by the environment variable, or empty: the caller then
// skips, unless QUIBEL_STRICT_DATA=1 makes a missing folder a failure
// (QUIBEL_QT_REQUIRE_DIR does both).
QString env_dir(const char* variable);
bool strict_data();

// Runs `action` on every modal or top-level dialog that shows up while the
// object lives (polled every 20 ms), e.g. to close message boxes.
class DialogWatcher {
  public:
    explicit DialogWatcher(std::function<void(class QWidget*)> action);
    ~DialogWatcher();
    int seen() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quibel::qt_test

// Skips (or fails under QUIBEL_STRICT_DATA=1) when the folder is not set.
#define QUIBEL_QT_REQUIRE_DIR(var, out)                                                            \
    do {                                                                                           \
        out = quibel::qt_test::env_dir(var);                                                       \
        if (out.isEmpty()) {                                                                       \
            if (quibel::qt_test::strict_data())                                                    \
                QFAIL(var " is not set (QUIBEL_STRICT_DATA=1)");                                   \
            QSKIP(var " is not set");                                                              \
        }                                                                                          \
    } while (0)
