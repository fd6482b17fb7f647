// quibel-headless: runs the option script given on the command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "checked_output.h"
#include "headless.h"
#include "quibel_version.h"

namespace {

using namespace quibel::headless;

// Needs the exact name and returns null otherwise. The pointer leads into the registry itself, and
// the steps of the script keep it until the end.
const Option* find_option(std::string_view name) {
    for (const Option& o : registered_options())
        if (name == o.name)
            return &o;
    return nullptr;
}

void print_help() {
    quibel::tools::out_printf(
        "Usage: quibel-headless OPTION...\n"
        "Runs the VG5000 emulator without a window. The options form a script run in\n"
        "order; configuration options come before the first run step.\n\n");
    const OptionKind kinds[] = {OptionKind::configuration, OptionKind::step, OptionKind::anywhere};
    const char* titles[] = {"Configuration:", "Run steps:", "Anywhere:"};
    // kinds[] and titles[] go in pairs by index. Each pass over the registry prints the options of
    // one kind, in registration order.
    for (int i = 0; i < 3; ++i) {
        quibel::tools::out_printf("%s\n", titles[i]);
        for (const Option& o : registered_options()) {
            if (o.kind != kinds[i])
                continue;
            // The space is added only when there are argument names to follow.
            std::string head = std::string(o.name) + (*o.arg_names ? " " : "") + o.arg_names;
            quibel::tools::out_printf("  %-28s %s\n", head.c_str(), o.help);
        }
    }
    quibel::tools::out_printf(
        "\nExit status: 0 done, 1 a step failed (or data was lost, or standard output\n"
        "could not be written, or a debug script's expect failed), 2 bad usage (or a\n"
        "bad debug script line), 3 --until-text, --until-break or a debug script's\n"
        "stop timed out, 4 a firmware image is missing; a debug script's quit N ends\n"
        "with N.\n%s",
        LOST_DATA_HELP);
}

// One option of the command line waiting for its turn, with its own copies of the arguments.
struct Step {
    const Option* option;
    std::vector<std::string> args;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty())
        return usage_error("nothing to do; see quibel-headless --help");

    // The whole script is checked before anything runs, so that a mistake
    // at its end does not waste a long run. Switches of the tool itself take
    // effect at once, wherever they stand.
    Context ctx;
    std::vector<Step> script;
    bool seen_step = false;
    // Each turn takes an option and its arguments together: "--debug-script a.txt" moves i from 0
    // to 2.
    for (size_t i = 0; i < words.size();) {
        const Option* o = find_option(words[i]);
        if (o == nullptr)
            return usage_error("unknown option \"" + words[i] + "\"; see --help");
        // The right side is what the option wants, the left what remains after its name. i is
        // below the size, so the subtraction cannot wrap. Passing this makes the iterator ranges
        // below valid.
        if (words.size() - i - 1 < static_cast<size_t>(o->arg_count))
            return usage_error(std::string(o->name) + " needs " + std::to_string(o->arg_count) +
                               " argument" + (o->arg_count > 1 ? "s" : "") + ": " + o->name + " " +
                               o->arg_names);
        // This and --version are answered by name and their handlers are not called, yet both must
        // be registered for find_option() to find them. Mistakes earlier on the command line are
        // reported first.
        if (std::string_view(o->name) == "--help") {
            print_help();
            return STATUS_OK;
        }
        if (std::string_view(o->name) == "--version") {
            quibel::tools::out_printf("quibel-headless %s\n", QUIBEL_VERSION);
            return STATUS_OK;
        }
        if (o->check != nullptr) {
            std::vector<std::string> args(words.begin() + static_cast<long>(i) + 1,
                                          words.begin() + static_cast<long>(i) + 1 + o->arg_count);
            int status = o->check(args);
            if (status != STATUS_OK)
                return status;
        }
        // Only a run step closes the configuration part; switches of the `anywhere` kind may stand
        // on either side.
        if (o->kind == OptionKind::step)
            seen_step = true;
        else if (o->kind == OptionKind::configuration && seen_step)
            return usage_error(std::string(o->name) +
                               " configures the machine: put it before the first run step");
        Step s{o,
               std::vector<std::string>(words.begin() + static_cast<long>(i) + 1,
                                        words.begin() + static_cast<long>(i) + 1 + o->arg_count)};
        if (o->kind == OptionKind::anywhere) {
            int status = o->handler(ctx, s.args);
            if (status != STATUS_OK)
                return status;
        } else {
            script.push_back(std::move(s));
        }
        i += 1 + static_cast<size_t>(o->arg_count);
    }

    int status = STATUS_OK;
    for (const Step& s : script) {
        // The start waits for the first step, when every configuration option before it has
        // changed ctx.config. A script with no step never starts the machine.
        if (s.option->kind == OptionKind::step && !ctx.started) {
            status = start_machine(ctx);
            if (status != STATUS_OK)
                break;
        }
        status = s.option->handler(ctx, s.args);
        // The flag is tested too because a debug script may quit with status 0.
        if (status != STATUS_OK || ctx.quit)
            break;
    }
    if (ctx.started)
        for (auto& hook : ctx.exit_hooks) {
            // Each hook runs even after a failed step or a failed hook, and the first failure
            // gives the exit status.
            const int failed = hook(ctx);
            if (status == STATUS_OK)
                status = failed;
        }
    // The hooks may raise warnings of their own, so these are collected before data_lost is
    // tested.
    if (ctx.started)
        print_warnings(ctx);
    // Turns a success into status 1, including a "quit" with 0, but leaves an earlier failure's
    // status alone.
    if (ctx.data_lost && status == STATUS_OK)
        status = fail(STATUS_FAILED, "data was lost: see the warnings above");
    if (ctx.print_stats) {
        double emulated = static_cast<double>(ctx.emu().samples_run()) / quibel::SAMPLE_RATE;
        // 10 emulated seconds in 0.5 s of host time give 20.0x; with no time measured the ratio is
        // 0 instead of a division by zero.
        double ratio = ctx.host_seconds > 0 ? emulated / ctx.host_seconds : 0;
        quibel::tools::out_printf("emulated %.3f s, host %.3f s, %.1fx real time\n", emulated,
                                  ctx.host_seconds, ratio);
    }
    // What was printed (screen text, tape lists) must have reached its file.
    if (const std::string why = quibel::tools::out_finish(); !why.empty()) {
        fail(STATUS_FAILED, "standard output cannot be written: " + why);
        // Comes after the last output, statistics included. An earlier status such as 3 for a
        // timeout is kept.
        if (status == STATUS_OK)
            status = STATUS_FAILED;
    }
    return status;
}
