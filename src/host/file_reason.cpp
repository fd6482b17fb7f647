/*
 * Turns the outcome of a file operation into a sentence by finding its error in a table of French
 * and English texts, then putting the outcome's numbers in place of the marks. The overload
 * without a language asks the UI texts for theirs and passes it on.
 */
#include "host/file_reason.h"

#include <cstring>

#include "host/ui_text.h"

namespace quibel {

namespace {

// Rows are found by comparing `error`, not by position, so their order is free except for the last
// one, which serves as the fallback.
struct ReasonText {
    FileError error;
    const char* french;
    const char* english;
};

// "%1" and "%2" take the result's size and limit.
constexpr ReasonText REASONS[] = {
    {FileError::none, "aucune erreur", "no error"},
    {FileError::missing, "fichier ou dossier introuvable", "no such file or folder"},
    {FileError::not_a_folder, "un élément du chemin n'est pas un dossier",
     "a part of the path is not a folder"},
    {FileError::permission_denied, "permission refusée", "permission denied"},
    {FileError::read_only_fs, "système de fichiers en lecture seule", "read-only file system"},
    {FileError::no_space, "plus de place sur le disque", "no space left on device"},
    {FileError::is_folder, "c'est un dossier", "is a folder"},
    {FileError::not_regular, "pas un fichier ordinaire", "not a regular file"},
    {FileError::too_large, "trop grand : %1 octets, au plus %2", "too large: %1 bytes, at most %2"},
    {FileError::wrong_size, "taille incorrecte : %1 octets au lieu de %2",
     "wrong size: %1 bytes instead of %2"},
    {FileError::link_loop, "trop de niveaux de liens symboliques",
     "too many levels of symbolic links"},
    {FileError::name_too_long, "nom de fichier trop long", "file name too long"},
    {FileError::io_error, "erreur d'entrée-sortie", "input/output error"},
    {FileError::no_memory, "mémoire insuffisante", "out of memory"},
    {FileError::verify_failed, "le contenu relu diffère de celui écrit",
     "the content read back differs from what was written"},
    {FileError::bad_content, "contenu invalide (octet %1)", "invalid content (at byte %1)"},
    {FileError::recording, "c'est un enregistrement WAV, jamais réécrit",
     "it is a WAV recording, never written over"},
    {FileError::same_as_input, "c'est l'un des fichiers lus, qui serait détruit",
     "it is one of the files read, which would be destroyed"},
    {FileError::not_k7, "ce n'est pas une image de cassette K7", "it is not a K7 tape image"},
    {FileError::changed_since, "le fichier a changé depuis, il n'est pas écrasé",
     "the file has changed since, it is not written over"},
    {FileError::other, "erreur système %3", "system error %3"},
};

// Replaces the first occurrence only, and leaves a text without the mark as it is. The caller can
// therefore offer every number to every text.
void replace(std::string& text, const char* mark, const std::string& value) {
    if (auto at = text.find(mark); at != std::string::npos)
        text.replace(at, std::strlen(mark), value);
}

} // namespace

std::string file_reason_text(const FileOutcome& result, int language) {
    // Starts on the last row, so an error with no row of its own still gets a text. `other` must
    // stay last for that.
    const ReasonText* found = &REASONS[std::size(REASONS) - 1];
    for (const ReasonText& r : REASONS)
        if (r.error == result.error)
            found = &r;
    // A language value other than the English one reads the French text.
    std::string text = language == UI_LANGUAGE_ENGLISH ? found->english : found->french;
    // For wrong_size with size 4000 and limit 4096: "wrong size: 4000 bytes instead of 4096".
    replace(text, "%1", std::to_string(result.size));
    replace(text, "%2", std::to_string(result.limit));
    if (text.find("%3") != std::string::npos) {
        std::string code = std::to_string(result.sys_errno);
        // An error number of 0 is shown bare; another is followed by the system's own description
        // in brackets. This goes in after %1 and %2, so nothing in that description is taken for a
        // mark.
        if (result.sys_errno != 0) {
            code += " (";
            code += std::strerror(result.sys_errno);
            code += ')';
        }
        replace(text, "%3", code);
    }
    return text;
}

std::string file_reason_text(const FileOutcome& result) {
    return file_reason_text(result, ui_text_language());
}

} // namespace quibel
