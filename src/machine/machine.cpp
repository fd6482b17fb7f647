/*
 * Carries out port input and output, ROM traps, memory mapping and resets for the emulated
 * machine. Reads come straight from a flat memory image, so a change of ROM, RAM size or VY5040
 * shows only once machine_map_memory has rebuilt that image. RAM the map hides is kept in
 * ram_hidden, and the bits of ram_pages tell which of the two places holds each page. A hard reset
 * loads and patches the ROM, maps it, clears the RAM and then sets the program counter.
 */
#include "machine/machine.h"

#include <algorithm>
#include <vector>

#include "debugger/debug_core.h"
#include "machine/system.h"

namespace quibel {

namespace {

// A patch of `length` bytes at `addr` applies only when it lies wholly in
// the ROM image; 0 means "none".
bool patch_fits(int addr, int length) {
    return addr > 0 && addr + length <= ROM_SIZE;
}

void patch(uint8_t* rom, int addr, std::initializer_list<uint8_t> bytes) {
    if (!patch_fits(addr, int(bytes.size())))
        return;
    for (uint8_t b : bytes)
        rom[addr++] = b;
}

// A keyboard row or joystick byte; reading it may let the next key change
// in.
uint8_t key_latch_read(System& sys, uint8_t at) {
    // Taken before key_latch_was_read, which may change the latch; this read must still return the
    // old value.
    const uint8_t v = sys.machine.port_latch[at];
    key_latch_was_read(sys, at);
    return v;
}

} // namespace

uint8_t io_in(System& sys, uint16_t port) {
    // Only the low byte selects the port, so 0x1280 reads the same row as 0x80.
    const uint8_t p = uint8_t(port);
    const auto& latch = sys.machine.port_latch;
    switch (p) {
    case 0x00:
        return key_latch_read(sys, PORT_JOYSTICK_1);
    case 0x01:
        return key_latch_read(sys, PORT_JOYSTICK_0);
    case PORT_JOYSTICK_0:
    case PORT_JOYSTICK_1:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87:
        return key_latch_read(sys, p);
    case PORT_EF9345_DATA:
        return ef9345_read(sys.video, sys.firmware.charset, latch[PORT_EF9345_ADDRESS]);
    case PORT_SD:
        return sd_port_read(sys);
    default:
        return 0;
    }
}

void io_out(System& sys, uint16_t port, uint8_t value) {
    const uint8_t p = uint8_t(port);
    Machine& m = sys.machine;
    // Latched before the dispatch and for every port. The EF9345 address port needs no case of its
    // own: its value waits here until the data port is read or written.
    m.port_latch[p] = value;
    switch (p) {
    case PORT_PRINTER:
        sys.host->printer_byte(value);
        break;
    case PORT_SOUND:
        // Either bit 0 or bit 3 raises the level: 0x08 gives 1, 0x06 gives 0.
        m.sound_level = (value & 0x09) != 0;
        break;
    case PORT_EF9345_DATA:
        ef9345_write(sys.video, sys.firmware.charset, m.port_latch[PORT_EF9345_ADDRESS], value);
        break;
    case PORT_SD:
        sd_port_write(sys, value);
        break;
    default:
        break;
    }
}

bool rom_trap(System& sys, CpuRegs& regs) {
    const Machine& m = sys.machine;
    // The program counter is already past the two bytes ED FE, so a trap at 0x1000 is recognised
    // at 0x1002. A trap address of 0 means none and is tested first, or a pc of 2 would match it.
    const int pc = regs.pc;
    if (m.trap_write_byte && pc == m.trap_write_byte + 2)
        tape_trap_write(sys);
    else if (m.trap_find_leader && pc == m.trap_find_leader + 2)
        tape_trap_leader(sys);
    else if (m.trap_read_byte && pc == m.trap_read_byte + 2)
        tape_trap_read(sys);
    else
        return false; // any other ED FE runs on as a no-op
    return true;
}

void custom_rom_set(Machine& m, std::span<const uint8_t> bytes) {
    // Cleared first, so a file without trap words leaves no addresses from the previous ROM.
    m.custom_traps.fill(0);
    const size_t got = std::min(bytes.size(), m.custom_rom.size());
    std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(got), m.custom_rom.begin());
    if (got < m.custom_rom.size())
        return;
    // Lengths of the patches machine_rom_patch writes, in the order load_rom takes the words: read
    // byte, write byte, find leader, save end, save start.
    const int lengths[CUSTOM_TRAP_WORDS] = {2, 2, 2, 2, 1};
    for (int i = 0; i < CUSTOM_TRAP_WORDS; ++i) {
        const size_t at = m.custom_rom.size() + size_t(2 * i);
        // A list cut short ends here, and the remaining traps stay 0, meaning none.
        if (at + 2 > bytes.size())
            break;
        // The words are stored high byte first: 0x12, 0x34 gives 0x1234. An address whose patch
        // would not fit in the ROM becomes 0.
        int addr = bytes[at] << 8 | bytes[at + 1];
        m.custom_traps[size_t(i)] = patch_fits(addr, lengths[i]) ? addr : 0;
    }
}

