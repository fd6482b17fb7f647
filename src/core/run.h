// Running the machine: the one run loop every frontend drives. A public
// header of the core.
//
// The machine is paced by its sound: SAMPLE_RATE samples of 8-bit unsigned
// mono PCM per emulated second. `machine_run` runs as many as the frontend
// asks for, BUFFER_SAMPLES at a time as the sound output takes them; the
// frontend passes its input in between two runs and drains the events
// (core/event_queue.h) after each.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

inline constexpr int SAMPLE_RATE = 20000;
inline constexpr int BUFFER_SAMPLES = 512;
// While paused, a frame_ready event comes every PAUSE_REFRESH_PERIOD + 1
// buffers (the picture of a paused machine still changes with the options).
inline constexpr int PAUSE_REFRESH_PERIOD = 10;
// The sample of a paused machine.
inline constexpr uint8_t PCM_SILENCE = 128;
// The sound volume: 0 (mute) to SOUND_VOLUME_MAX.
inline constexpr int32_t SOUND_VOLUME_MAX = 9;

// One sample from the sound accumulator: s = acc x volume / D, then the low
// 8 bits of (s + bias) / 2 - 128 (192 silent, about 192 + 10 x volume at full
// level). From volume 7 up the full level would pass 255 and wrap to the
// bottom of the range; such samples stay at 255 instead.
inline uint8_t sound_sample(int32_t accumulator, int32_t volume, int32_t divisor, int32_t bias) {
    int32_t s = (accumulator * volume) / divisor;
    s = (s + bias) / 2 - 128;
    if (s >= 0)
        return 255;
    return static_cast<uint8_t>(s & 0xFF);
}

// What the run keeps between two calls besides the machine itself, which
// the frontend holds beside it (and a state image saves with it, field by
// field).
struct RunState {
    uint64_t samples_run = 0;            // emulated time run so far, in samples
    int32_t pause_refresh_countdown = 0; // buffers before the paused picture's next frame
    uint8_t paused = 0;                  // the processor pause: set by the frontend
};

// Runs `samples` samples of emulated time (any count) and writes them to
// `pcm` when it is not null, at the sound volume `volume` (0..9). Per buffer
// of at most BUFFER_SAMPLES: while a text is being typed, one typing step
// (silent); while paused or stopped by the debugger, silence (and a frame
// every PAUSE_REFRESH_PERIOD + 1 buffers); otherwise one scheduler slice of
// clock/20 cycles per sample (none while the tape holds the machine), with
// the debugger's breaks checked while it has any. A key change left unread
// too long is let in first.
void machine_run(System& sys, RunState& run, int samples, uint8_t* pcm, int32_t volume);

} // namespace quibel
