#include "core/machine_snapshot.h"

#include <algorithm>
#include <span>

#include "machine/system.h"

namespace quibel {

static_assert(SNAPSHOT_RAM_SIZE == RAM_SIZE && SNAPSHOT_VRAM_SIZE == VRAM_SIZE);
static_assert(SNAPSHOT_CPU_SIZE == int(CPU_REG_BLOCK_SIZE));
static_assert(SNAPSHOT_EF9345_SIZE == EF9345_REG_BLOCK_SIZE);

namespace {

constexpr uint8_t EF9345_STATUS_ADDRESS = 0x20; // register 0 without "execute"

} // namespace

void machine_snapshot_get(const System& sys, MachineSnapshot& out) {
    out.basic_rom = sys.options.basic_rom;
    out.clock_khz = sys.options.clock_khz;
    out.ram_top = sys.machine.ram_top;
    machine_ram_save(sys.machine, out.ram);
    const Ef9345& v = sys.video;
    out.vram = v.vram;
    cpu_store_block(sys.cpu, out.cpu.data());
    std::copy(v.r.begin(), v.r.end(), out.ef9345.begin());
    out.ef9345[8] = v.tgs;
    out.ef9345[9] = v.mat;
    out.ef9345[10] = v.pat;
    out.ef9345[11] = v.dor;
    out.ef9345[12] = v.ror;
    out.ef9345_status = v.status;
    out.palette = sys.frame.palette;
}

void machine_snapshot_configure(System& sys, const MachineSnapshot& snapshot) {
    sys.options.basic_rom = snapshot.basic_rom;
    sys.options.clock_khz = snapshot.clock_khz;
    const int32_t expansion = (snapshot.ram_top - 0x7FFF) / 0x4000;
    sys.options.ram_expansion =
        expansion >= 0 && expansion <= 2 ? RamExpansion(expansion) : RamExpansion::none;
    machine_set_ram_bounds(sys);
    set_line_period(sys);
}

void machine_snapshot_put(System& sys, const MachineSnapshot& snapshot) {
    machine_ram_load(sys.machine, snapshot.ram);
    Ef9345& v = sys.video;
    v.vram = snapshot.vram;
    cpu_load_block(sys.cpu, snapshot.cpu.data());
    std::copy(snapshot.ef9345.begin(), snapshot.ef9345.begin() + 8, v.r.begin());
    v.tgs = snapshot.ef9345[8];
    v.mat = snapshot.ef9345[9];
    v.pat = snapshot.ef9345[10];
    v.dor = snapshot.ef9345[11];
    v.ror = snapshot.ef9345[12];
    v.status = snapshot.ef9345_status;
    sys.frame.palette = snapshot.palette;
    frame_invalidate(sys.frame);
    // The address latch decides what the next access to port 0xCF reaches.
    // Left as the restoring machine had it, a value with the execute bit
    // would make the ROM's status poll run a command at every read and
    // never see the processor free.
    sys.machine.port_latch[PORT_EF9345_ADDRESS] = EF9345_STATUS_ADDRESS;
    ef9345_update(v);
}

} // namespace quibel