void load_rom(System& sys) {
    Machine& m = sys.machine;
    if (sys.options.basic_rom == BasicRom::user) {
        // m.rom points at the stored image rather than a copy, so the patches below change that
        // image itself.
        m.rom = m.custom_rom.data();
        m.trap_read_byte = m.custom_traps[0];
        m.trap_write_byte = m.custom_traps[1];
        m.trap_find_leader = m.custom_traps[2];
        m.patch_save_end = m.custom_traps[3];
        m.patch_save_start = m.custom_traps[4];
    } else {
        m.rom = sys.options.basic_rom == BasicRom::basic_10 ? sys.firmware.basic10.data()
                                                            : sys.firmware.basic11.data();
        m.trap_read_byte = BUILTIN_TRAP_READ_BYTE;
        m.trap_write_byte = BUILTIN_TRAP_WRITE_BYTE;
        m.trap_find_leader = BUILTIN_TRAP_FIND_LEADER;
        m.patch_save_end = BUILTIN_PATCH_SAVE_END;
        m.patch_save_start = BUILTIN_PATCH_SAVE_START;
    }
    // The patches need the trap addresses set above, and must come before the mapping, which
    // copies the ROM into the memory image the CPU reads.
    machine_rom_patch(m);
    machine_map_memory(sys);
}

void machine_rom_patch(Machine& m) {
    patch(m.rom, m.trap_write_byte, {0xED, 0xFE});
    patch(m.rom, m.trap_find_leader, {0xED, 0xFE});
    patch(m.rom, m.trap_read_byte, {0xED, 0xFE});
    patch(m.rom, m.patch_save_end, {0xAF, 0x1F});
    patch(m.rom, m.patch_save_start, {0xC9});
}

void clear_ram(System& sys) {
    Machine& m = sys.machine;
    std::array<uint8_t, RAM_SIZE> ram{};
    // VxDOS is also placed in the RAM behind its window. That page is hidden while the VY5040 is
    // on, so machine_ram_load puts it in ram_hidden.
    if (sys.options.vy5040_enabled) {
        const auto& dos = sys.firmware.vxdos;
        std::copy(dos.begin(), dos.end(), ram.begin() + (VXDOS_START - RAM_START));
    }
    machine_ram_load(m, ram);
}

void machine_set_ram_bounds(System& sys) {
    int exp = int(sys.options.ram_expansion);
    if (exp < 0 || exp > 2)
        exp = 0;
    sys.machine.write_floor = RAM_START;
    // Expansion 0 ends the RAM at 0x7FFF, 1 at 0xBFFF and 2 at 0xFFFF; other values count as 0.
    sys.machine.ram_top = exp * 0x4000 + 0x7FFF;
    machine_map_memory(sys);
}

void machine_map_memory(System& sys) {
    Machine& m = sys.machine;
    const bool vy5040 = sys.options.vy5040_enabled != 0;
    // Builds the new map, one bit per page. Without the VY5040 and with ram_top at 0x7FFF, pages 4
    // to 7 are shown, giving 0x00F0. With the VY5040 every RAM page but the window is shown,
    // whatever ram_top says.
    uint16_t shown = 0;
    for (int p = RAM_START / MEMORY_PAGE_SIZE; p < MEMORY_PAGES; ++p) {
        const int addr = p * MEMORY_PAGE_SIZE;
        const bool window = vy5040 && addr >= VXDOS_START && addr <= VXDOS_END;
        if (!window && (vy5040 || addr <= m.ram_top))
            shown = uint16_t(shown | 1 << p);
    }
    for (int p = 0; p < MEMORY_PAGES; ++p) {
        const int addr = p * MEMORY_PAGE_SIZE;
        uint8_t* page = m.memory.data() + addr;
        uint8_t* aside = addr < RAM_START ? nullptr : m.ram_hidden.data() + (addr - RAM_START);
        // Compares the old map with the new one, so RAM is moved only when a page changes sides.
        // Mapping again with the same options leaves the RAM contents alone.
        const bool was = (m.ram_pages >> p) & 1;
        const bool now = (shown >> p) & 1;
        // The ROM area is copied on every call, which is how a new or patched ROM reaches the
        // memory image.
        if (addr < RAM_START)
            std::copy(m.rom + addr, m.rom + addr + MEMORY_PAGE_SIZE, page);
        else if (was && !now)
            std::copy(page, page + MEMORY_PAGE_SIZE, aside);
        else if (!was && now)
            std::copy(aside, aside + MEMORY_PAGE_SIZE, page);
        // Comes after the RAM was saved aside, since it overwrites the page with what the CPU is
        // to read there: VxDOS in the window, zeros elsewhere.
        if (addr >= RAM_START && !now) {
            if (vy5040 && addr == VXDOS_START)
                std::copy(sys.firmware.vxdos.begin(), sys.firmware.vxdos.end(), page);
            else
                std::fill(page, page + MEMORY_PAGE_SIZE, 0);
        }
    }
    static_assert(RAM_START % MEMORY_PAGE_SIZE == 0 && VXDOS_START % MEMORY_PAGE_SIZE == 0 &&
                  (VXDOS_END + 1) % MEMORY_PAGE_SIZE == 0 && VXDOS_SIZE == MEMORY_PAGE_SIZE);
    // Stored last, because the loop above still needs the old map.
    m.ram_pages = shown;
}

