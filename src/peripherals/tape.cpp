#include "peripherals/tape.h"

#include "machine/system.h"

namespace quibel {

void tape_trap_leader(System&) {}
void tape_trap_read(System&) {}
void tape_trap_write(System&) {}
void tape_hard_reset(System&) {}

} // namespace quibel
