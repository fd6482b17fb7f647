/*
 * Keeps at most one Qt translator installed, remembered between calls in function statics, and
 * replaces it when the language changes.
 */
#include "host/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quibel {

bool qt_translations_apply(Language language) {
    static QTranslator* translator = nullptr;
    static int installed = -1;
    // Nothing is recorded here, so a later call, once the application exists, still does the work.
    if (QCoreApplication::instance() == nullptr)
        return false;
    const bool french = language == Language::french;
    if (int(language) == installed)
        return !french || translator != nullptr;
    // Recorded before the load, so after a failed French load a repeated call returns false
    // without trying again.
    installed = int(language);
    if (translator != nullptr) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (!french)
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
