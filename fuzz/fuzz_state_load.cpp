// The core's state images (save states, rewind, netplay: files a user may
// be given). A real image is over a megabyte, so by default the input
// patches a valid image of a running machine (made-up firmware, a tape
// being written, a text being typed):
//   byte 0 bit 0 clear: records of 4 bytes follow, a 24-bit offset (modulo
//                 the image's size) and the byte to put there; with bit 1
//                 the image is also cut at the first record's offset;
//   byte 0 bit 0 set: the rest of the input is the whole image.
// An image that loads must save back to itself byte for byte, then draws
// with its palette and runs for a while.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/state.h"
#include "fuzz_support.h"

using namespace quibel;

namespace {

void firmware_fill(System& sys) {
    fuzz::fill_pattern(sys.firmware.basic10.data(), sys.firmware.basic10.size(), 10);
    fuzz::fill_pattern(sys.firmware.basic11.data(), sys.firmware.basic11.size(), 11);
    fuzz::fill_pattern(sys.firmware.charset.data(), sys.firmware.charset.size(), 12);
    fuzz::fill_pattern(sys.firmware.vxdos.data(), sys.firmware.vxdos.size(), 13);
}

std::vector<uint8_t> image_of(const System& sys) {
    std::vector<uint8_t> image(state_size(sys));
    state_save(sys, image);
    return image;
}

const std::vector<uint8_t>& base_image() {
    static const std::vector<uint8_t> image = [] {
        System& sys = fuzz::fresh_system(1).core;
        firmware_fill(sys);
        hard_reset(sys);
        for (int i = 0; i < 2000; ++i)
            scheduler_run(sys, 200);
        std::vector<uint8_t> tape(64 + TAPE_LOAD_SPARE);
        fuzz::fill_pattern(tape.data(), 64, 7);
        tape_insert(sys, std::move(tape));
        sys.tape.position = 20;
        sys.tape.write_protected = false;
        sim_set_text(sys, "10 PRINT 1\rRUN\r");
        sim_start(sys);
        return image_of(sys);
    }();
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    std::vector<uint8_t> image;
    if (size > 0 && (data[0] & 1)) {
        image.assign(data + 1, data + size);
    } else {
        image = base_image();
        fuzz::Input in{data, size, size > 0 ? 1u : 0u};
        const bool cut = size > 0 && (data[0] & 2);
        bool first = true;
        while (in.left() >= 4) {
            const uint32_t at =
                uint32_t(in.byte()) | uint32_t(in.byte()) << 8 | uint32_t(in.byte()) << 16;
            const uint8_t value = in.byte();
            const size_t offset = image.empty() ? 0 : at % image.size();
            if (first && cut)
                image.resize(offset);
            else if (!image.empty())
                image[offset] = value;
            first = false;
        }
    }

    System& sys = fuzz::fresh_system().core;
    firmware_fill(sys);
    hard_reset(sys);
    if (!state_load(sys, image))
        return 0;
    if (image_of(sys) != image)
        std::abort();
    redraw_screen(sys);
    if (!fuzz::frame_uses_palette(sys.frame))
        std::abort();
    if (sys.keysim.sim_state == SIM_TYPING)
        sim_tick(sys);
    for (int i = 0; i < 40; ++i)
        scheduler_run(sys, 200);
    // Never write back anywhere.
    sys.tape.modified = false;
    return 0;
}
