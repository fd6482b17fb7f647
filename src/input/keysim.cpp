#include "input/keysim.h"

#include <array>
#include <vector>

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

// Decodes one UTF-8 sequence at `s[i]`; returns its length, or 0 when the
// bytes there are not valid UTF-8 (overlong forms and surrogates included).
size_t utf8_decode(std::string_view s, size_t i, uint32_t& cp) {
    const uint8_t b0 = uint8_t(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = uint8_t(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

uint8_t cp1252_from_code_point(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return uint8_t(cp);
    for (size_t k = 0; k < cp1252_high.size(); ++k)
        if (cp1252_high[k] != 0 && cp1252_high[k] == cp)
            return uint8_t(0x80 + k);
    return '?';
}

} // namespace

uint8_t sim_translate(uint8_t c) {
    if (c <= 0x80)
        return c;
    switch (c) {
    case 0xA3:
        return 28; // £
    case 0xBD:
        return 29; // ½
    case 0xE0:
        return 23; // à
    case 0xE2:
        return 24; // â
    case 0xE7:
        return 21; // ç
    case 0xE8:
        return 25; // è
    case 0xE9:
        return 18; // é
    case 0xEA:
        return 27; // ê
    case 0xEB:
        return 101; // ë as e
    case 0xEE:
        return 17; // î
    case 0xEF:
        return 20; // ï
    case 0xF4:
        return 26; // ô
    case 0xF6:
        return 95; // ö as _
    case 0xF9:
        return 19; // ù
    case 0xFB:
        return 22; // û
    default:
        return 63; // ?
    }
}

uint8_t sim_code_of(uint32_t code_point) {
    return sim_translate(cp1252_from_code_point(code_point));
}

std::string text_to_windows1252(std::string_view text) {
    bool non_ascii = false;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_decode(text, i, cp);
        if (n == 0)
            return std::string(text); // not UTF-8: Windows-1252 already
        non_ascii = non_ascii || cp >= 0x80;
        i += n;
    }
    if (!non_ascii)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_decode(text, i, cp);
        if (!(i == 0 && cp == 0xFEFF))
            out.push_back(char(cp1252_from_code_point(cp)));
        i += n;
    }
    return out;
}

bool sim_set_text(System& sys, std::string_view text) {
    KeySimulation& ks = sys.keysim;
    ks.text.clear();
    ks.text_pos = 0;
    if (text.empty() || text.size() > KEYSIM_TEXT_MAX)
        return false;
    const std::string bytes = text_to_windows1252(text);
    ks.text.reserve(bytes.size() + 1);
    // Every line end (CR LF, LF alone, CR alone) is one RETURN.
    uint8_t prior = 0;
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        const bool lf_after_cr = b == '\n' && prior == '\r';
        prior = b;
        if (lf_after_cr)
            continue;
        const uint8_t v = b == '\n' ? uint8_t('\r') : sim_translate(b);
        ks.text.push_back(v == 0 ? uint8_t(' ') : v);
    }
    ks.text.push_back(0);
    return true;
}

bool sim_load_clipboard(System& sys, std::string_view text) {
    return sim_set_text(sys, text);
}

void sim_start(System& sys) {
    sys.keysim.sim_state = SIM_TYPING;
}

void sim_stop(System& sys) {
    KeySimulation& ks = sys.keysim;
    ks.text = {};
    ks.text_pos = 0;
    ks.sim_state = SIM_IDLE;
}

void sim_tick(System& sys) {
    KeySimulation& ks = sys.keysim;
    if (ks.sim_state == SIM_IN_STEP)
        return;
    if (ks.text.empty()) {
        ks.sim_state = SIM_IDLE;
        return;
    }
    ks.sim_state = SIM_IN_STEP;
    uint8_t& flag = sys.machine.ram[ROM_KEY_FLAG - RAM_START];
    const uint8_t saved_flag = flag;
    flag = 0;

    int32_t count = 0;
    int32_t wait_left = SIM_WAIT_INSTRUCTIONS;
    for (;;) {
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
        if (!scheduler_run_to(sys, ROM_KEY_SCAN, wait_left))
            break; // the wait resumes at the next tick, with the same character
        ++ks.text_pos;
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
