// The emulation time base: runs the Z80 for a budget of cycles and fires
// the periodic events (50 Hz interrupt, display lines, flash phase, EF9345
// busy countdown).
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>

namespace quibel {

struct System;

inline constexpr int PC_HISTORY_SIZE = 10000;
inline constexpr int IRQ_PERIOD = 80000;
inline constexpr int BLINK_PERIOD = 2000000;
inline constexpr int LINES_PER_FRAME = 31;

// What a SchedulerProbe is told about, with its detail value.
enum class SchedulerEvent : uint8_t {
    interrupt,     // cpu_interrupt(0xFF) presented; detail: PC afterwards
    display_line,  // draw_line; detail: the line drawn, 0-30
    refresh,       // display refresh asked for after line 30
    blink,         // flash phase changed; detail: the new phase
    key_delivered, // keyboard simulation returned a character; detail: its code
};

// Observer of the machine's timed events, for tests and tools (null in
// normal running). `t` is Scheduler::elapsed when the event fires.
class SchedulerProbe {
  public:
    virtual ~SchedulerProbe() = default;
    virtual void on_event(SchedulerEvent event, uint64_t t, int32_t detail) = 0;
};

struct Scheduler {
    int32_t cycle_carry = 0; // cycles run beyond the previous budget
    int32_t irq_cycles = 0;  // cycles since the last interrupt
    int32_t irq_period = IRQ_PERIOD;
    int32_t line_cycles = 0;    // cycles since the last display-line event
    int32_t line_period = 2580; // clock_khz * 20 / 31
    int32_t line_number = 0;    // next display line, 0-30
    int32_t blink_cycles = 0;   // cycles since the last flash-phase change
    int32_t blink_period = BLINK_PERIOD;
    int32_t sound_accumulator = 0; // sum of sound_level x cycles over the last call
    // Ring of program-counter values; newest at pc_index, oldest after it.
    std::array<uint16_t, PC_HISTORY_SIZE> pc_history{};
    int32_t pc_index = 0;
    // Cycles charged since the record was made; never reset (state images
    // keep it: the key queue's times are counted on it).
    uint64_t elapsed = 0;
    SchedulerProbe* probe = nullptr;
};

// Runs the machine for about `cycles` cycles (at least 1).
// draw_line reads the line to draw from `line_number`.
void scheduler_run(System& sys, int cycles);
// The sound output's loop over `count` samples of `cycles` cycles each: a
// sample while the tape stalls the machine (tape.stall_cycles > 0) only
// counts the stall down by `cycles`, any other is a scheduler_run(sys,
// cycles) call. sound[i] is sound_accumulator after sample i. Same result
// as that loop, with the set-up and the event checks done once per run of
// samples instead of once per sample.
void scheduler_run_samples(System& sys, int cycles, int count, int32_t* sound);
// Runs the machine as repeated scheduler_run(sys, 1) calls would (one
// instruction each, the events due after each), until the program counter
// is `pc` or `steps_left` calls have run; `steps_left` goes down by the
// calls run. True when PC is `pc`; nothing runs when it already is.
bool scheduler_run_to(System& sys, uint16_t pc, int32_t& steps_left);
// Presents an interrupt to the Z80 now: cpu_interrupt on the machine's
// bus, CPU_NMI or a maskable request with its data-bus byte.
void scheduler_interrupt(System& sys, uint16_t value);
// line_period = clock_khz * 20 / 31 (integer division).
void set_line_period(System& sys);

} // namespace quibel
