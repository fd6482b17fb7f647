// Qt's own texts (file dialogs, standard buttons) in the interface's
// language, from the translations Qt installs (Debian: qt6-translations-l10n).
#pragma once

#include "frontend/settings.h"

namespace quibel {

// Installs Qt's French translation for French and removes it for English
// (Qt speaks English by itself). Returns false when the French file could
// not be loaded; Qt's texts then stay English.
bool qt_translations_apply(Language language);

} // namespace quibel
