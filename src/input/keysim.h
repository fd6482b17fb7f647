// Keyboard simulation: types a text (a file or the clipboard's text) into
// the emulated computer at the level of the BASIC ROM's keyboard routine.
//
// The emulated processor runs until it enters the ROM's key scan routine,
// which is then made to return at once with the next character in A. While
// a text is being typed the host's timer calls `sim_tick` instead of the
// sound-paced emulation step.
#pragma once

#include "core/internal.h"

#include <cstdint>
#include <vector>

#include "core/keysim.h"

namespace quibel {

struct System;

// Fixed addresses of both built-in BASIC ROMs, used whatever ROM is loaded.
inline constexpr uint16_t ROM_KEY_SCAN = 0x02A7;   // first instruction of the key scan
inline constexpr uint16_t ROM_KEY_RETURN = 0x02EE; // its return instruction
inline constexpr uint16_t ROM_KEY_FLAG = 0x47FE;   // held at 0 while characters are delivered

inline constexpr uint8_t SIM_IDLE = 0;
inline constexpr uint8_t SIM_TYPING = 1;  // a step is due at each timer tick
inline constexpr uint8_t SIM_IN_STEP = 2; // inside sim_tick (guards against re-entry)

// Instructions one tick may run while waiting for the ROM's key scan. A
// program that never calls it (machine code polling the ports, a long
// computation) thus gives control back to the host; the wait resumes at the
// next tick with the same character.
inline constexpr int32_t SIM_WAIT_INSTRUCTIONS = 500000;

struct KeySimulation {
    // VG5000 codes (already translated), ended by one zero byte; empty
    // means nothing to type.
    std::vector<uint8_t> text;
    uint32_t text_pos = 0;
    uint8_t sim_state = SIM_IDLE;
    int32_t chars_per_tick = SIM_CHARS_PER_LINE;
};

// One delivery step, called at each host timer tick while `sim_state` is
// SIM_TYPING: at most `chars_per_tick` characters, always ending after a
// carriage return; control characters other than CR are skipped. The byte
// at ROM_KEY_FLAG reads 0 during the step and has its previous value again
// afterwards. The screen is redrawn at the end of the step, except at the
// end of the text. The machine runs to the key scan with `run_to`
// (scheduler_run_to's contract; the debugger's checked run while it
// watches): when it returns false with the key scan not reached, the next
// step resumes the wait with the same character.
using SimRunTo = bool (*)(System& sys, uint16_t pc, int32_t& steps_left);
void sim_tick(System& sys, SimRunTo run_to);
void sim_tick(System& sys); // with scheduler_run_to

} // namespace quibel
