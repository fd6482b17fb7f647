/*
 * Turns key presses and releases into cleared and set bits of the port latches, one change at a
 * time. A PC key is looked up in the key map and becomes a matrix or joystick bit, applied at once
 * when nothing is unread and queued otherwise. Reads reported to key_latch_was_read, or the time
 * limit in key_queue_poll, let the next change in. Changes wait only while one is unread.
 */
#include "input/keyboard.h"

#include "core/key_map.h"

#include "machine/system.h"

namespace quibel {

namespace {

void set_latch_bit(uint8_t& latch, uint8_t mask, bool released) {
    if (released)
        latch = uint8_t(latch | mask);
    else
        latch = uint8_t(latch & ~mask);
}

// Clearing scan_after_change keeps a scan already under way, which may have passed this row, from
// counting as a read of the change.
void key_change_apply(System& sys, const KeyQueue::Change& c) {
    KeyQueue& q = sys.key_queue;
    set_latch_bit(sys.machine.port_latch[c.latch], c.mask, c.released);
    q.unread = true;
    q.unread_latch = c.latch;
    q.scan_after_change = false;
    q.applied_at = sys.sched.elapsed;
}

// The change applied last counts as read: the next one, if any, follows.
void key_queue_next(System& sys) {
    KeyQueue& q = sys.key_queue;
    q.unread = false;
    if (q.count == 0)
        return;
    const KeyQueue::Change c = q.waiting[q.head];
    q.head = uint16_t((q.head + 1) % KeyQueue::CAPACITY);
    --q.count;
    key_change_apply(sys, c);
}

// The new state is compared with the newest waiting change of the same bit, or with the latch if
// none waits. With a release waiting, another release is dropped but a press is queued.
void key_change(System& sys, uint8_t latch, uint8_t mask, bool released) {
    KeyQueue& q = sys.key_queue;
    // The bit as the waiting changes will leave it.
    bool will_be_released = (sys.machine.port_latch[latch] & mask) != 0;
    for (int k = q.count - 1; k >= 0; --k) {
        const KeyQueue::Change& c = q.waiting[(q.head + k) % KeyQueue::CAPACITY];
        if (c.latch == latch && c.mask == mask) {
            will_be_released = c.released;
            break;
        }
    }
    if (will_be_released == released)
        return;
    if (!q.unread) {
        key_change_apply(sys, {latch, mask, released});
        return;
    }
    if (q.count == KeyQueue::CAPACITY) // full: the oldest goes in unread
        key_queue_next(sys);
    q.waiting[(q.head + q.count) % KeyQueue::CAPACITY] = {latch, mask, released};
    ++q.count;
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
    // This key sets no matrix bit: pressing it raises the NMI without passing through the queue,
    // and its release does nothing.
    if (index == KEY_DELTA) {
        if (!released)
            scheduler_interrupt(sys, CPU_NMI);
        return;
    }
    if (index < KEY_FIRST_JOYSTICK) {
        // Code 0x53 gives row 5 and bit 3, so port 0x85 and mask 0x08.
        const uint8_t code = vg_key_table[index].code;
        const int row = code / 16;
        const int bit = code % 8;
        key_change(sys, uint8_t(KeyMatrix::ROW_PORT + row), uint8_t(1u << bit), released);
        return;
    }
    // Six bits per joystick: KEY_FIRST_JOYSTICK + 8 is joystick 1, bit 2, so port 0x08 and mask
    // 0x04.
    const int joy = index < KEY_FIRST_JOYSTICK + 6 ? 0 : 1;
    const int bit = index - KEY_FIRST_JOYSTICK - 6 * joy;
    key_change(sys, KeyMatrix::JOYSTICK_PORT[joy], uint8_t(1u << bit), released);
}

void key_latch_was_read(System& sys, uint8_t latch) {
    KeyQueue& q = sys.key_queue;
    if (latch < KeyMatrix::ROW_PORT) {
        if (q.unread && latch == q.unread_latch)
            key_queue_next(sys);
        return;
    }
    // Follow a scan as the ROM's: 7, 6... down to where it stopped, then 0.
    const int row = latch - KeyMatrix::ROW_PORT;
    if (row == KeyMatrix::ROW_COUNT - 1) {
        q.scan_row = int8_t(row);
        q.scan_after_change = true;
    } else if (row > 0) {
        // A row counts only directly after the one above it: 7, 6, 5, 0 completes a scan, while 7,
        // 5, 0 does not.
        q.scan_row = int8_t(q.scan_row == row + 1 ? row : -1);
    } else {
        const bool scanned = q.scan_row > 0;
        q.scan_row = -1;
        if (scanned) {
            q.rom_scanned = true;
            q.rom_scan_at = sys.sched.elapsed;
            if (q.unread && q.unread_latch >= KeyMatrix::ROW_PORT && q.scan_after_change) {
                key_queue_next(sys);
                return;
            }
        }
    }
    // Tested after rom_scan_at is updated, so the row 0 read that ends a scan begun before the
    // change does not pass as a read of its own row.
    const bool rom_scanning =
        q.rom_scanned && sys.sched.elapsed - q.rom_scan_at <= KEY_ROM_SCAN_RECENT;
    if (q.unread && latch == q.unread_latch && !rom_scanning)
        key_queue_next(sys);
}

void key_queue_poll(System& sys) {
    const KeyQueue& q = sys.key_queue;
    if (q.unread && sys.sched.elapsed - q.applied_at >= KEY_UNREAD_TIMEOUT)
        key_queue_next(sys);
}

void pc_key_event(System& sys, uint32_t key_field, bool released) {
    const PcKey value = PcKey(key_field & PC_KEY_MASK);
    // Unassigned entries hold PC_KEY_NONE, so without this test a key with no code would press the
    // first of them.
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
    // All four directions are released first, then those past a threshold are held: a diagonal
    // holds two, and the button bits stay as they were.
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
    // Nothing waits; what the program's scans looked like is kept.
    KeyQueue& q = sys.key_queue;
    // A press left waiting would otherwise go in after the release and stay held.
    q.head = q.count = 0;
    q.unread = false;
}

bool key_map_assign(System& sys, int selected_key, uint32_t key_field, bool take_from_holder) {
    if (selected_key < 0 || selected_key >= KEY_COUNT)
        return false;
    const PcKey value = PcKey(key_field & PC_KEY_MASK);
    // A key without a scan code cannot be told apart from "not emulated".
    if (value == PC_KEY_NONE)
        return false;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (sys.keymap.code[i] != value)
            continue;
        if (!take_from_holder)
            return false;
        // The holder is cleared before the new assignment, so this also works when selected_key is
        // itself the holder.
        sys.keymap.code[i] = PC_KEY_NONE;
        break;
    }
    sys.keymap.code[selected_key] = value;
    return true;
}

std::span<const int32_t> key_map_codes(const System& sys) {
    return sys.keymap.code;
}

void key_map_codes_set(System& sys, std::span<const int32_t> codes) {
    // A shorter list leaves the remaining keys unassigned, and surplus codes are ignored.
    for (size_t i = 0; i < sys.keymap.code.size(); ++i)
        sys.keymap.code[i] = i < codes.size() ? codes[i] : PC_KEY_NONE;
}

void key_map_reset(System& sys) {
    sys.keymap.code = default_key_map;
}

} // namespace quibel
