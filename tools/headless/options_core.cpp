// The tool's own options: machine configuration, running, looking at the
// screen, screenshots and statistics.
#include <cstdio>
#include <string>

#include "checked_output.h"
#include "headless.h"
#include "host/ui_text.h"

namespace quibel::headless {

namespace {

// Puts the tool's general options on the command line through a table that pairs each name with a
// handler and, for some, a check. A check sees just the arguments and gives a status; a handler
// also gets the Context, parses the same text again and applies it. Handlers share their results
// through that Context: configuration options and --stats store a value for later, while the step
// options act on ctx.emu() at once. A status other than STATUS_OK means the option was refused or
// failed.
int check_rom(ArgList args) {
    long v;
    return parse_int("--rom", args[0], 0, 2, v) ? STATUS_OK : STATUS_USAGE;
}

int check_ram(ArgList args) {
    long v;
    return parse_int("--ram", args[0], 0, 2, v) ? STATUS_OK : STATUS_USAGE;
}

// The bounds 400 and 40000 stand here, in opt_clock and in the help text; change them together, or
// a value could pass the check and be refused by the handler.
int check_clock(ArgList args) {
    long v;
    return parse_int("--clock", args[0], 400, 40000, v) ? STATUS_OK : STATUS_USAGE;
}

int check_language(ArgList args) {
    // The comparison is exact, so "FR" is refused.
    if (args[0] == "fr" || args[0] == "en")
        return STATUS_OK;
    return usage_error("--language takes fr or en, not \"" + args[0] + "\"");
}

int check_seconds(ArgList args) {
    double s;
    return parse_seconds("--seconds", args[0], s) ? STATUS_OK : STATUS_USAGE;
}

// The option takes three arguments, so the word --timeout arrives as args[1] and not as an option:
// --until-text Ready --timeout 5 gives "Ready", "--timeout" and "5".
int check_until_text(ArgList args) {
    if (args[1] != "--timeout")
        return usage_error("--until-text TEXT must be followed by --timeout S");
    // An empty text is found in any string, so the wait would end at once.
    if (args[0].empty())
        return usage_error("--until-text needs a text to wait for");
    double s;
    return parse_seconds("--timeout", args[2], s) ? STATUS_OK : STATUS_USAGE;
}

// Tests for an empty name alone; whether the path can be used shows when it is opened.
int check_path(ArgList args) {
    return args[0].empty() ? usage_error("an empty file name") : STATUS_OK;
}

// Serves --version as well as --help.
int opt_help(Context&, ArgList) {
    return STATUS_OK; // handled by the script reader
}

int opt_firmware(Context& ctx, ArgList args) {
    if (args[0].empty())
        return usage_error("--firmware needs a folder");
    ctx.firmware_dir = args[0];
    return STATUS_OK;
}

int opt_rom(Context& ctx, ArgList args) {
    long v;
    if (!parse_int("--rom", args[0], 0, 2, v))
        return STATUS_USAGE;
    ctx.config.basic_rom = BasicRom(v); // the file formats' numbers
    return STATUS_OK;
}

int opt_ram(Context& ctx, ArgList args) {
    long v;
    if (!parse_int("--ram", args[0], 0, 2, v))
        return STATUS_USAGE;
    // The cast checks nothing itself: the bounds 0 to 2 above are what keep v in range.
    ctx.config.ram_expansion = RamExpansion(v);
    return STATUS_OK;
}

int opt_clock(Context& ctx, ArgList args) {
    long v;
    if (!parse_int("--clock", args[0], 400, 40000, v))
        return STATUS_USAGE;
    // v is at most 40000 here, so the narrowing loses nothing.
    ctx.config.clock_khz = static_cast<int32_t>(v);
    return STATUS_OK;
}

int opt_language(Context& ctx, ArgList args) {
    if (args[0] == "fr")
        ctx.config.language = Language::french;
    else if (args[0] == "en")
        ctx.config.language = Language::english;
    else
        return usage_error("--language takes fr or en, not \"" + args[0] + "\"");
    // The tool's messages speak it from now on.
    ui_text_language_set(ctx.config.language);
    return STATUS_OK;
}

int opt_seconds(Context& ctx, ArgList args) {
    double s;
    if (!parse_seconds("--seconds", args[0], s))
        return STATUS_USAGE;
    // No condition is passed, so the run lasts the whole time and its result is not needed.
    run_seconds(ctx, s);
    return STATUS_OK;
}

int opt_until_text(Context& ctx, ArgList args) {
    if (args[1] != "--timeout")
        return usage_error("--until-text TEXT must be followed by --timeout S");
    if (args[0].empty())
        return usage_error("--until-text needs a text to wait for");
    double timeout;
    if (!parse_seconds("--timeout", args[2], timeout))
        return STATUS_USAGE;
    const std::string& text = args[0];
    // Reads the screen afresh at each call. It holds references to ctx and text, which outlive the
    // run below.
    auto seen = [&] { return ctx.emu().screen_text().find(text) != std::string::npos; };
    // The screen is looked at before running: a text already shown succeeds without emulating any
    // time.
    if (seen() || run_seconds(ctx, timeout, seen))
        return STATUS_OK;
    // args[2] is quoted as it was typed, so "5" does not turn into "5.000000".
    return fail(STATUS_TIMEOUT,
                "\"" + text + "\" not on the screen after " + args[2] + " emulated seconds");
}

int opt_screen_text(Context& ctx, ArgList) {
    std::string text = ctx.emu().screen_text();
    tools::out_write(text);
    return STATUS_OK;
}

int opt_screenshot(Context& ctx, ArgList args) {
    // Asked before saving, so a refused file is not touched; zero means go on.
    if (int st = output_refused(ctx, args[0], "cannot write the screenshot " + args[0]))
        return st;
    if (FileOutcome r = ctx.emu().screenshot_save(args[0]); !r)
        return fail(STATUS_FAILED,
                    "cannot write the screenshot " + args[0] + ": " + file_reason(r));
    return STATUS_OK;
}

int opt_stats(Context& ctx, ArgList) {
    // Only sets a flag, so the option's place on the command line does not matter.
    ctx.print_stats = true;
    return STATUS_OK;
}

// The number after each name must cover the highest index its handler reads: opt_until_text uses
// args[2], hence 3.
const OptionRegistrar registrars[] = {
    OptionRegistrar{{"--help", 0, "", "print this help and exit", OptionKind::anywhere, opt_help}},
    OptionRegistrar{
        {"--version", 0, "", "print the version and exit", OptionKind::anywhere, opt_help}},
    OptionRegistrar{{"--firmware", 1, "DIR",
                     "firmware folder (default: roms/, then the data folders)",
                     OptionKind::configuration, opt_firmware, check_path}},
    OptionRegistrar{{"--rom", 1, "0|1|2", "BASIC 1.0, BASIC 1.1 (default) or quibel.rom",
                     OptionKind::configuration, opt_rom, check_rom}},
    OptionRegistrar{{"--ram", 1, "0|1|2", "RAM: 16 KB (default), 16 + 16 KB, 16 + 32 KB",
                     OptionKind::configuration, opt_ram, check_ram}},
    OptionRegistrar{{"--clock", 1, "KHZ", "Z80 clock, 400 to 40000 kHz (default 4000)",
                     OptionKind::configuration, opt_clock, check_clock}},
    OptionRegistrar{{"--language", 1, "fr|en", "language of the messages (default en)",
                     OptionKind::configuration, opt_language, check_language}},
    OptionRegistrar{{"--seconds", 1, "S", "run S emulated seconds (fractions allowed)",
                     OptionKind::step, opt_seconds, check_seconds}},
    OptionRegistrar{{"--until-text", 3, "TEXT --timeout S",
                     "run until the screen shows TEXT; exit status 3 after S emulated seconds",
                     OptionKind::step, opt_until_text, check_until_text}},
    OptionRegistrar{{"--screen-text", 0, "",
                     "print the screen as 25 lines of UTF-8 text ('.': no text form)",
                     OptionKind::step, opt_screen_text}},
    OptionRegistrar{{"--screenshot", 1, "FILE",
                     "write the screen as PNG (.png) or BMP (any other name)", OptionKind::step,
                     opt_screenshot, check_path}},
    OptionRegistrar{{"--stats", 0, "", "print emulated and host seconds as the last line",
                     OptionKind::anywhere, opt_stats}},
};

} // namespace

} // namespace quibel::headless
