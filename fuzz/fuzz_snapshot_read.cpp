// Snapshot files (.mrx). A real file is at least 66349 bytes, beyond what
// the fuzzer usually makes, so by default the input is laid over a valid
// snapshot of a fresh machine:
//   byte 0 even:  bytes 1-28 replace the configuration fields (0-27),
//                 the next 785 bytes the register, palette, tape and path
//                 fields (65564-66348), the rest becomes the tape image and
//                 the start of video memory;
//   byte 0 odd:   the rest of the input is the whole file.
// With byte 0 even, bit 1 mounts the file's tape image before the restore and
// makes the file name it (bit 2: under another name of the same file), so
// that the restore trusts the stored tape state.
// A file that restores is then run for a while and drawn.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/tape_deck.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "fuzz_support.h"

using namespace quibel;

namespace {

constexpr size_t CONFIG_SIZE = SNAP_RAM;                     // 28
constexpr size_t TAIL_SIZE = SNAPSHOT_FIXED_SIZE - SNAP_CPU; // 785

const std::vector<uint8_t>& base_image() {
    static const std::vector<uint8_t> image = [] {
        FrontendSystem* sys = &fuzz::fresh_system();
        hard_reset(sys->core);
        return snapshot_serialize(*sys);
    }();
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(data + 1, data + size);
    } else {
        file = base_image();
        fuzz::Input in{data, size, size > 0 ? 1u : 0u};
        size_t n = std::min(in.left(), CONFIG_SIZE);
        std::memcpy(file.data(), in.rest(), n);
        in.pos += n;
        n = std::min(in.left(), TAIL_SIZE);
        std::memcpy(file.data() + SNAP_CPU, in.rest(), n);
        in.pos += n;
        const size_t tape = in.left();
        file.insert(file.end(), in.rest(), in.rest() + tape);
        std::memcpy(file.data() + SNAP_VRAM, in.rest(), std::min<size_t>(tape, VRAM_SIZE));
    }
    const bool same_tape = size > 0 && (data[0] & 3) == 2;
    const std::string mounted = fuzz::scratch_path("fuzz.k7");
    if (same_tape) {
        const std::string named = (data[0] & 4) ? fuzz::scratch_path("other-name.k7") : mounted;
        std::fill(file.begin() + SNAP_TAPE_PATH, file.begin() + SNAP_TAPE_PATH + PATH_SIZE, 0);
        std::memcpy(file.data() + SNAP_TAPE_PATH, named.data(),
                    std::min<size_t>(named.size(), PATH_SIZE - 1));
        fuzz::write_scratch("fuzz.k7", file.data() + SNAPSHOT_FIXED_SIZE,
                            file.size() - SNAPSHOT_FIXED_SIZE);
        fuzz::remove_scratch("other-name.k7");
        if (data[0] & 4)
            ::link(mounted.c_str(), named.c_str());
    }
    fuzz::write_scratch("fuzz.mrx", file.data(), file.size());

    FrontendSystem* sys = &fuzz::fresh_system();
    hard_reset(sys->core);
    if (same_tape)
        tape_mount(*sys, mounted);
    if (!snapshot_read(*sys, fuzz::scratch_path("fuzz.mrx")))
        return 0;
    // As the menu command does after a restore, then a little running time
    // (the display lines, the tape traps if the program reaches them).
    redraw_screen(sys->core);
    if (!fuzz::frame_uses_palette(sys->core.frame))
        std::abort();
    // What a restored machine saves must restore in its turn.
    if (!snapshot_check(snapshot_serialize(*sys)))
        std::abort();
    for (int i = 0; i < 40; ++i)
        scheduler_run(sys->core, 200);
    tape_list_entries(tape_image(sys->core));
    // Never write back to a path taken from the file.
    sys->core.tape.modified = false;
    return 0;
}
