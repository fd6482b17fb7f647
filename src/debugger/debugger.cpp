/*
 * Builds one listing line from four bytes read through the memory map and the text the
 * disassembler makes of them.
 */
#include "debugger/debugger.h"

#include <array>
#include <cstdio>

#include "cpu/disasm.h"
#include "machine/system.h"

namespace quibel {

int disasm_line(System& sys, uint16_t address, char* out) {
    std::array<uint8_t, 4> code{};
    for (int i = 0; i < 4; ++i)
        code[i] = bus_read(sys, uint16_t(address + i));
    char text[32];
    int length = disassemble(text, code.data());
    // An unusable length counts as 1, which keeps the byte columns within the four bytes read.
    if (length < 1 || length > 4)
        length = 1;
    char* p = out;
    p += std::snprintf(p, 7, "%04x  ", address);
    for (int i = 0; i < 4; ++i) {
        if (i < length)
            p += std::snprintf(p, 3, "%02x", code[i]);
        else {
            *p++ = ' ';
            *p++ = ' ';
        }
    }
    *p++ = ' ';
    *p++ = '\t';
    std::snprintf(p, DISASM_LINE_SIZE - std::size_t(p - out), "%s", text);
    return length;
}

} // namespace quibel
