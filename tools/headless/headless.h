// quibel-headless: the emulator without a window, driven by a script of
// command-line options.
//
// The options run in the order given. Configuration options (firmware
// folder, ROM, RAM, clock...) come first: the machine is started (firmware
// loaded, hard reset) just before the first run step, and a configuration
// option after that is a usage error. Run steps advance the machine, look at
// it or act on it.
//
// Extending the tool. Any source file in tools/headless/ may add options
// without touching the others: describe each option with an `Option` and
// register it with a static `OptionRegistrar`:
//
//     namespace quibel::headless {
//     namespace {
//     int opt_tape(Context& ctx, ArgList args) {
//         if (!ctx.emu().tape_load(args[0]))
//             return fail(STATUS_FAILED, "cannot mount " + args[0]);
//         return 0;
//     }
//     const OptionRegistrar tape_option{
//         {"--tape", 1, "FILE", "mount a K7 tape image", OptionKind::step, opt_tape}};
//     } // namespace
//     } // namespace quibel::headless
//
// A handler returns 0 to go on with the script, or an exit status that ends
// the tool at once (after the exit hooks have run). Arguments are given as
// typed; a handler checks them itself and answers a bad one with
// `usage_error`, and an option may also give a `check` that the tool runs
// on its arguments before the script starts. Step handlers find the machine
// started; configuration handlers find it not started and change
// `ctx.config` (or the context) for the start to use. Options of the kind
// `anywhere` run while the script is read, before anything else.
//
// The tool sees the emulator through its public facade (frontend/emulator.h)
// only, as any frontend would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/emulator.h"

namespace quibel::headless {

// Exit statuses of the tool.
constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;   // a step failed (file not written...)
constexpr int STATUS_USAGE = 2;    // bad command line; one-line reason on stderr
constexpr int STATUS_TIMEOUT = 3;  // --until-text or --until-break: nothing came in time
constexpr int STATUS_FIRMWARE = 4; // a firmware image the run needs is missing

class Context;

enum class OptionKind : uint8_t {
    configuration, // before the first step; the machine is not started yet
    step,          // starts the machine if needed, then acts
    anywhere,      // a switch of the tool itself (--stats): any place, run
                   // while the script is read
};

using ArgList = std::span<const std::string>;
using OptionHandler = int (*)(Context& ctx, ArgList args);
// Checks the arguments before anything runs; returns 0 or the status of
// `usage_error`. Optional: a bad argument then shows when the option runs.
using OptionChecker = int (*)(ArgList args);

struct Option {
    const char* name;      // "--seconds"
    int arg_count;         // arguments that follow the name
    const char* arg_names; // for the help: "S", "TEXT", "" for none
    const char* help;      // one line for --help
    OptionKind kind;
    OptionHandler handler;
    OptionChecker check = nullptr;
};

// Adds an option to the tool; a name registered twice is a programming
// error reported at start-up.
void register_option(const Option& option);
// Every registered option, in registration order.
const std::vector<Option>& registered_options();

struct OptionRegistrar {
    explicit OptionRegistrar(const Option& option) { register_option(option); }
};

// Called once when the tool ends, whatever the status, if the machine was
// started (write back a modified tape or .sd image...). Returns 0, or the
// exit status of a failure (the tool then ends with it unless it already
// failed).
using ExitHook = std::function<int(Context&)>;

class Context {
  public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Emulator& emu() { return *emu_; }

    // Configuration given by the options, applied when the machine starts.
    MachineConfig config;
    // Folder given by --firmware; empty means the desktop program's search
    // path.
    std::string firmware_dir;
    // True once the machine has been started.
    bool started = false;
    // A step asked to end the script here (a debug script's "quit"); the
    // tool ends with the status that step returned.
    bool quit = false;
    // The trace file being written (--trace), empty when none.
    std::string trace_path;

    // Print the run statistics as the last line (--stats).
    bool print_stats = false;
    // Wall-clock time spent running, over every run step so far.
    double host_seconds = 0;
    // Warnings printed so far.
    int warnings = 0;
    // A warning meant that data was lost (see warning_loses_data): the tool
    // then ends with STATUS_FAILED.
    bool data_lost = false;

    std::vector<ExitHook> exit_hooks;

  private:
    std::unique_ptr<Emulator> emu_;
};

// Loads the firmware the configuration asks for and hard-resets the
// machine. Returns 0, or STATUS_FIRMWARE after naming the missing image on
// stderr. The script calls it before the first step; calling it again does
// nothing.
int start_machine(Context& ctx);

// Prints the warnings the emulator has raised since the last call, one line
// each on stderr; one that means lost data sets `data_lost`. A recording the
// ROM has finished is written back to its tape file.
void print_warnings(Context& ctx);

// The warnings that mean something the machine or the user made was not
// stored, or cannot be read: a tape or card that could not be written back,
// a CSAVE on a write-protected tape or with no tape, printer output that
// could not be written, a WAV recording with undecodable bytes (as
// quibel-tape says of it). Listed in --help.
bool warning_loses_data(Warning warning);
inline constexpr const char* LOST_DATA_HELP =
    "Warnings that mean lost data end the tool with status 1: a tape or card that\n"
    "cannot be written back, a CSAVE on a write-protected tape or with no tape (it\n"
    "stores nothing), a byte a full tape cannot store, printer output that cannot\n"
    "be written, a WAV recording mounted with undecodable bytes.\n";

// Runs `samples` samples (1/20000 s each) of the emulator, a sound buffer at
// a time; after each buffer the warnings are printed and `stop` (when
// given) is asked whether to end the run early. Returns true when `stop`
// ended it.
bool run_samples(Context& ctx, uint64_t samples, const std::function<bool()>& stop = {});
// The same for a span of emulated seconds.
bool run_seconds(Context& ctx, double seconds, const std::function<bool()>& stop = {});

// Why a file operation failed, in English ("permission denied"...).
std::string file_reason(const FileOutcome& result);

// An output file of a step that is the mounted tape's or card's own file
// (by any name) is refused: 0, or STATUS_FAILED after saying why, headed by
// `what` ("cannot write the snapshot x.mrx").
int output_refused(Context& ctx, const std::string& path, const std::string& what);

// Prints "quibel-headless: <reason>" on stderr and returns STATUS_USAGE.
int usage_error(const std::string& reason);
// Prints "quibel-headless: <reason>" on stderr and returns `status`.
int fail(int status, const std::string& reason);

// Parses a number argument of an option; false (with a usage message
// printed) when it is not a number or lies outside [low, high].
bool parse_int(const std::string& option, const std::string& text, long low, long high,
               long& value);
bool parse_seconds(const std::string& option, const std::string& text, double& value);

} // namespace quibel::headless
