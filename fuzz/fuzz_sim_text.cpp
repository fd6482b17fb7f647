// Keyboard simulation on arbitrary text: the code of each character, the
// text read from a file (any encoding, valid UTF-8 or not), and its typing
// into a machine whose ROM returns to the key scan at once or, when the
// text starts with two 0xFF bytes, never reaches it; one character or one
// line per tick (byte 0 bit 1).
#include <cstdlib>

#include "frontend/machine_files.h"
#include "fuzz_support.h"

using namespace quibel;

namespace {

// ROM: 0x0000 JP ROM_KEY_SCAN; ROM_KEY_RETURN JP ROM_KEY_SCAN, or a loop
// that never comes back.
void make_rom(System& sys, bool reaches_scan) {
    auto& rom = sys.firmware.basic11;
    rom.fill(0);
    auto jp = [&rom](int at, int to) {
        rom[size_t(at)] = 0xC3;
        rom[size_t(at + 1)] = uint8_t(to);
        rom[size_t(at + 2)] = uint8_t(to >> 8);
    };
    jp(0x0000, ROM_KEY_SCAN);
    jp(ROM_KEY_RETURN, reaches_scan ? ROM_KEY_SCAN : ROM_KEY_RETURN);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchCwd in_scratch;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char32_t c = char32_t(data[i] | data[i + 1] << 8);
        const uint8_t code = sim_code_of(c);
        if (c < 0x80 ? code != c : (code >= 0x80 && code != SIM_SKIPPED))
            std::abort(); // ASCII is kept, any other character becomes a VG5000 code
    }
    const uint8_t mode = size > 0 ? data[0] : 0;
    const bool stuck = size >= 2 && data[0] == 0xFF && data[1] == 0xFF;

    FrontendSystem* sys = &fuzz::fresh_system();
    make_rom(sys->core, !stuck);
    hard_reset(sys->core);
    fuzz::write_scratch("fuzz.txt", data, size);
    sys->settings.text_file_path = fuzz::scratch_path("fuzz.txt");
    if (!sim_load_file(*sys))
        return 0;
    KeySimulation& ks = sys->core.keysim;
    if (size == 0 ? !ks.text.empty() : (ks.text.empty() || ks.text.back() != 0))
        std::abort(); // an empty file loads nothing, any other a terminated text
    if (ks.text.empty())
        return 0;
    for (size_t i = 0; i + 1 < ks.text.size(); ++i)
        if (ks.text[i] == 0 || ks.text[i] == '\n' ||
            (ks.text[i] >= 0x80 && ks.text[i] != SIM_SKIPPED))
            std::abort(); // VG5000 codes, line ends as RETURN, one zero at the end
    ks.chars_per_tick = (mode & 2) ? SIM_CHARS_PER_KEYSTROKE : SIM_CHARS_PER_LINE;
    sim_start(sys->core);
    // A stuck ROM spends SIM_WAIT_INSTRUCTIONS per tick: one tick shows it.
    const int ticks = stuck ? 1 : 16;
    for (int i = 0; i < ticks && ks.sim_state == SIM_TYPING; ++i)
        sim_tick(sys->core);
    sim_stop(sys->core);
    return 0;
}
