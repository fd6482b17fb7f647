// The reason a file operation failed, as a text in the user's language
// ("permission denied", "too large: 20000000 bytes, at most 16777216"...).
//
// Plain C++ with no toolkit, beside the UI texts: both hosts use it.
#pragma once

#include <string>

#include "core/file_outcome.h"

namespace quibel {

// The reason in `language` (0 French, 1 English).
std::string file_reason_text(const FileOutcome& result, int language);
// The same in the language the UI texts follow (ui_text_language).
std::string file_reason_text(const FileOutcome& result);

} // namespace quibel
