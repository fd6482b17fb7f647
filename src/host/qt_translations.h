// Qt's own texts (file dialogs, standard buttons) in the interface's
// language, from the translations Qt installs (Debian: qt6-translations-l10n).
#pragma once

namespace quibel {

// Installs Qt's French translation for language 0 and removes it for 1
// (Qt speaks English by itself). Returns false when the French file could
// not be loaded; Qt's texts then stay English.
bool qt_translations_apply(int language);

} // namespace quibel
