// --memory: one line of the tool's own memory use, for long runs that check
// that nothing grows (scripts/soak.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checked_output.h"
#include "headless.h"

namespace quibel::headless {

namespace {

// Resident set size in kB from /proc/self/status; -1 where it is unknown.
long resident_kb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb;
}

int opt_memory(Context& ctx, ArgList) {
    const TapeInfo tape = ctx.emu().tape();
    tools::out_printf("memory: emulated %.1f s, resident %ld kB, tape %d bytes (%d allocated)\n",
                      double(ctx.emu().samples_run()) / SAMPLE_RATE, resident_kb(), tape.length,
                      tape.capacity);
    std::fflush(stdout);
    return STATUS_OK;
}

const OptionRegistrar memory_option{{"--memory", 0, "",
                                     "print the resident memory of the tool and the tape's size",
                                     OptionKind::step, opt_memory}};

} // namespace

} // namespace quibel::headless
