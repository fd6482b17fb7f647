// The headless tool's context, console host, option registry and run loop.
#include "headless.h"

#include "debug_commands.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/output_check.h"

#include "host/file_reason.h"
#include "host/ui_text.h"

namespace quibel::headless {

namespace {

// Registrars in different source files run during static initialisation, in no fixed order between
// files. A table local to the function is built by whichever call comes first, whereas one at
// namespace scope could be filled before its own constructor had run.
std::vector<Option>& option_table() {
    static std::vector<Option> table;
    return table;
}

} // namespace

// The language is fixed here and does not follow config.language.
std::string file_reason(const FileOutcome& result) {
    return file_reason_text(result, UI_LANGUAGE_ENGLISH);
}

int output_refused(Context& ctx, const std::string& path, const std::string& what) {
    // The paths are those mounted at the moment of the call; the check says nothing about a tape
    // or card mounted later.
    const std::filesystem::path media[] = {ctx.emu().media_path(Media::tape),
                                           ctx.emu().media_path(Media::sd)};
    if (FileOutcome r = output_check_inputs(path, media); !r)
        return fail(STATUS_FAILED, what + ": " + file_reason(r));
    return STATUS_OK;
}

void register_option(const Option& option) {
    auto& table = option_table();
    // Names are compared by their text, through string_view, since two equal literals may have
    // different addresses.
    for (const Option& o : table)
        if (std::string_view(o.name) == option.name) {
            std::fprintf(stderr, "quibel-headless: option %s registered twice\n", option.name);
            std::abort();
        }
    // The Option is copied but its strings are plain pointers, so they must last as long as the
    // program, as literals do.
    table.push_back(option);
}

// This is the live table, not a copy. Adding an option may move its elements, so registration has
// to be over before anyone keeps a pointer to one.
const std::vector<Option>& registered_options() {
    return option_table();
}

Context::Context() : emu_(std::make_unique<Emulator>()) {
    // The tool speaks English unless told otherwise (--language).
    config.language = Language::english;
    // The text language is set apart from the machine's configuration, so both are set here; the
    // destructor puts the text language back to French.
    ui_text_language_set(config.language);
}

Context::~Context() {
    ui_text_language_set(Language::french);
}

// A warning not listed counts as harmless, so a new one that means lost data must be added here,
// and to LOST_DATA_HELP to be announced.
bool warning_loses_data(Warning warning) {
    switch (warning) {
    case Warning::tape_write_back_failed:
    case Warning::tape_write_protected:
    case Warning::tape_none:
    case Warning::tape_full:
    case Warning::tape_damaged:
    case Warning::sd_write_back_failed:
    case Warning::printer_failed:
        return true;
    default:
        return false;
    }
}

void print_warnings(Context& ctx) {
    Event e;
    // Empties the event queue; events that are neither recordings nor warnings are dropped.
    while (ctx.emu().event_next(e)) {
        // A recording goes to its file as soon as the ROM has written it
        // (a failure is a warning of the next turn).
        if (e.kind == EventKind::tape_recorded)
            ctx.emu().tape_write_back();
        if (e.kind != EventKind::warning)
            continue;
        ++ctx.warnings;
        // Once set, the flag stays set through later harmless warnings.
        ctx.data_lost = ctx.data_lost || warning_loses_data(e.warning);
        std::string text = warning_line(e.warning, e.detail);
        if (!e.file)
            text += " (" + file_reason(e.file) + ")";
        // The ROM wrote a recording that nothing stored (the text for no
        // tape says so).
        if (e.warning == Warning::tape_write_protected)
            text += "; the recording is lost";
        std::fprintf(stderr, "quibel-headless: %s\n", text.c_str());
    }
}

// The order counts: the configuration decides which firmware is needed, and the reset comes only
// when none is missing. `started` is set last, so a failed start leaves it false and the exit
// hooks are not run.
int start_machine(Context& ctx) {
    if (ctx.started)
        return 0;
    Emulator& emu = ctx.emu();
    emu.configure(ctx.config);
    if (ctx.firmware_dir.empty()) {
        emu.firmware_load();
    } else {
        std::filesystem::path dir(ctx.firmware_dir);
        // The span covers the single local path, which lives until the call returns.
        emu.firmware_load(std::span<const std::filesystem::path>(&dir, 1));
    }
    // The user ROM is read from the current folder at the hard reset.
    std::error_code ec;
    if (ctx.config.basic_rom == BasicRom::user &&
        !(std::filesystem::is_regular_file("quibel.rom", ec) &&
          std::filesystem::file_size("quibel.rom", ec) >= 16384))
        return fail(STATUS_FIRMWARE, "ROM image quibel.rom (16384 bytes or more) is missing "
                                     "from the current folder");
    // Only the images this run needs are worth a word.
    const std::vector<MissingFirmware> missing = emu.firmware_missing();
    // Only the first missing image is named, by its detail when it has one and by its file
    // otherwise.
    if (!missing.empty())
        return fail(STATUS_FIRMWARE,
                    warning_line(Warning::firmware_missing, missing.front().detail.empty()
                                                                ? missing.front().file
                                                                : missing.front().detail));
    emu.hard_reset();
    debug_rom_symbols_load(ctx);
    print_warnings(ctx);
    ctx.started = true;
    return 0;
}

// `stop` is asked only between buffers, so a run can go past the awaited moment by up to one
// buffer. It is asked after the last buffer too, so true can come back with every sample used.
bool run_samples(Context& ctx, uint64_t samples, const std::function<bool()>& stop) {
    Emulator& emu = ctx.emu();
    auto t0 = std::chrono::steady_clock::now();
    bool stopped = false;
    uint64_t left = samples;
    while (left > 0) {
        // Compared in 64 bits before narrowing to int. Two and a half buffers run as two full ones
        // and a half.
        const int n = left < uint64_t(BUFFER_SAMPLES) ? int(left) : BUFFER_SAMPLES;
        emu.run(n);
        left -= uint64_t(n);
        print_warnings(ctx);
        if (stop && stop()) {
            stopped = true;
            break;
        }
    }
    // Added up over the calls; the time spent printing warnings and in `stop` is included.
    ctx.host_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return stopped;
}

bool run_seconds(Context& ctx, double seconds, const std::function<bool()>& stop) {
    double samples = seconds * SAMPLE_RATE;
    // Covers zero, negative numbers and NaN. Nothing runs, but `stop` is still asked once, so a
    // condition that already holds is seen.
    if (!(samples > 0))
        return stop && stop();
    // Adding 0.5 rounds to the nearest sample: 0.6 becomes 1.1 and is cut to 1.
    return run_samples(ctx, static_cast<uint64_t>(samples + 0.5), stop);
}

int usage_error(const std::string& reason) {
    return fail(STATUS_USAGE, reason);
}

int fail(int status, const std::string& reason) {
    std::fprintf(stderr, "quibel-headless: %s\n", reason.c_str());
    return status;
}

bool parse_int(const std::string& option, const std::string& text, long low, long high,
               long& value) {
    char* end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success, so an old value would look
    // like an error.
    errno = 0;
    // Decimal only: "04000" is 4000 kHz, not octal.
    long v = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused. On any failure `value` keeps what it held.
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high) {
        usage_error(option + " needs a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not \"" + text + "\"");
        return false;
    }
    value = v;
    return true;
}

bool parse_seconds(const std::string& option, const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // A day of emulated time is far more than any script needs.
    if (text.empty() || *end != '\0' || errno != 0 || !(v >= 0) || v > 86400) {
        usage_error(option + " needs a number of seconds from 0 to 86400, not \"" + text + "\"");
        return false;
    }
    value = v;
    return true;
}

} // namespace quibel::headless
