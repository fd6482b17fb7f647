// --debug-script FILE: debugging commands, one a line, run in order. The
// whole script is checked (command names and their arguments' presence)
// before anything runs; a line that cannot be run ends the tool with
// status 2, a false `expect` with status 1, a stop that does not come with
// status 3, each naming the file and line.
#include <cctype>
#include <string>
#include <vector>

#include "checked_output.h"
#include "debug_commands.h"
#include "frontend/debug_files.h"
#include "headless.h"

namespace quibel::headless {

namespace {

// Emulated seconds a command waits for the debugger to stop, unless the
// line gives its own.
constexpr double DEFAULT_STOP_TIMEOUT = 30;

// What read() asks of the text after a command name. It concerns presence only: an optional
// argument passes either way, and what an argument means is judged when run_line() reaches it.
enum class ArgNeed : uint8_t { none, optional, required };

struct ScriptCommand {
    const char* name;
    ArgNeed args;
};

// read() accepts just the names listed here, and run_line() must have a branch for each. A name
// with no branch would pass the check, match nothing and end as a success, because no reason for
// failure was set.
constexpr ScriptCommand COMMANDS[] = {
    {"break", ArgNeed::required},    {"watch", ArgNeed::required},
    {"continue", ArgNeed::optional}, {"step", ArgNeed::optional},
    {"over", ArgNeed::optional},     {"out", ArgNeed::optional},
    {"regs", ArgNeed::none},         {"mem", ArgNeed::required},
    {"disasm", ArgNeed::optional},   {"set", ArgNeed::required},
    {"expect", ArgNeed::required},   {"print", ArgNeed::required},
    {"run", ArgNeed::required},      {"symbols", ArgNeed::required},
    {"trace", ArgNeed::required},    {"delete", ArgNeed::optional},
    {"video", ArgNeed::none},        {"vmem", ArgNeed::required},
    {"stack", ArgNeed::none},        {"counters", ArgNeed::none},
    {"stopwatch", ArgNeed::none},    {"breaks", ArgNeed::none},
    {"history", ArgNeed::optional},  {"screenshot", ArgNeed::required},
    {"screen-text", ArgNeed::none},  {"quit", ArgNeed::optional},
    {"break-on", ArgNeed::required},
};

// One command of the script. The number counts from 1 and includes blank and comment lines, so
// that messages point at the line an editor shows. A '#' starts a comment only as the first
// character of a line; further on it stays in the arguments.
struct ScriptLine {
    int number = 0;
    std::string command;
    std::string args;
};

// Strips white space from both ends, including the carriage return of a CRLF line. The cast
// matters because isspace() is undefined for a negative char. The result is a copy, so it does not
// depend on the text behind the view.
std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Holds one script between its two passes. read() must have returned 0 before run() is called: it
// stops at the first bad line and leaves the good ones before it in lines_.
class ScriptRun {
  public:
    ScriptRun(Context& ctx, std::string path) : ctx_(ctx), path_(std::move(path)) {}

    // Splits and checks the script; 0 or STATUS_USAGE.
    int read(const std::string& text) {
        int number = 0;
        std::size_t start = 0;
        // The test is <= so that a last line without a newline is still taken, and an empty text
        // gives one blank line. For "a\nb" the starts are 0 and 2; then end is 3, start becomes 4
        // and the loop ends.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            ++number;
            const std::string line = trimmed(std::string_view(text).substr(start, end - start));
            start = end + 1;
            if (line.empty() || line[0] == '#')
                continue;
            ScriptLine l;
            l.number = number;
            // "step 5" splits at 4 into "step" and "5". With no blank found, substr(0, npos) takes
            // the whole line as the command and the arguments stay empty.
            const std::size_t space = line.find_first_of(" \t");
            l.command = line.substr(0, space);
            l.args = space == std::string::npos ? "" : trimmed(line.substr(space));
            const ScriptCommand* c = find(l.command);
            if (c == nullptr)
                return fail_at(STATUS_USAGE, l, "unknown command \"" + l.command + "\"");
            if (c->args == ArgNeed::none && !l.args.empty())
                return fail_at(STATUS_USAGE, l, l.command + " takes no argument");
            if (c->args == ArgNeed::required && l.args.empty())
                return fail_at(STATUS_USAGE, l, l.command + " needs an argument");
            lines_.push_back(std::move(l));
        }
        return STATUS_OK;
    }

