// The emulated screen as a frontend reads it. A public header of the core.
#pragma once

#include <cstdint>
#include <string>

#include "core/frame.h"

namespace quibel {

struct System;

// The frame buffer and the rectangle worth showing are screen_frame
// (core/frame.h). Its pixels are drawn over by the next frame: copy them
// when a frame is finished (EventQueue::frame_listener) or after a run.
// The screen as 25 lines of UTF-8 text, one per display row, each ended by
// '\n': accented letters as themselves, '.' for what has no text form.
std::string screen_text(const System& sys);
// Draws every row again (after a change of palette or options) and tells a
// finished frame.
void redraw_screen(System& sys);
// Black and white while on (the desktop's F1 held).
void screen_monochrome_set(System& sys, bool on);
// Frames finished since the machine was made (each one told to its host as
// frame_ready, the paused picture's included).
uint64_t screen_frames(const System& sys);

} // namespace quibel
