/*
 * Keeps at most one French Qt translator installed in the application and swaps it only when the
 * language changes, which two static variables remember between calls.
 */
#include "host/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quibel {

bool qt_translations_apply(int language) {
    static QTranslator* translator = nullptr;
    static int installed = -1;
    if (QCoreApplication::instance() == nullptr)
        return false;
    if (language == installed)
        return language != 0 || translator != nullptr;
    // Stored before the load is tried, so a failed load is not repeated until the language
    // changes.
    installed = language;
    if (translator != nullptr) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (language != 0)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

} // namespace quibel