    // Stops at the first status that is not 0. The quit flag needs its own test because "quit"
    // with no argument returns 0, which would otherwise let the next line run.
    int run() {
        for (const ScriptLine& l : lines_) {
            const int status = run_line(l);
            if (status != STATUS_OK || ctx_.quit)
                return status;
        }
        return STATUS_OK;
    }

  private:
    // Compares whole names, case included. The pointer leads into the constant table, so it stays
    // valid; it is null for an unknown name.
    static const ScriptCommand* find(const std::string& name) {
        for (const ScriptCommand& c : COMMANDS)
            if (name == c.name)
                return &c;
        return nullptr;
    }

    // Heads the reason with the script's path and line, as in "a.txt:12: ...", and hands the
    // status back so that a caller can return it directly.
    int fail_at(int status, const ScriptLine& l, const std::string& why) const {
        return fail(status, path_ + ":" + std::to_string(l.number) + ": " + why);
    }

    // An optional timeout argument in emulated seconds.
    bool timeout_of(const ScriptLine& l, double& timeout, std::string& why) const {
        // Set before the text is looked at, so a line without an argument leaves with the default.
        timeout = DEFAULT_STOP_TIMEOUT;
        if (l.args.empty())
            return true;
        char* end = nullptr;
        const double v = std::strtod(l.args.c_str(), &end);
        // *end catches trailing text such as "5s", and also text with no number, where end stays
        // at the start. Writing !(v >= 0) refuses NaN along with negative numbers; the upper bound
        // also refuses infinity. Zero is accepted.
        if (*end != '\0' || !(v >= 0) || v > 86400) {
            why = l.command + " takes a timeout in emulated seconds, not \"" + l.args + "\"";
            return false;
        }
        timeout = v;
        return true;
    }

    // With `resume` the machine is set going again here. Without it the caller has already given
    // the debugger a step to carry out, and this only waits for its end. Either way a stop is
    // printed and a missing one gives STATUS_TIMEOUT.
    int wait_stop(const ScriptLine& l, bool resume, double timeout) {
        const bool stopped =
            resume ? debug_run_until_stop(ctx_, timeout) : debug_finish_step(ctx_, timeout);
        if (!stopped)
            return fail_at(STATUS_TIMEOUT, l,
                           l.command + ": the debugger did not stop within " +
                               std::to_string(int(timeout)) + " emulated seconds");
        debug_print_stop(ctx_.emu().debugger());
        return STATUS_OK;
    }

