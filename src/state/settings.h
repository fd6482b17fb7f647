// Placeholder: the owner of this file replaces it with the real record.
#pragma once

namespace quibel {

struct Settings {};

} // namespace quibel
