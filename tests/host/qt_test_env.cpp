/*
 * Gives a desktop test a temporary current folder, and polls Qt's top-level widgets for dialogs to
 * act on. The earlier current folder is restored before the temporary one is deleted. The watcher
 * works from a timer, so it needs a running event loop, and it handles a visible dialog once until
 * that widget is destroyed.
 */
#include "qt_test_env.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QTimer>

namespace quibel::qt_test {

WorkFolder::WorkFolder(bool portable) : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    // The program keeps its files here only in portable mode; without the
    // marker they would go to the user's XDG folders.
    if (portable) {
        QFile marker(dir_.filePath(QStringLiteral("portable.txt")));
        marker.open(QIODevice::WriteOnly);
    }
}
WorkFolder::~WorkFolder() {
    QDir::setCurrent(previous_);
}

QString env_dir(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || !QDir(value).exists())
        return {};
    return value;
}

bool strict_data() {
    return qEnvironmentVariable("QUIBEL_STRICT_DATA") == QStringLiteral("1");
}

struct DialogWatcher::Impl {
    std::function<void(QWidget*)> action;
    QTimer timer;
    QSet<QWidget*> handled;
    int seen = 0;
};

DialogWatcher::DialogWatcher(std::function<void(QWidget*)> action)
    : impl_(std::make_unique<Impl>()) {
    impl_->action = std::move(action);
    QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QDialog*>(w) == nullptr ||
                impl->handled.contains(w))
                continue;
            // Marked before the action runs, because the action may spin an event loop that lets
            // the timer fire again, or may delete the dialog. Forgetting the pointer on
            // destruction lets a later dialog at the same address count as new.
            impl->handled.insert(w);
            QObject::connect(w, &QObject::destroyed, &impl->timer,
                             [impl, w] { impl->handled.remove(w); });
            ++impl->seen;
            impl->action(w);
        }
    });
    impl_->timer.start(20);
}

DialogWatcher::~DialogWatcher() = default;

int DialogWatcher::seen() const {
    return impl_->seen;
}

} // namespace quibel::qt_test
