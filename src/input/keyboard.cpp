#include "input/keyboard.h"

#include "machine/system.h"

namespace quibel {

namespace {

void set_latch_bit(uint8_t& latch, uint8_t mask, bool released) {
    if (released)
        latch = uint8_t(latch | mask);
    else
        latch = uint8_t(latch & ~mask);
}

} // namespace

int vg_key_find(std::string_view name) {
    for (int i = 0; i < KEY_COUNT; ++i)
        if (name == vg_key_table[i].name)
            return i;
    return -1;
}

void key_event(System& sys, int index, bool released) {
    if (index < 0 || index >= KEY_COUNT)
        return;
    auto& latch = sys.machine.port_latch;
    if (index == KEY_DELTA) {
        if (!released)
            scheduler_interrupt(sys, CPU_NMI);
        return;
    }
    if (index < KEY_FIRST_JOYSTICK) {
        const uint8_t code = vg_key_table[index].code;
        const int row = code / 16;
        const int bit = code % 8;
        set_latch_bit(latch[KeyMatrix::ROW_PORT + row], uint8_t(1u << bit), released);
        return;
    }
    const int joy = index < KEY_FIRST_JOYSTICK + 6 ? 0 : 1;
    const int bit = index - KEY_FIRST_JOYSTICK - 6 * joy;
    set_latch_bit(latch[KeyMatrix::JOYSTICK_PORT[joy]], uint8_t(1u << bit), released);
}

void pc_key_event(System& sys, uint32_t key_field, bool released) {
    const PcKey value = PcKey(key_field & PC_KEY_MASK);
    if (value == PC_KEY_NONE)
        return;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (sys.keymap.code[i] == value) {
            key_event(sys, i, released);
            return;
        }
    }
}

void joystick_move(System& sys, int number, uint16_t x, uint16_t y) {
    if (number < 0 || number > 1)
        return;
    uint8_t& latch = sys.machine.port_latch[KeyMatrix::JOYSTICK_PORT[number]];
    latch = uint8_t(latch | JOY_NORTH | JOY_EAST | JOY_SOUTH | JOY_WEST);
    if (y <= JOY_LOW_THRESHOLD)
        latch = uint8_t(latch & ~JOY_NORTH);
    if (y > JOY_HIGH_THRESHOLD)
        latch = uint8_t(latch & ~JOY_SOUTH);
    if (x <= JOY_LOW_THRESHOLD)
        latch = uint8_t(latch & ~JOY_WEST);
    if (x > JOY_HIGH_THRESHOLD)
        latch = uint8_t(latch & ~JOY_EAST);
}

void joystick_button(System& sys, int number, bool pressed) {
    if (number < 0 || number > 1)
        return;
    set_latch_bit(sys.machine.port_latch[KeyMatrix::JOYSTICK_PORT[number]], JOY_BUTTON1, !pressed);
}

void keys_release_all(System& sys) {
    auto& latch = sys.machine.port_latch;
    for (int r = 0; r < KeyMatrix::ROW_COUNT; ++r)
        latch[KeyMatrix::ROW_PORT + r] = KeyMatrix::RELEASED;
    for (uint8_t port : KeyMatrix::JOYSTICK_PORT)
        latch[port] = KeyMatrix::RELEASED;
}

} // namespace quibel
