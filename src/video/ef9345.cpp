#include "video/ef9345.h"

#include "machine/system.h"

namespace quibel {

void ef9345_write(System&, uint8_t, uint8_t) {}
uint8_t ef9345_read(System&, uint8_t) {
    return 0x80;
}
void ef9345_command(System&) {}
void ef9345_update(Ef9345&) {}
void ef9345_reset(System&) {}
int pointer_address(uint8_t, uint8_t) {
    return 0;
}

} // namespace quibel
