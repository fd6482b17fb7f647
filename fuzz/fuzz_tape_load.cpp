// K7 tape images: mounting any file, listing its recordings, and the ROM
// traps reading, searching and writing it.
//   byte 0: options (bit 0 write enabled, bit 1 actual speed, bit 2 sound
//           audible, bit 3 write back and reload at the end, bit 4 write 64
//           times as many bytes, past the room a loaded tape has, bit 5
//           read only byte 2 bytes and write right after them, as a CSAVE
//           after a CLOAD does, bit 6 search no header leader, as the ROM
//           skipping a recording reads on through the next one's header)
//   byte 1: bytes to write; byte 2: where to seek before writing
//   rest:   the image.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/tape_deck.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "fuzz_support.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::Input in{data, size};
    const uint8_t options = in.byte();
    const int writes = in.byte() * ((options & 0x10) ? 64 : 1);
    const uint8_t seek = in.byte();
    fuzz::write_scratch("fuzz.k7", in.rest(), in.left());

    FrontendSystem& files = fuzz::fresh_system();
    System* sys = &files.core;
    hard_reset(*sys); // BASIC 1.1 trap table (the image itself is not needed)
    if (!tape_mount(files, fuzz::scratch_path("fuzz.k7")))
        return 0;
    TapeDeck& t = sys->tape;
    t.write_protected = !(options & 1);
    t.actual_speed = options & 2;
    t.sound_audible = options & 4;
    tape_list_entries(tape_image(*sys));

    // Read the whole tape through the ROM's entry points, past its end (or
    // only its first `seek` bytes), with a leader search at every sync run.
    CpuRegs& r = sys->cpu;
    const bool save_after_load = options & 0x20;
    const int32_t reads = save_after_load ? int32_t(seek) : t.length + 2;
    const bool skipping = options & 0x40;
    auto sync_starts = [&t, skipping](int32_t p) {
        if (p < 0 || p >= t.length)
            return false;
        const uint8_t b = t.data[size_t(p)];
        return (b == 0xD6 || (b == 0xD3 && !skipping)) && (p == 0 || t.data[size_t(p - 1)] != b);
    };
    for (int32_t i = 0; i < reads; ++i) {
        // Also now and then inside a recording, as a skip over one ends.
        if (i == 0 || sync_starts(t.position) || i % 64 == 63) {
            r.pc = uint16_t(sys->machine.trap_find_leader + 2);
            rom_trap(*sys, r);
        }
        r.pc = uint16_t(sys->machine.trap_read_byte + 2);
        rom_trap(*sys, r);
    }

    // Seek and record over it (possibly past the end and growing it).
    if (!save_after_load) {
        tape_seek(*sys, int32_t(seek) * 37 - 100);
        if (seek & 0x80)
            t.position = t.length + 1; // as left by a read at the end
    }
    for (int i = 0; i < writes; ++i) {
        r.a = uint8_t(i);
        r.pc = uint16_t(sys->machine.trap_write_byte + 2);
        rom_trap(*sys, r);
    }
    // The deck's own bounds hold after any of it.
    if (t.length < 0 || t.length > t.capacity || size_t(t.capacity) != t.data.size() ||
        t.position < 0 || t.position > t.length + 1)
        std::abort();
    tape_list_entries(tape_image(*sys));
    if (options & 8) {
        // Written back and read again, the recording comes back unchanged.
        const std::vector<uint8_t> before(t.data.begin(), t.data.begin() + t.length);
        tape_hard_reset(files);
        if (!t.loaded || t.position != 0 ||
            !std::equal(before.begin(), before.end(), t.data.begin(), t.data.begin() + t.length))
            std::abort();
        tape_list_entries(tape_image(*sys));
    }
    t.modified = false;
    return 0;
}
