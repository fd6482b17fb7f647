// The port latches as the debugger shows them.
#include "core/debugger.h"
#include "machine/system.h"

namespace quibel {

uint8_t Debugger::port_latch(uint8_t port) const {
    return sys_.machine.port_latch[port];
}

} // namespace quibel
