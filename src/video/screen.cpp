#include "video/screen.h"

#include "machine/system.h"

namespace quibel {

void build_palette(System&) {}
void draw_line(System&) {}

} // namespace quibel