namespace {

// Where the RAM of page p (4-15) is kept: in the memory image when the map
// shows it, aside when it hides it.
template <class M> auto* ram_page(M& m, int p) {
    const int addr = p * MEMORY_PAGE_SIZE;
    return ((m.ram_pages >> p) & 1) ? m.memory.data() + addr
                                    : m.ram_hidden.data() + (addr - RAM_START);
}

} // namespace

// The result covers the whole RAM, hidden pages included, and so does not depend on the current
// map.
void machine_ram_save(const Machine& m, std::span<uint8_t, RAM_SIZE> out) {
    for (int p = RAM_START / MEMORY_PAGE_SIZE; p < MEMORY_PAGES; ++p) {
        const uint8_t* from = ram_page(m, p);
        std::copy(from, from + MEMORY_PAGE_SIZE, out.begin() + (p * MEMORY_PAGE_SIZE - RAM_START));
    }
}

void machine_ram_load(Machine& m, std::span<const uint8_t, RAM_SIZE> in) {
    for (int p = RAM_START / MEMORY_PAGE_SIZE; p < MEMORY_PAGES; ++p) {
        const auto from = in.begin() + (p * MEMORY_PAGE_SIZE - RAM_START);
        std::copy(from, from + MEMORY_PAGE_SIZE, ram_page(m, p));
    }
}

void program_reset(System& sys) {
    Scheduler& s = sys.sched;
    s.irq_cycles = s.blink_cycles = s.line_cycles = s.line_number = 0;
    Machine& m = sys.machine;
    m.sound_level = 0;
    keys_release_all(sys);
    // hard_reset_machine also calls this function and must set its own pc of 0 afterwards.
    sys.cpu.pc = PROGRAM_RESET_ADDRESS;
}

void hard_reset_machine(System& sys) {
    cpu_reset(sys.cpu);
    ef9345_reset(sys.video, sys.firmware.charset);
    sys.video.busy = 0;
    sys.sched.irq_period = IRQ_PERIOD;
    sys.sched.blink_period = BLINK_PERIOD;
    set_line_period(sys);
    build_palette(sys.frame);
    load_rom(sys);
    firmware_report_missing(sys);
    clear_ram(sys);
    program_reset(sys);
    sys.cpu.pc = 0x0000;
    if (sys.debug != nullptr)
        debug_counters_reset(*sys.debug, sys);
}

void hard_reset(System& sys) {
    hard_reset_machine(sys);
    sys.host->machine_configured();
}

void custom_rom_set(System& sys, std::span<const uint8_t> bytes) {
    custom_rom_set(sys.machine, bytes);
}

// Out-of-range values go to the nearest limit, so a clock of 100 kHz becomes 400. Line period and
// RAM map follow at once, but a new basic_rom takes effect only when load_rom runs, as in a hard
// reset.
void machine_options_set(System& sys, const MachineOptions& options) {
    MachineOptions& o = sys.options;
    o.basic_rom = BasicRom(std::clamp(int32_t(options.basic_rom), 0, 2));
    o.ram_expansion = RamExpansion(std::clamp(int32_t(options.ram_expansion), 0, 2));
    o.clock_khz = std::clamp(options.clock_khz, 400, 40000);
    o.vy5040_enabled = options.vy5040_enabled != 0 ? 1 : 0;
    set_line_period(sys);
    machine_set_ram_bounds(sys);
}

const MachineOptions& machine_options(const System& sys) {
    return sys.options;
}

std::span<uint8_t> machine_ram(System& sys) {
    Machine& m = sys.machine;
    // Both ends are included: a ram_top of 0x7FFF gives 0x4000 bytes. The span views the memory
    // image directly, so it does not reach RAM kept in ram_hidden.
    return {m.memory.data() + RAM_START, size_t(m.ram_top - (RAM_START - 1))};
}

} // namespace quibel
