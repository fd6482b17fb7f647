// The whole emulated computer and its peripherals: one instance of every
// record, owned together so that tests and tools can make as many machines
// as they need. Operations are free functions on the records they touch.
#pragma once

#include "core/internal.h"

#include "core/debugger_values.h"
#include "core/host.h"
#include "cpu/z80.h"
#include "input/keyboard.h"
#include "input/keysim.h"
#include "machine/firmware.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "peripherals/sd.h"
#include "peripherals/tape.h"
#include "video/ef9345.h"
#include "video/screen.h"

namespace quibel {

struct DebuggerCore;

// Bits of System::interrupts_seen.
inline constexpr uint8_t INTERRUPT_SEEN_IRQ = 1;
inline constexpr uint8_t INTERRUPT_SEEN_NMI = 2;

struct System {
    // Pointers inside (host, the ROM in force) refer to the record itself:
    // a copy would point into the original.
    // Made with its memory mapped (machine_map_memory).
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    CpuRegs cpu;
    MachineOptions options;
    Machine machine;
    Scheduler sched;
    Ef9345 video;
    FrameBuffer frame;
    KeyMap keymap;
    KeyQueue key_queue;
    KeySimulation keysim;
    TapeDeck tape;
    SdController sd;
    // The debugger's values that the settings file keeps.
    DebuggerValues debugger_values;
    Firmware firmware;
    Host* host = &default_host;
    // The debugger's machine side, while a Debugger is made on the machine
    // (debugger/debug_core.h); null otherwise.
    DebuggerCore* debug = nullptr;
    // While `interrupt_watch` is set, scheduler_interrupt notes the
    // interrupts the CPU accepts (INTERRUPT_SEEN_*) for the debugger.
    bool interrupt_watch = false;
    uint8_t interrupts_seen = 0;
    // Frames finished since the record was made (frame_finished); never
    // reset, never saved: the debugger counts from its value at a reset.
    uint64_t frames = 0;

    Host default_host;
};

// A frame is finished (or shown again): counted, and the host told
// (Host::frame_ready).
inline void frame_finished(System& sys) {
    ++sys.frames;
    sys.host->frame_ready();
}

} // namespace quibel

// Inline memory callbacks, which need the complete System.
#include "machine/bus.h"
