// The key map file "quibel.key": any content (short, long, any scan code)
// gives a map the key events and the customisation window can work with.
#include "core/pc_keys.h"
#include "frontend/key_map_file.h"
#include "fuzz_support.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::write_scratch(KEY_MAP_FILE_NAME, data, size);
    System* sys = &fuzz::fresh_system().core;
    key_map_load(*sys, fuzz::scratch_path(KEY_MAP_FILE_NAME));
    key_map_is_default(*sys);

    // Every loaded code, and the codes of the file's own bytes, as host key
    // messages; then what the window shows and asks.
    for (int i = 0; i < KEY_COUNT; ++i) {
        const uint32_t code = uint32_t(sys->keymap.code[size_t(i)]);
        pc_key_event(*sys, code, false);
        pc_key_event(*sys, code >> 16, false);
        pc_key_event(*sys, code, true);
        pc_key_name(PcKey(code)); // what the customisation window shows
    }
    for (size_t i = 0; i < size; ++i)
        pc_key_event(*sys, uint32_t(data[i]) | (i & 1u) << 8, (i & 2) != 0);
    if (size >= 2) {
        key_map_assign(*sys, int(data[0]) - 40, uint32_t(data[1]) << 1 | 1u, (data[1] & 0x80) != 0);
    }
    keys_release_all(*sys);
    return 0;
}
