#include "peripherals/printer.h"

#include "machine/system.h"

namespace quibel {

void printer_write(System&, uint8_t) {}

} // namespace quibel
