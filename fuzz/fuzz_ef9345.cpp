// The EF9345 fed arbitrary register accesses and commands, then drawn.
//   bytes 0-3: seed of the video memory's initial content; its top bit
//              draws in the forced monochrome
//   then pairs (a, v): a bits 0-3 select the register (bit 3 = execute),
//   bit 4 reads instead of writing v, bit 5 draws display line v % 31
//   instead, bit 6 runs the busy countdown as the scheduler would.
// The whole screen is then drawn in both flash phases and decoded as text.
#include <cstdlib>

#include "fuzz_support.h"
#include "video/render.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    fuzz::Input in{data, size};
    System* sys = &fuzz::fresh_system().core;
    fuzz::fill_pattern(sys->firmware.charset.data(), sys->firmware.charset.size(), 7);
    ef9345_reset(sys->video, sys->firmware.charset); // accent banks from that character generator
    build_palette(sys->frame);
    Ef9345& v = sys->video;
    const uint32_t seed = in.dword();
    fuzz::fill_pattern(v.vram.data(), v.vram.size(), seed);
    const uint8_t mono = seed >> 31;

    while (in.left() >= 2) {
        const uint8_t a = in.byte();
        const uint8_t value = in.byte();
        if (a & 0x20) {
            display_line_draw(v, sys->frame, sys->firmware.charset, value % 31);
            continue;
        }
        if (a & 0x40)
            v.busy -= value * 4;
        io_out(*sys, PORT_EF9345_ADDRESS, uint8_t(0x20 | (a & 0x0F)));
        if (a & 0x10)
            io_in(*sys, PORT_EF9345_DATA);
        else
            io_out(*sys, PORT_EF9345_DATA, value);
    }
    v.force_mono = mono;
    redraw_screen(*sys);
    v.blink_phase = 1;
    for (int line = 0; line < 31; ++line) {
        sys->sched.line_number = line;
        draw_line(*sys);
    }
    if (!fuzz::frame_uses_palette(sys->frame))
        std::abort();
    screen_text(v);
    display_source(v);
    return 0;
}
