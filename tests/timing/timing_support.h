// Shared by the timing tests that drive one machine two ways and compare:
// a recorder of the scheduler's events and the machine state as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/system.h"

namespace quibel::test {

struct TimedEvent {
    int kind;
    uint64_t t;
    int32_t detail;
    bool operator==(const TimedEvent&) const = default;
};

class EventRecorder : public SchedulerProbe, public Host {
  public:
    void on_event(SchedulerEvent event, uint64_t t, int32_t detail) override {
        events.push_back({int(event), t, detail});
    }
    std::vector<TimedEvent> events;
};

// Everything a run leaves that the machine or a tool can see.
inline std::vector<uint8_t> machine_state(const System& sys) {
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    uint8_t regs[CPU_REG_BLOCK_SIZE];
    cpu_store_block(sys.cpu, regs);
    put(regs, sizeof regs);
    put(&sys.cpu.memptr, sizeof sys.cpu.memptr);
    put(&sys.cpu.q_end, sizeof sys.cpu.q_end);
    std::array<uint8_t, RAM_SIZE> ram;
    machine_ram_save(sys.machine, ram);
    put(ram.data(), ram.size());
    put(sys.machine.port_latch.data(), sys.machine.port_latch.size());
    const Scheduler& s = sys.sched;
    const Ef9345& v = sys.video;
    for (int32_t x : {s.cycle_carry, s.irq_cycles, s.line_cycles, s.line_number, s.blink_cycles,
                      s.sound_accumulator, s.pc_index, v.busy, int32_t(v.status),
                      int32_t(v.sync_flag), int32_t(v.blink_phase), sys.tape.position,
                      sys.tape.length, sys.tape.stall_cycles, int32_t(sys.machine.sound_level)})
        put(&x, sizeof x);
    put(&s.elapsed, sizeof s.elapsed);
    put(s.pc_history.data(), s.pc_history.size() * sizeof s.pc_history[0]);
    put(v.r.data(), v.r.size());
    put(v.vram.data(), v.vram.size());
    put(sys.frame.pixels.data(), sys.frame.pixels.size() * sizeof sys.frame.pixels[0]);
    return out;
}

} // namespace quibel::test