    // Most branches report a problem by filling `why`, which the last line turns into
    // STATUS_USAGE. Branches that need another status, or that wait for a stop, return by
    // themselves.
    int run_line(const ScriptLine& l) {
        Debugger& dbg = ctx_.emu().debugger();
        const std::string& c = l.command;
        std::string why;
        double timeout = 0;
        if (c == "break" || c == "watch") {
            BreakSpec spec;
            why = c == "break" ? debug_break_parse(dbg, l.args, spec)
                               : debug_watch_parse(dbg, l.args, spec);
            // The breakpoint is added only from a spec that parsed; adding it can still give a
            // reason of its own.
            if (why.empty())
                why = debug_break_add(dbg, spec);
        } else if (c == "break-on") {
            why = debug_break_on(dbg, l.args);
        } else if (c == "continue") {
            // A bad timeout leaves its reason in `why` and falls through to the common end without
            // resuming the machine.
            if (timeout_of(l, timeout, why))
                return wait_stop(l, true, timeout);
        } else if (c == "step") {
            // The count may be any expression the debugger evaluates; without one it is 1.
            const ExprValue n = l.args.empty() ? ExprValue{true, 1, {}, 0} : dbg.eval(l.args);
            // The range is tested before the cast to an unsigned type, where a negative count
            // would turn into a huge one. "step" and "step 1" use step_into(), "step 5" calls
            // run_instructions(5).
            if (!n.ok || n.value < 1 || n.value > 1000000)
                why = "step takes a count from 1 to 1000000, not \"" + l.args + "\"";
            else if (n.value == 1)
                dbg.step_into();
            else
                dbg.run_instructions(uint64_t(n.value));
            // An empty reason means that a step was begun above, so it only has to finish. The
            // argument is the count here, which leaves no room for a timeout and makes the default
            // apply.
            if (why.empty())
                return wait_stop(l, false, DEFAULT_STOP_TIMEOUT);
        } else if (c == "over" || c == "out") {
            // The timeout is read first, so that a bad one is refused before any step begins.
            if (timeout_of(l, timeout, why)) {
                if (c == "over")
                    dbg.step_over();
                else
                    dbg.step_out();
                return wait_stop(l, false, timeout);
            }
        } else if (c == "regs") {
            debug_print_regs(dbg);
        } else if (c == "video") {
            debug_print_video(dbg);
        } else if (c == "vmem") {
            uint16_t address = 0;
            uint32_t len = 16;
            why = debug_range_parse(dbg, l.args, address, len);
            // The end is exclusive: 16 bytes from 0x3FF0 give 0x4000 and pass, while 16 bytes from
            // 0x3FF1 give 0x4001 and are refused.
            if (why.empty() && (address >= 0x4000 || address + len > 0x4000))
                why = "the EF9345's memory is 0 to 0x3FFF";
            if (why.empty())
                debug_print_video_memory(dbg, address, len);
        } else if (c == "stack") {
            debug_print_stack(dbg);
        } else if (c == "counters") {
            debug_print_counters(dbg);
        } else if (c == "stopwatch") {
            dbg.stopwatch_reset();
        } else if (c == "breaks") {
            debug_print_breaks(dbg);
        } else if (c == "history") {
            // An expression as for "step", with 16 entries when none is given.
            const ExprValue n = l.args.empty() ? ExprValue{true, 16, {}, 0} : dbg.eval(l.args);
            if (!n.ok || n.value < 1 || n.value > 10000)
                why = "history takes a count from 1 to 10000, not \"" + l.args + "\"";
            else
                debug_print_history(dbg, uint32_t(n.value));
        } else if (c == "mem") {
            uint16_t address = 0;
            uint32_t len = 16;
            why = debug_range_parse(dbg, l.args, address, len);
            if (why.empty())
                debug_print_memory(dbg, address, len);
        } else if (c == "disasm") {
            // Both values stand when the line has no argument: ten lines from the current program
            // counter. A given range is parsed over them.
            uint16_t address = dbg.regs().pc;
            uint32_t count = 10;
            if (!l.args.empty())
                why = debug_range_parse(dbg, l.args, address, count);
            if (why.empty())
                debug_print_disasm(dbg, address, int(count));
        } else if (c == "set") {
            why = set(dbg, l.args);
        } else if (c == "expect" || c == "print") {
            const ExprValue v = dbg.eval(l.args);
            // An expression that cannot be evaluated is a script error, status 2, even under
            // "expect"; only one that evaluates to 0 is a failed expectation, status 1.
            if (!v.ok)
                return fail_at(STATUS_USAGE, l, debug_expression_error(l.args, v));
            // Shows the expression as typed with its value in both bases: 255 comes out as "255
            // (0xFF)".
            if (c == "print")
                tools::out_printf("%s = %lld (0x%llX)\n", l.args.c_str(),
                                  static_cast<long long>(v.value),
                                  static_cast<unsigned long long>(v.value));
            else if (v.value == 0)
                return fail_at(STATUS_FAILED, l, "expect " + l.args + " failed");
        } else if (c == "run") {
            double seconds;
            // parse_seconds() has already printed what is wrong with the number; the second
            // message adds the script's file and line.
            if (!parse_seconds("run", l.args, seconds))
                return fail_at(STATUS_USAGE, l, "run takes emulated seconds");
            run_seconds(ctx_, seconds);
        } else if (c == "delete") {
            if (l.args.empty()) {
                dbg.break_clear();
            } else {
                const ExprValue id = dbg.eval(l.args);
                // A failed evaluation ends the test before break_remove(), so its value is never
                // used as a number to delete.
                if (!id.ok || !dbg.break_remove(int32_t(id.value)))
                    why = "no breakpoint or watchpoint " + l.args;
            }
        } else if (c == "trace") {
            return trace(dbg, l);
        } else if (c == "symbols") {
            SymbolLoadReport report;
            // Only a file that cannot be read ends the script. Problems found inside a file that
            // was read are printed from the report, and the next command runs.
            if (FileOutcome r = debugger_symbols_load_file(dbg, l.args, &report); !r)
                return fail_at(STATUS_FAILED, l,
                               "cannot read the symbols " + l.args + ": " + file_reason(r));
            debug_print_symbol_problems(l.args, report);
        } else if (c == "screenshot") {
            // Asked before saving, since the save would otherwise write over the mounted tape's or
            // card's own file. The reason is already printed, so the status is passed on as it is.
            if (int st = output_refused(ctx_, l.args, "cannot write the screenshot " + l.args))
                return st;
            if (FileOutcome r = ctx_.emu().screenshot_save(l.args); !r)
                return fail_at(STATUS_FAILED, l,
                               "cannot write the screenshot " + l.args + ": " + file_reason(r));
        } else if (c == "screen-text") {
            tools::out_write(ctx_.emu().screen_text());
        } else if (c == "quit") {
            long status = 0;
            if (!l.args.empty() && !parse_int("quit", l.args, 0, 255, status))
                return fail_at(STATUS_USAGE, l, "quit takes a status from 0 to 255");
            // The flag tells run() and the tool's main loop to stop even when the status is 0.
            ctx_.quit = true;
            return int(status);
        }
        return why.empty() ? STATUS_OK : fail_at(STATUS_USAGE, l, why);
    }

