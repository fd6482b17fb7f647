/*
 * Turns the key map into bytes and back. The calls that take a FrontendSystem only work out the
 * path and pass the core to those that take a System and a path. Loading starts from the default
 * map and replaces it only with a file that passes every check, so a default map needs no file and
 * saving one writes none.
 */
#include "frontend/key_map_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/key_map.h"
#include "core/keys.h"
#include "core/pc_keys.h"
#include "frontend/frontend_system.h"
#include "frontend/user_file.h"

namespace quibel {

std::string key_map_path(const FrontendSystem& sys) {
    return settings_folder(sys.settings) + KEY_MAP_FILE_NAME;
}

FileOutcome key_map_load(FrontendSystem& sys) {
    return key_map_load(sys.core, key_map_path(sys));
}

FileOutcome key_map_load(System& sys, const std::string& path) {
    // Both calls come before the read, so each early return below leaves the default map and no
    // key held.
    keys_release_all(sys);
    key_map_reset(sys);
    std::vector<uint8_t> bytes;
    FileOutcome r = user_file_read(path, UserFileKind::key_map, bytes);
    if (r.error == FileError::missing)
        return {}; // no file: the default map, nothing to say
    if (!r)
        return r;
    if (bytes.size() != size_t(KEY_MAP_FILE_SIZE))
        return file_outcome(FileError::wrong_size, int64_t(bytes.size()), KEY_MAP_FILE_SIZE);
    // Decoded aside first: a bad code in the last entry still leaves the whole default map, not a
    // mix of the two.
    std::array<PcKey, KEY_COUNT> loaded{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // Low byte first: the bytes 41 01 00 00 (hex) give 0x141. A negative number becomes a
        // large unsigned one, so the mask test refuses it too.
        const uint32_t v = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                           uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
        // A host key message gives 9 bits: anything else is no key of ours.
        if (v > PC_KEY_MASK)
            return file_outcome(FileError::bad_content, int64_t(i));
        loaded[i / 4] = PcKey(v);
    }
    key_map_codes_set(sys, loaded);
    return {};
}

bool key_map_is_default(const System& sys) {
    const std::span<const PcKey> codes = key_map_codes(sys);
    return std::equal(codes.begin(), codes.end(), default_key_map.begin(), default_key_map.end());
}

FileOutcome key_map_save(FrontendSystem& sys) {
    return key_map_save(sys.core, key_map_path(sys));
}

FileOutcome key_map_save(System& sys, const std::string& path) {
    if (key_map_is_default(sys))
        return {};
    const std::span<const PcKey> codes = key_map_codes(sys);
    std::array<uint8_t, KEY_MAP_FILE_SIZE> bytes{};
    for (int i = 0; i < KEY_COUNT; ++i) {
        const uint32_t v = uint32_t(codes[size_t(i)]);
        for (int b = 0; b < 4; ++b)
            bytes[size_t(i * 4 + b)] = uint8_t(v >> (8 * b));
    }
    return user_file_write(path, bytes);
}

FileOutcome key_map_set_default(FrontendSystem& sys) {
    return key_map_set_default(sys.core, key_map_path(sys));
}

FileOutcome key_map_set_default(System& sys, const std::string& path) {
    // The map is reset even when the file cannot be removed; the outcome speaks of the file alone.
    key_map_reset(sys);
    return user_file_remove(path);
}

} // namespace quibel
