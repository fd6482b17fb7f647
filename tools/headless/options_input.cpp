// Keyboard options of the tool: typing through the key matrix as a person
// would (--keys), through the keyboard simulation (--type), and pressing or
// releasing one VG5000 key by name (--key, --key-up).
#include <string>

#include "headless.h"

namespace quibel::headless {

namespace {

// How long --keys holds each key, then leaves the keyboard free before the
// next one: three 50 Hz frames each, a brisk typist.
constexpr double KEY_HOLD_SECONDS = 0.06;
constexpr double KEY_GAP_SECONDS = 0.06;
// Upper bound of --type, in simulation ticks (one per sound buffer): a text
// that the emulated program does not read ends the option with a timeout.
constexpr uint64_t TYPE_MAX_TICKS = 4000;

// \r (RETURN), \n, \t and \\ in option texts.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char n = text[i + 1];
            const char c = n == 'r'    ? '\r'
                           : n == 'n'  ? '\n'
                           : n == 't'  ? '\t'
                           : n == '\\' ? '\\'
                                       : 0;
            if (c != 0) {
                out.push_back(c);
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Key index and shift for a character, as BASIC decodes the keys (RETURN
// for \r); false when no key types it.
bool key_for_char(char ch, int& index, bool& shift) {
    if (ch == '\r') {
        index = Emulator::key_find("RET");
        shift = false;
        return index >= 0;
    }
    if (uint8_t(ch) >= 0x80)
        return false; // one byte of a UTF-8 sequence
    const Emulator::CharKey k = Emulator::key_for_char(uint8_t(ch));
    index = k.key;
    shift = k.shift;
    return index >= 0;
}

int opt_keys(Context& ctx, ArgList args) {
    const std::string text = unescape(args[0]);
    std::vector<std::pair<int, bool>> strokes;
    for (char ch : text) {
        int index;
        bool shift;
        if (!key_for_char(ch, index, shift))
            return usage_error("--keys: no VG5000 key types \"" + std::string(1, ch) + "\"");
        strokes.push_back({index, shift});
    }
    Emulator& emu = ctx.emu();
    const int shift_key = Emulator::key_find("MAJ GAUCHE");
    for (auto [index, shift] : strokes) {
        if (shift)
            emu.key_event(shift_key, false);
        emu.key_event(index, false);
        run_seconds(ctx, KEY_HOLD_SECONDS);
        emu.key_event(index, true);
        if (shift)
            emu.key_event(shift_key, true);
        run_seconds(ctx, KEY_GAP_SECONDS);
    }
    return STATUS_OK;
}

int opt_type(Context& ctx, ArgList args) {
    Emulator& emu = ctx.emu();
    if (!emu.type_text(unescape(args[0])))
        return STATUS_OK;
    // While a text is being typed each sound buffer is one typing step.
    const bool done =
        run_samples(ctx, TYPE_MAX_TICKS * BUFFER_SAMPLES, [&] { return !emu.typing(); });
    if (!done) {
        emu.type_stop();
        return fail(STATUS_TIMEOUT, "--type: the emulated program stopped reading the keyboard");
    }
    return STATUS_OK;
}

int key_option(Context& ctx, const std::string& option, const std::string& name, bool released) {
    const int index = Emulator::key_find(name);
    if (index < 0)
        return usage_error(option + ": no VG5000 key is named \"" + name + "\"");
    ctx.emu().key_event(index, released);
    return STATUS_OK;
}

int opt_key(Context& ctx, ArgList args) {
    return key_option(ctx, "--key", args[0], false);
}
int opt_key_up(Context& ctx, ArgList args) {
    return key_option(ctx, "--key-up", args[0], true);
}

const OptionRegistrar registrars[] = {
    OptionRegistrar{{"--keys", 1, "TEXT", "type TEXT on the key matrix, key by key (\\r is RETURN)",
                     OptionKind::step, opt_keys}},
    OptionRegistrar{
        {"--type", 1, "TEXT",
         "type TEXT through the keyboard simulation (each line end, \\r, \\n or \\r\\n, is RETURN)",
         OptionKind::step, opt_type}},
    OptionRegistrar{{"--key", 1, "NAME", "press the VG5000 key NAME (\"CTRL\", \"RET\", \"A\"...)",
                     OptionKind::step, opt_key}},
    OptionRegistrar{
        {"--key-up", 1, "NAME", "release the VG5000 key NAME", OptionKind::step, opt_key_up}},
};

} // namespace

} // namespace quibel::headless
