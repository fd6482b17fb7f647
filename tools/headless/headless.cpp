// The headless tool's context, console host, option registry and run loop.
#include "headless.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/firmware.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "state/settings.h"
#include "video/render.h"

#ifdef QUIBEL_HEADLESS_TEXTS
#include "host/file_reason.h"
#include "host/ui_text.h"
#endif

namespace quibel::headless {

namespace {

std::vector<Option>& option_table() {
    static std::vector<Option> table;
    return table;
}

std::string message_text(int text_index, std::string_view detail) {
#ifdef QUIBEL_HEADLESS_TEXTS
    std::string text = ui_text(text_index);
#else
    std::string text = "message " + std::to_string(text_index);
#endif
    // Texts are written for message boxes: one line on the console.
    for (char& ch : text)
        if (ch == '\n')
            ch = ' ';
    if (!detail.empty()) {
        if (text.empty() || text.back() != ':')
            text += ':';
        text += ' ';
        text += detail;
    }
    return text;
}

void print_text(int text_index, std::string_view detail) {
    std::fprintf(stderr, "quibel-headless: %s\n", message_text(text_index, detail).c_str());
}

} // namespace

std::string file_reason(const FileOutcome& result) {
#ifdef QUIBEL_HEADLESS_TEXTS
    return file_reason_text(result, UI_LANGUAGE_ENGLISH);
#else
    return "error " + std::to_string(int(result.error)) + ", errno " +
           std::to_string(result.sys_errno);
#endif
}

void register_option(const Option& option) {
    auto& table = option_table();
    for (const Option& o : table)
        if (std::string_view(o.name) == option.name) {
            std::fprintf(stderr, "quibel-headless: option %s registered twice\n", option.name);
            std::abort();
        }
    table.push_back(option);
}

const std::vector<Option>& registered_options() {
    return option_table();
}

void ConsoleHost::post_warning(int text_index, std::string_view detail) {
    ++warnings;
    if (collect_firmware_warnings && text_index == UI_TEXT_FIRMWARE_MISSING) {
        firmware_warnings.emplace_back(detail);
        return;
    }
    print_text(text_index, detail);
}

int ConsoleHost::choose_file(FileKind, char*) {
    return -1;
}

bool ConsoleHost::confirm(int text_index, std::string_view detail) {
    print_text(text_index, detail);
    std::fprintf(stderr, "quibel-headless: answered %s\n", confirm_answer ? "yes" : "no");
    return confirm_answer;
}

Context::Context() : sys_(std::make_unique<System>()) {
    System& s = *sys_;
    s.host = &host_;
    settings_defaults(s);
    // The tool speaks English unless told otherwise (--language).
    s.settings.language = 1;
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (!ec)
        path_set(s, s.settings.quick_folder, folder);
#ifdef QUIBEL_HEADLESS_TEXTS
    ui_text_bind_language(&s.settings.language);
#endif
}

Context::~Context() {
#ifdef QUIBEL_HEADLESS_TEXTS
    ui_text_bind_language(static_cast<const int32_t*>(nullptr));
#endif
}

int start_machine(Context& ctx) {
    if (ctx.started)
        return 0;
    System& sys = ctx.sys();
    // Only the images this run needs are worth a word.
    ConsoleHost& host = ctx.host();
    host.collect_firmware_warnings = true;
    host.firmware_warnings.clear();
    if (ctx.firmware_dir.empty()) {
        firmware_load_default(sys);
    } else {
        std::filesystem::path dir(ctx.firmware_dir);
        firmware_load(sys, std::span<const std::filesystem::path>(&dir, 1));
    }
    firmware_report_missing(sys);
    const Firmware& fw = sys.firmware;
    const char* missing = nullptr;
    // The user ROM is read from the current folder at the hard reset.
    std::error_code ec;
    if (sys.settings.basic_rom == 2 &&
        !(std::filesystem::is_regular_file("quibel.rom", ec) &&
          std::filesystem::file_size("quibel.rom", ec) >= ROM_SIZE)) {
        host.collect_firmware_warnings = false;
        return fail(STATUS_FIRMWARE, "ROM image quibel.rom (16384 bytes or more) is missing "
                                     "from the current folder");
    }
    if (sys.settings.basic_rom == 0 && !fw.has_basic10)
        missing = "basic10.rom";
    else if (sys.settings.basic_rom == 1 && !fw.has_basic11)
        missing = "basic11.rom";
    else if (!fw.has_charset)
        missing = "ef9345-charset.rom";
    else if (sys.settings.vy5040_enabled && !fw.has_vxdos)
        missing = "vxdos.rom";
    host.collect_firmware_warnings = false;
    if (missing != nullptr) {
        std::string detail;
        for (const std::string& w : host.firmware_warnings)
            if (w.find(missing) != std::string::npos)
                detail = w;
        if (detail.empty())
            detail = missing;
        return fail(STATUS_FIRMWARE, message_text(UI_TEXT_FIRMWARE_MISSING, detail));
    }
    set_line_period(sys);
    machine_set_ram_bounds(sys);
    hard_reset(sys);
    ctx.started = true;
    return 0;
}

bool run_samples(Context& ctx, uint64_t samples, const std::function<bool()>& stop) {
    System& sys = ctx.sys();
    ConsoleHost& host = ctx.host();
    auto t0 = std::chrono::steady_clock::now();
    bool stopped = false;
    uint64_t left = samples;
    while (left > 0) {
        uint64_t n = left < BUFFER_SAMPLES ? left : BUFFER_SAMPLES;
        bool consumed = false;
        for (auto& hook : ctx.tick_hooks)
            if (hook(ctx)) {
                consumed = true;
                break;
            }
        if (!consumed) {
            if (host.paused()) {
                if (--ctx.pause_refresh_countdown < 0) {
                    host.display_refresh();
                    ctx.pause_refresh_countdown = 10;
                }
            } else {
                const int cycles = sys.settings.clock_khz / 20;
                int32_t& stall = sys.tape.stall_cycles;
                for (uint64_t i = 0; i < n; ++i) {
                    // The tape at its actual speed holds the machine.
                    if (stall > 0)
                        stall -= cycles;
                    else
                        scheduler_run(sys, cycles);
                }
            }
        }
        left -= n;
        ctx.samples_run += n;
        if (stop && stop()) {
            stopped = true;
            break;
        }
    }
    ctx.host_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return stopped;
}

bool run_seconds(Context& ctx, double seconds, const std::function<bool()>& stop) {
    double samples = seconds * SAMPLE_RATE;
    if (!(samples > 0))
        return stop && stop();
    return run_samples(ctx, static_cast<uint64_t>(samples + 0.5), stop);
}

std::string screen_text(Context& ctx) {
    return quibel::screen_text(ctx.sys().video);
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
    errno = 0;
    // Decimal only: "04000" is 4000 kHz, not octal.
    long v = std::strtol(text.c_str(), &end, 10);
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
