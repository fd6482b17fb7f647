/*
 * Keeps no settings: loading returns a default result, serialising gives an empty vector, and
 * saving, parsing and setting a path return false and leave their arguments alone.
 */
#include "state/settings.h"

#include "machine/system.h"

namespace quibel {

void settings_defaults(System&) {}
SettingsLoadResult settings_load(System&) {
    return {};
}
SettingsLoadResult settings_load_from(System&, std::string_view) {
    return {};
}
bool settings_save(System&) {
    return false;
}
std::vector<uint8_t> settings_serialize(const System&) {
    return {};
}
bool settings_parse(System&, std::span<const uint8_t>) {
    return false;
}
bool path_set(System&, std::span<char>, std::string_view) {
    return false;
}

} // namespace quibel
