#include "peripherals/sd.h"

#include "machine/system.h"

namespace quibel {

void sd_port_write(System&, uint8_t) {}
uint8_t sd_port_read(System&) { return 0xFF; }
void sd_hard_reset(System&) {}

} // namespace quibel
