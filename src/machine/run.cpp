#include "core/run.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "debugger/debug_core.h"
#include "debugger/debug_run.h"
#include "machine/system.h"

namespace quibel {

namespace {

void silence(uint8_t* pcm, int count) {
    if (pcm != nullptr && count > 0)
        std::memset(pcm, PCM_SILENCE, size_t(count));
}

// The first index from `from` whose value is not `level` (`to` when none):
// eight at a time while they all match, which the compiler vectorizes.
int run_end(const int32_t* values, int from, int to, int32_t level) {
    while (to - from >= 8) {
        int32_t differ = 0;
        for (int k = 0; k < 8; ++k)
            differ |= values[from + k] ^ level;
        if (differ != 0)
            break;
        from += 8;
    }
    while (from < to && values[from] == level)
        ++from;
    return from;
}

// One buffer of `n` samples of `cycles` cycles each; gives the samples of
// emulated time it ran (the tape's pause in writing follows the machine,
// which a pause or the debugger holds).
int32_t buffer_run(System& sys, RunState& run, int n, uint8_t* pcm, int32_t volume, int32_t clock) {
    const int32_t cycles = clock / 20;
    const DebuggerCore* debug = sys.debug;
    const bool stopped = debug != nullptr && debug->stopped;
    const bool checked = debug != nullptr && debug_run_wanted(*debug);
    if (sys.keysim.sim_state == SIM_TYPING && !stopped) {
        // Typing runs the machine itself, up to the ROM's key scan (with the
        // breaks checked while the debugger watches).
        const uint64_t before = sys.sched.elapsed;
        sim_tick(sys, checked ? debug_run_to : scheduler_run_to);
        silence(pcm, n);
        return int32_t(std::min<uint64_t>((sys.sched.elapsed - before) / uint64_t(cycles),
                                          uint64_t(TAPE_WRITE_PAUSE)));
    }
    if (run.paused != 0 || stopped) {
        silence(pcm, n);
        if (--run.pause_refresh_countdown < 0) {
            frame_finished(sys);
            run.pause_refresh_countdown = PAUSE_REFRESH_PERIOD;
        }
        return 0;
    }
    std::array<int32_t, BUFFER_SAMPLES> sound;
    // The debugger's run may stop the machine within the buffer, which is
    // silent from there.
    int ran = n;
    if (checked)
        ran = debug_run_samples(sys, cycles, n, sound.data());
    else
        scheduler_run_samples(sys, cycles, n, sound.data());
    if (pcm != nullptr && ran > 0) {
        // Runs of equal accumulators (silence, a steady level) are the
        // usual case: each run is converted once and filled at once.
        const int32_t divisor = clock / 400;
        int i = 0;
        while (i < ran) {
            const int32_t level = sound[size_t(i)];
            int end = run_end(sound.data(), i + 1, ran, level);
            std::memset(pcm + i, sound_sample(level, volume, divisor, 128), size_t(end - i));
            i = end;
        }
    }
    if (pcm != nullptr)
        silence(pcm + ran, n - ran);
    return ran;
}

} // namespace

void machine_run(System& sys, RunState& run, int samples, uint8_t* pcm, int32_t volume) {
    volume = std::clamp(volume, 0, SOUND_VOLUME_MAX);
    key_queue_poll(sys);
    while (samples > 0) {
        const int n = std::min(samples, BUFFER_SAMPLES);
        const int32_t clock = std::max<int32_t>(sys.options.clock_khz, 400);
        tape_tick(sys, buffer_run(sys, run, n, pcm, volume, clock));
        if (pcm != nullptr)
            pcm += n;
        samples -= n;
        run.samples_run += uint64_t(n);
    }
}

} // namespace quibel