    // "trace FILE [calls] [range=FIRST..LAST] [max=MB]", or "trace off".
    int trace(Debugger& dbg, const ScriptLine& l) {
        // The first blank ends the file name, so a name cannot contain one. In "trace t.txt calls"
        // the path is "t.txt" and " calls" goes to the option parser. The name "off" is taken by
        // the command.
        const std::size_t space = l.args.find_first_of(" \t");
        const std::string path = l.args.substr(0, space);
        if (path == "off") {
            dbg.trace_stop();
            // The outcome is reported with the trace's path, so the path is cleared only
            // afterwards.
            const int status = debug_trace_outcome(dbg, ctx_.trace_path);
            ctx_.trace_path.clear();
            return status;
        }
        TraceOptions options;
        // Options are parsed before the trace begins; a bad one starts nothing.
        if (space != std::string::npos)
            if (std::string why = debug_trace_options_parse(dbg, l.args.substr(space), options);
                !why.empty())
                return fail_at(STATUS_USAGE, l, why);
        return debug_trace_begin(ctx_, path, options);
    }

    // "NAME=VALUE" for a register or flag, "[ADDR]=VALUE" for a byte.
    static std::string set(Debugger& dbg, const std::string& args) {
        // The first '=' splits, so a later one belongs to the value: "A=B==1" sets A from "B==1".
        // Blanks around either side are dropped.
        const std::size_t eq = args.find('=');
        if (eq == std::string::npos)
            return "set takes NAME=VALUE or [ADDR]=VALUE";
        const std::string target = trimmed(std::string_view(args).substr(0, eq));
        const std::string value_text = trimmed(std::string_view(args).substr(eq + 1));
        const ExprValue v = dbg.eval(value_text);
        if (!v.ok)
            return debug_expression_error(value_text, v);
        // A size above 2 asks for something between the brackets. "[0x4000]" has 8 characters, and
        // substr(1, 6) leaves "0x4000".
        if (target.size() > 2 && target.front() == '[' && target.back() == ']') {
            uint16_t address = 0;
            if (std::string why =
                    debug_address_parse(dbg, target.substr(1, target.size() - 2), address);
                !why.empty())
                return why;
            // The cast keeps the low byte: 0x1FF stores 0xFF.
            dbg.poke_raw(address, uint8_t(v.value));
            return {};
        }
        if (!dbg.reg_set(target, uint32_t(v.value)))
            return "no register is named \"" + target + "\"";
        return {};
    }

    // Held by reference, so the context must outlive the run.
    Context& ctx_;
    std::string path_;
    // Commands in script order, without the blank and comment lines.
    std::vector<ScriptLine> lines_;
};

// The file is opened when this step's turn comes, so earlier steps of the command line have
// already run when a mistake in the script shows. An unreadable file gives status 1, a bad line
// status 2.
int opt_debug_script(Context& ctx, ArgList args) {
    std::string text;
    if (FileOutcome r = debug_text_read(args[0], text); !r)
        return fail(STATUS_FAILED, "cannot read the script " + args[0] + ": " + file_reason(r));
    ScriptRun script(ctx, args[0]);
    if (int status = script.read(text))
        return status;
    return script.run();
}

// Runs before the machine starts and looks at the name only. args[0] exists because the command
// line is checked for the one argument declared below.
int check_script(ArgList args) {
    return args[0].empty() ? usage_error("an empty file name") : STATUS_OK;
}

const OptionRegistrar script_option{{"--debug-script", 1, "FILE",
                                     "run the debugging commands of FILE, one a line",
                                     OptionKind::step, opt_debug_script, check_script}};

} // namespace

} // namespace quibel::headless
