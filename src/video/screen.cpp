#include "video/screen.h"

#include "machine/system.h"

namespace quibel {

void build_palette(System&) {}
void draw_line(System&) {}
void build_accent_banks(System&) {} // declared in video/ef9345.h

} // namespace quibel
