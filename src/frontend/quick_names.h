// Numbered file names for the instant screenshot and snapshot commands.
//
// Quick files live in the start-up folder as quibel01<ext> to quibel99<ext>;
// each new one takes the first number not yet in use.
#pragma once

#include "frontend/library.h"

#include <string>
#include <string_view>

namespace quibel {

constexpr int QUICK_NUMBER_MAX = 99;

// The name "<folder>quibel<NN><extension>" for n in 1..99 (two digits). A
// folder without a trailing separator gets one; an empty folder gives a
// bare name, relative to the current directory.
std::string quick_name(std::string_view folder, int n, std::string_view extension);

// Finds the first n in 1..99 whose quick name does not exist yet, stores
// that name in `path` and returns n. Returns 0 (and leaves `path` alone)
// when all 99 names are taken. A name counts as taken when anything exists
// under it, even a file that cannot be read, so that no existing file is
// ever overwritten.
int first_free_number(std::string_view folder, std::string_view extension, std::string& path);

} // namespace quibel
