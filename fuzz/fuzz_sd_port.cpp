// The VY5040 SD card controller fed an arbitrary stream on port 0xF0.
//   byte 0: bits 0-3 card file size in 512-byte sectors (0-15),
//           bit 4 no card at all, bit 7 raw mode
//   rest:   raw mode: each byte is written to the port as it stands, then
//           the port is read back;
//           byte mode: each byte is clocked out most significant bit first
//           (data on bit 7, a rising edge on bit 1), the answer bit read
//           after each edge; a byte 0xA5 followed by N clocks N idle
//           bytes (0xFF), so that long data phases are reachable.
// The card image is written back at the end when changed, and read again.
#include <cstdlib>
#include <vector>

#include "frontend/sd_file.h"
#include "frontend/user_file.h"
#include "fuzz_support.h"

using namespace quibel;

namespace {

void clock_byte(System& sys, uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t mosi = (value >> bit & 1) ? SD_BIT_MOSI : 0;
        io_out(sys, PORT_SD, mosi);
        io_out(sys, PORT_SD, mosi | SD_BIT_CLOCK);
        io_in(sys, PORT_SD);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::Input in{data, size};
    const uint8_t mode = in.byte();
    FrontendSystem& files = fuzz::fresh_system();
    System* sys = &files.core;
    sys->options.vy5040_enabled = 1;
    if (!(mode & 0x10)) {
        std::vector<uint8_t> card(size_t(mode & 15) * 512);
        fuzz::fill_pattern(card.data(), card.size(), mode);
        fuzz::write_scratch("fuzz.sd", card.data(), card.size());
        sd_mount(files, fuzz::scratch_path("fuzz.sd"));
    }
    if (mode & 0x80) {
        while (in.left() > 0) {
            io_out(*sys, PORT_SD, in.byte());
            io_in(*sys, PORT_SD);
        }
    } else {
        while (in.left() > 0) {
            const uint8_t b = in.byte();
            if (b == 0xA5 && in.left() > 0) {
                for (int n = in.byte() * 4; n > 0; --n)
                    clock_byte(*sys, 0xFF);
            } else {
                clock_byte(*sys, b);
            }
        }
    }
    if (sys->sd.modified) {
        // Written back, the card file keeps its size and holds the card's
        // bytes after the made-up volume.
        const std::vector<uint8_t> card = sd_card_bytes(sys->sd.card);
        const std::vector<uint8_t> file(card.begin() + SD_PREFIX, card.end());
        sd_unload(files);
        std::vector<uint8_t> back;
        if (!user_file_read(fuzz::scratch_path("fuzz.sd"), UserFileKind::sd_image, back) ||
            back != file)
            std::abort();
    }
    return 0;
}
