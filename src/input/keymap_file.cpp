/*
 * Keeps the key map in a binary file of four bytes per key, lowest byte first, in the order of
 * vg_key_table, and words the question about a PC key already in use. The overloads without a path
 * use key_map_path. A missing file stands for the default map when loading.
 */
#include "input/keymap_file.h"
#include "peripherals/c_file.h"

#include <array>
#include <cstdio>
#include <memory>

#include "machine/system.h"
#include "state/atomic_file.h"

namespace quibel {

namespace {

std::string hex2(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", value & 0xFF);
    return buf;
}

} // namespace

std::string key_map_path(const System& sys) {
    return sys.settings.config_folder + KEY_MAP_FILE_NAME;
}

void key_map_load(System& sys) {
    key_map_load(sys, key_map_path(sys));
}

void key_map_load(System& sys, const std::string& path) {
    // Keys go up before the map changes: a key held under the old map might find no match for its
    // release under the new one.
    keys_release_all(sys);
    sys.keymap.code = default_key_map;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return;
    std::array<uint8_t, KEY_MAP_FILE_SIZE> bytes{};
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    // Only whole entries count: a trailing fragment of an entry is ignored.
    for (size_t i = 0; i + 4 <= got; i += 4) {
        // With 10 bytes read, entries 0 and 1 are set and the others keep their defaults. Each
        // byte is widened before its shift, as a plain int could overflow at 24 bits.
        const uint32_t v = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                           uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
        sys.keymap.code[i / 4] = PcKey(v);
    }
}

bool key_map_is_default(const System& sys) {
    return sys.keymap.code == default_key_map;
}

bool key_map_save(System& sys) {
    return key_map_save(sys, key_map_path(sys));
}

bool key_map_save(System& sys, const std::string& path) {
    // Reports success without touching the disk; removing a file is left to key_map_set_default.
    if (key_map_is_default(sys))
        return true;
    std::array<uint8_t, KEY_MAP_FILE_SIZE> bytes{};
    for (int i = 0; i < KEY_COUNT; ++i) {
        const uint32_t v = uint32_t(sys.keymap.code[i]);
        for (int b = 0; b < 4; ++b)
            bytes[size_t(i * 4 + b)] = uint8_t(v >> (8 * b));
    }
    return write_file_atomic(path, bytes, /*regular_only=*/true);
}

void key_map_set_default(System& sys) {
    key_map_set_default(sys, key_map_path(sys));
}

void key_map_set_default(System& sys, const std::string& path) {
    sys.keymap.code = default_key_map;
    // The result is ignored, so an absent file is no error.
    std::remove(path.c_str());
}

bool key_map_assign(System& sys, int selected_key, uint32_t key_field, bool take_from_holder) {
    if (selected_key < 0 || selected_key >= KEY_COUNT)
        return false;
    const PcKey value = PcKey(key_field & PC_KEY_MASK);
    // A key without a scan code cannot be told apart from "not emulated".
    if (value == PC_KEY_NONE)
        return false;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (sys.keymap.code[i] != value)
            continue;
        if (!take_from_holder)
            return false;
        // Without this, two VG5000 keys would hold the same PC key, and pc_key_event would reach
        // only the first.
        sys.keymap.code[i] = PC_KEY_NONE;
        break;
    }
    sys.keymap.code[selected_key] = value;
    return true;
}

std::string key_in_use_detail(int index) {
    if (index < 0 || index >= KEY_COUNT)
        return {};
    return hex2(vg_key_table[index].code) + " " + vg_key_table[index].name;
}

std::string key_in_use_question(std::string_view format, int index) {
    // A bad index gives the text back with its placeholders still in it.
    if (index < 0 || index >= KEY_COUNT)
        return std::string(format);
    std::string out(format);
    if (auto p = out.find("%02x"); p != std::string::npos)
        out.replace(p, 4, hex2(vg_key_table[index].code));
    if (auto p = out.find("%s"); p != std::string::npos)
        out.replace(p, 2, vg_key_table[index].name);
    return out;
}

} // namespace quibel
