#include "input/keyboard.h"

#include "machine/system.h"

namespace quibel {

void key_map_load(System&) {}

} // namespace quibel
