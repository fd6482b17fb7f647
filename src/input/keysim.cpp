/*
 * Turns a host text into VG5000 character codes and feeds them one by one to the ROM's keyboard
 * routine. sim_set_text fills the buffer, sim_start marks the state as typing, and sim_tick then
 * delivers some characters per call until the zero byte at the end, where sim_stop empties the
 * buffer. Text, position and state live in sys.keysim, so a text has to be set before sim_start,
 * which refuses an empty buffer.
 */
#include "input/keysim.h"

#include <array>
#include <vector>

#include "core/charset_text.h"
#include "machine/system.h"

namespace quibel {

namespace {

// Unicode code points of Windows-1252 bytes 0x80-0x9F; 0 where the code page
// has no character.
constexpr std::array<uint16_t, 32> cp1252_high{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character of a Windows-1252 byte (U+FFFD where the code page has none).
char32_t windows1252_char(uint8_t b) {
    if (b < 0x80 || b >= 0xA0)
        return b;
    const char32_t c = cp1252_high[b - 0x80u];
    return c != 0 ? c : U'\uFFFD';
}

bool is_utf8(std::string_view text) {
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8_decode(text, i, c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace

uint8_t sim_code_of(char32_t c) {
    if (c < 0x80)
        return uint8_t(c);
    if (const uint8_t code = basic_char_from_unicode(c); code != 0)
        return code;
    switch (c) {
    case U'ë':
        return 'e';
    case U'ö':
        return '_';
    case U'€':
        return SIM_SKIPPED;
    default:
        return '?';
    }
}

bool sim_set_text(System& sys, std::string_view text) {
    KeySimulation& ks = sys.keysim;
    ks.text.clear();
    ks.text_pos = 0;
    if (text.empty() || text.size() > KEYSIM_TEXT_MAX)
        return false;
    // The whole text is judged at once: one invalid sequence anywhere makes every byte be read as
    // Windows-1252. In the loop below utf8_decode therefore cannot return 0, which would stop it
    // from advancing.
    const bool utf8 = is_utf8(text);
    ks.text.reserve(text.size() + 1);
    char32_t prior = 0;
    for (size_t i = 0; i < text.size();) {
        const bool first = i == 0;
        char32_t c = 0;
        if (utf8)
            i += utf8_decode(text, i, c);
        else
            c = windows1252_char(uint8_t(text[i++]));
        if (first && c == 0xFEFF)
            continue; // the byte-order mark
        // Every line end (CR LF, LF alone, CR alone) is one RETURN.
        const bool lf_after_cr = c == '\n' && prior == '\r';
        prior = c;
        if (lf_after_cr)
            continue;
        // A zero byte ends the buffer, so a character whose code is 0 becomes a space instead of
        // cutting the text short. "A", CR, LF, "B" is stored as 'A', 13, 'B', 0.
        const uint8_t v = c == '\n' ? uint8_t('\r') : sim_code_of(c);
        ks.text.push_back(v == 0 ? uint8_t(' ') : v);
    }
    ks.text.push_back(0);
    return true;
}

bool sim_load_clipboard(System& sys, std::string_view text) {
    return sim_set_text(sys, text);
}

bool sim_start(System& sys) {
    if (sys.keysim.text.empty())
        return false;
    sys.keysim.sim_state = SIM_TYPING;
    return true;
}

void sim_stop(System& sys) {
    KeySimulation& ks = sys.keysim;
    ks.text = {};
    ks.text_pos = 0;
    ks.sim_state = SIM_IDLE;
}

bool sim_typing(const System& sys) {
    return sys.keysim.sim_state == SIM_TYPING;
}

void sim_speed_set(System& sys, bool per_keystroke) {
    sys.keysim.chars_per_tick = per_keystroke ? SIM_CHARS_PER_KEYSTROKE : SIM_CHARS_PER_LINE;
}

void sim_tick(System& sys) {
    sim_tick(sys, scheduler_run_to);
}

void sim_tick(System& sys, SimRunTo run_to) {
    KeySimulation& ks = sys.keysim;
    if (ks.sim_state == SIM_IN_STEP)
        return;
    if (ks.text.empty()) {
        ks.sim_state = SIM_IDLE;
        return;
    }
    ks.sim_state = SIM_IN_STEP;
    uint8_t& flag = sys.machine.memory[ROM_KEY_FLAG];
    const uint8_t saved_flag = flag;
    flag = 0;

    int32_t count = 0;
    // One budget for the whole step, passed by reference to each run_to call, not a fresh one per
    // character.
    int32_t wait_left = SIM_WAIT_INSTRUCTIONS;
    for (;;) {
        // As int8_t, codes from 0x80 up turn negative (0x80 is -128), so the test c <= 16 below
        // skips them along with the control characters.
        const int8_t c = ks.text_pos < ks.text.size() ? int8_t(ks.text[ks.text_pos]) : 0;
        if (c == 0) {
            sim_stop(sys);
            flag = saved_flag;
            return;
        }
        if (c != 13 && c <= 16) {
            ++ks.text_pos; // control characters and 0x80 are never typed
            continue;
        }
        if (!run_to(sys, ROM_KEY_SCAN, wait_left))
            break; // the wait resumes at the next tick, with the same character
        ++ks.text_pos;
        // The character goes in A and execution resumes at the routine's return instruction, so
        // the ROM's caller sees a key that was just read.
        sys.cpu.a = uint8_t(c);
        sys.cpu.pc = ROM_KEY_RETURN;
        if (sys.sched.probe) [[unlikely]]
            sys.sched.probe->on_event(SchedulerEvent::key_delivered, sys.sched.elapsed, c);
        if (c == 13 || ++count >= ks.chars_per_tick)
            break;
    }
    redraw_screen(sys);
    ks.sim_state = SIM_TYPING;
    flag = saved_flag;
}

} // namespace quibel
