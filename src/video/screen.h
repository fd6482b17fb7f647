// Placeholder record and entry points; the owner of this file fills them in.
// The signatures below are called from other subsystems: keep them.
#pragma once

#include <cstdint>

namespace quibel {

struct System;

struct FrameBuffer {};

// Hard reset: build the 16-entry palette.
void build_palette(System& sys);
// Scheduler line event: draw the current display line into the frame buffer.
void draw_line(System& sys);

} // namespace quibel
