/*
 * Drives the machine through its memory bus, ports, resets and tape traps, and compares the
 * outcome with values worked out from the made-up firmware. A new fixture is built for each test
 * with BASIC 1.1 already loaded by load_rom. The tests then follow the order the machine needs:
 * options are set first, load_rom puts a ROM in force, and machine_set_ram_bounds applies the RAM
 * size and the VxDOS window. RAM contents go in and out whole with machine_ram_load and
 * machine_ram_save, so bytes hidden by the map can be examined too.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "frontend/machine_files.h"
#include "machine_fixture.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using test::RecordingHost;

// Holds the frontend's record rather than a bare System, because the custom ROM tests also need
// its settings and file functions. SetUp does not set the RAM bounds; tests that depend on the map
// do so themselves or through a hard reset.
class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sys = test::make_system<FrontendSystem>(host);
        load_rom(sys->core);
    }
    Machine& m() { return sys->core.machine; }
    // The system keeps a pointer to this host. Members are destroyed in reverse order, so the host
    // must stay declared before `sys` to outlive it.
    RecordingHost host;
    std::unique_ptr<FrontendSystem> sys;
};

// Runs the body with the current folder set to `dir`, restoring it after.
class ScopedCwd {
  public:
    // The old folder is saved before the change. If the change throws, the destructor does not
    // run, and there is nothing to undo.
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

// Without the VY5040 option the RAM ends at 0x7FFF, 0xBFFF or 0xFFFF for expansion 0, 1 or 2. With
// it, RAM is shown up to 0xFFFF even at expansion 0, except for the VxDOS window at 0xE000-0xEFFF.
TEST_F(MachineTest, MemoryMapPerRamSizeAndVy5040Option) {
    enum Expect { RAM, ZERO, VXDOS };
    struct Case {
        int expansion, vy5040;
        uint16_t addr;
        Expect expect;
    } cases[] = {
        {0, 0, 0x4000, RAM},   {0, 0, 0x7FFF, RAM},   {0, 0, 0x8000, ZERO}, {0, 0, 0xE000, ZERO},
        {0, 0, 0xFFFF, ZERO},  {1, 0, 0xBFFF, RAM},   {1, 0, 0xC000, ZERO}, {2, 0, 0xC000, RAM},
        {2, 0, 0xE000, RAM},   {2, 0, 0xFFFF, RAM},   {0, 1, 0x8000, RAM},  {0, 1, 0xDFFF, RAM},
        {0, 1, 0xE000, VXDOS}, {0, 1, 0xEFFF, VXDOS}, {0, 1, 0xF000, RAM},  {0, 1, 0xFFFF, RAM},
        {2, 1, 0xE800, VXDOS},
    };
    for (const auto& c : cases) {
        sys->core.options.ram_expansion = RamExpansion(c.expansion);
        sys->core.options.vy5040_enabled = c.vy5040;
        machine_set_ram_bounds(sys->core);
        // RAM is zeroed for each case, so a 0x55 read back must come from the write just below.
        machine_ram_load(m(), std::array<uint8_t, RAM_SIZE>{});
        bus_write(sys->core, c.addr, 0x55);
        // The VxDOS value follows make_system's formula, cut to a byte: 0xE800 gives 0xD0 + 0x800,
        // which is 0xD0, and 0xEFFF gives 0xCF. The write of 0x55 must have left it alone.
        uint8_t want = c.expect == RAM    ? 0x55
                       : c.expect == ZERO ? 0
                                          : uint8_t(0xD0 + (c.addr - 0xE000));
        EXPECT_EQ(bus_read(sys->core, c.addr), want)
            << "expansion " << c.expansion << " vy5040 " << c.vy5040 << " addr " << c.addr;
    }
}

// Copies the whole 48 KB of RAM, whatever the current map shows; index 0 is address RAM_START.
std::array<uint8_t, RAM_SIZE> stored_ram(const Machine& m) {
    std::array<uint8_t, RAM_SIZE> ram{};
    machine_ram_save(m, ram);
    return ram;
}

// The CPU's bus and bus_read / bus_write see memory as the map says, in every
// configuration: each read is the ROM in force, the RAM, VxDOS or 0; the
// writes change the RAM it shows and nothing else.
TEST_F(MachineTest, CpuBusSeesMemoryAsTheMapSays) {
    struct Config {
        int expansion, vy5040, basic_rom;
    } configs[] = {
        {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {2, 1, 0}, {0, 0, 0}, {1, 1, 1},
    };
    std::array<uint8_t, RAM_SIZE> pattern{};
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 1);
    for (const Config& c : configs) {
        SCOPED_TRACE(testing::Message() << "expansion " << c.expansion << " vy5040 " << c.vy5040
                                        << " rom " << c.basic_rom);
        sys->core.options.basic_rom = BasicRom(c.basic_rom);
        sys->core.options.ram_expansion = RamExpansion(c.expansion);
        sys->core.options.vy5040_enabled = c.vy5040;
        load_rom(sys->core);
        machine_set_ram_bounds(sys->core);
        machine_ram_load(m(), pattern);
        // A copy, taken after load_rom has written its tape patches into the image. m().rom points
        // at the image itself, so without a copy the ROM check further down would compare the
        // image with itself.
        const std::array<uint8_t, ROM_SIZE> rom =
            c.basic_rom == 0 ? sys->core.firmware.basic10 : sys->core.firmware.basic11;
        // Tells whether the CPU sees RAM at an address. With the VY5040 option ram_top plays no
        // part: everything from RAM_START up is RAM, apart from the window.
        const auto shows_ram = [&](int a) {
            const bool window = c.vy5040 && a >= VXDOS_START && a <= VXDOS_END;
            return a >= RAM_START && !window && (c.vy5040 || a <= m().ram_top);
        };
        // What a read gives before any write: ROM below RAM_START, then the VxDOS window, then the
        // RAM pattern or 0.
        const auto expected = [&](int a) -> uint8_t {
            if (a < RAM_START)
                return rom[size_t(a)];
            if (c.vy5040 && a >= VXDOS_START && a <= VXDOS_END)
                return sys->core.firmware.vxdos[size_t(a - VXDOS_START)];
            return shows_ram(a) ? pattern[size_t(a - RAM_START)] : 0;
        };
        MachineBus bus{sys->core};
        for (int a = 0; a < 0x10000; ++a) {
            ASSERT_EQ(bus.read(uint16_t(a)), expected(a)) << "read " << a;
            ASSERT_EQ(bus_read(sys->core, uint16_t(a)), expected(a)) << "bus_read " << a;
        }
        // Every address is written, ROM and window included, so that the checks below can also
        // find a write that landed where it should not.
        for (int a = 0; a < 0x10000; ++a)
            bus.write(uint16_t(a), uint8_t(a * 13 + 5));
        const std::array<uint8_t, RAM_SIZE> ram = stored_ram(m());
        // Looks at the storage rather than the map: bytes the map hides must still hold the
        // pattern.
        for (int a = RAM_START; a < 0x10000; ++a)
            ASSERT_EQ(ram[size_t(a - RAM_START)],
                      shows_ram(a) ? uint8_t(a * 13 + 5) : pattern[size_t(a - RAM_START)])
                << "stored " << a;
        for (int a = 0; a < 0x10000; ++a) {
            const uint8_t want = shows_ram(a) ? uint8_t(a * 13 + 5) : expected(a);
            ASSERT_EQ(bus.read(uint16_t(a)), want) << "after writes " << a;
        }
        ASSERT_TRUE(std::equal(rom.begin(), rom.end(), m().rom)) << "the CPU never writes ROM";
        // The pattern is put back so that bus_write starts from the same RAM as the CPU's bus did.
        // It must then leave the same bytes as the first pass, hidden ones included.
        machine_ram_load(m(), pattern);
        for (int a = RAM_START; a < 0x10000; ++a)
            bus_write(sys->core, uint16_t(a), uint8_t(a * 13 + 5));
        ASSERT_TRUE(stored_ram(m()) == ram) << "bus_write takes the same writes";
    }
}

// The RAM the map hides (above a smaller RAM top, under the VxDOS window)
// is kept, stored in snapshots and shown again by a map that shows it.
TEST_F(MachineTest, RamTheMapHidesIsKeptAndShownAgain) {
    // The pattern is loaded once, and only the options change afterwards. No reset takes place
    // between the steps, since a hard reset clears RAM and copies VxDOS into it.
    std::array<uint8_t, RAM_SIZE> pattern{};
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 3 + 2);
    sys->core.options.ram_expansion = RamExpansion::plus_32k;
    machine_set_ram_bounds(sys->core);
    machine_ram_load(m(), pattern);
    struct Step {
        int expansion, vy5040;
        uint16_t addr;
        uint8_t reads;
    } steps[] = {
        {0, 0, 0x8000, 0},
        {0, 0, 0x7FFF, pattern[0x3FFF]},
        {0, 1, 0xE000, 0xD0},
        {0, 1, 0x8000, pattern[0x4000]},
        {2, 0, 0xE000, pattern[0xA000]},
        {1, 0, 0xC000, 0},
        {2, 0, 0xFFFF, pattern[0xBFFF]},
    };
    for (const Step& st : steps) {
        sys->core.options.ram_expansion = RamExpansion(st.expansion);
        sys->core.options.vy5040_enabled = st.vy5040;
        machine_set_ram_bounds(sys->core);
        EXPECT_EQ(bus_read(sys->core, st.addr), st.reads)
            << "expansion " << st.expansion << " vy5040 " << st.vy5040 << " addr " << st.addr;
        // Checked after every step, so a map change that altered even a hidden byte would be
        // caught at the step that caused it.
        EXPECT_TRUE(stored_ram(m()) == pattern)
            << "expansion " << st.expansion << " vy5040 " << st.vy5040;
    }
}

TEST_F(MachineTest, RomIsReadOnlyExceptBelowTheDebuggerFloor) {
    machine_set_ram_bounds(sys->core);
    const uint8_t original = bus_read(sys->core, 0x1000);
    EXPECT_EQ(original, uint8_t(0x1000 ^ 0x11));
    // The complement, 0xEE here, differs from the original in every bit, so a write that got
    // through could not go unnoticed.
    bus_write(sys->core, 0x1000, uint8_t(~original));
    EXPECT_EQ(bus_read(sys->core, 0x1000), original);

    // bus_write refuses addresses below write_floor. Lowering it to 0 opens the ROM, and the value
    // goes into the image that m().rom points to.
    m().write_floor = 0;
    bus_write(sys->core, 0x1000, 0xA5);
    bus_write(sys->core, 0x3B48, 0x00); // trap address: rewritten by the next hard reset
    // The floor goes back to the start of RAM before the reset, which must restore the trap
    // without its help.
    m().write_floor = 0x4000;
    EXPECT_EQ(bus_read(sys->core, 0x1000), 0xA5);

    hard_reset(sys->core);
    EXPECT_EQ(bus_read(sys->core, 0x1000), 0xA5); // the built-in image keeps the change
    EXPECT_EQ(bus_read(sys->core, 0x3B48), 0xED);
}

TEST_F(MachineTest, BuiltInImagesGetTheTapePatches) {
    // Both ROMs take their patches at the same addresses, so one set of expected values serves for
    // both.
    for (int choice : {0, 1}) {
        sys->core.options.basic_rom = BasicRom(choice);
        load_rom(sys->core);
        const uint8_t* rom =
            choice == 0 ? sys->core.firmware.basic10.data() : sys->core.firmware.basic11.data();
        EXPECT_EQ(m().rom, rom);
        EXPECT_EQ(m().trap_read_byte, 0x3B48);
        EXPECT_EQ(m().trap_write_byte, 0x3AA9);
        EXPECT_EQ(m().trap_find_leader, 0x3AF3);
        EXPECT_EQ(m().patch_save_end, 0x1E00);
        EXPECT_EQ(m().patch_save_start, 0x3A81);
        // ED FE is the two-byte instruction that hands control to a tape trap.
        for (int a : {0x3B48, 0x3AA9, 0x3AF3}) {
            EXPECT_EQ(rom[a], 0xED);
            EXPECT_EQ(rom[a + 1], 0xFE);
        }
        // AF and 1F are the Z80's XOR A and RRA; C9 is RET.
        EXPECT_EQ(rom[0x1E00], 0xAF);
        EXPECT_EQ(rom[0x1E01], 0x1F);
        EXPECT_EQ(rom[0x3A81], 0xC9);
        // The RET is a single byte, so the next one must keep its made-up value: 0x92 in BASIC 1.0
        // and 0x93 in BASIC 1.1.
        EXPECT_EQ(rom[0x3A82], uint8_t(0x3A82 ^ (0x10 + choice)));
    }
}

// Up to five words may follow the 16 KB image, high byte first, in the order read, write, leader,
// save end, save start: 0x12 0x34 means 0x1234. A missing or incomplete word gives 0, which means
// no such trap or patch.
TEST_F(MachineTest, CustomRomAndItsTrapWords) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail; // bytes after the 16 KB image
        int read, write, leader, save_end, save_start;
    } cases[] = {
        {"no words", {}, 0, 0, 0, 0, 0},
        {"half a word", {0x12}, 0, 0, 0, 0, 0},
        {"one word", {0x12, 0x34}, 0x1234, 0, 0, 0, 0},
        {"five words",
         {0x01, 0x00, 0x01, 0x10, 0x01, 0x20, 0x01, 0x30, 0x01, 0x40},
         0x100,
         0x110,
         0x120,
         0x130,
         0x140},
        // Words whose bytes would leave the image are dropped.
        {"outside",
         {0x3F, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF},
         0,
         0,
         0,
         0,
         0x3FFF},
    };
    sys->core.options.basic_rom = BasicRom::user;
    for (const auto& c : cases) {
        // The filler 0x77 occurs in none of the patches, so a patched byte stands out.
        std::vector<uint8_t> image(16384 + c.tail.size(), 0x77);
        for (size_t i = 0; i < c.tail.size(); ++i)
            image[16384 + i] = c.tail[i];
        custom_rom_set(m(), image);
        load_rom(sys->core);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m().rom, m().custom_rom.data());
        EXPECT_EQ(m().trap_read_byte, c.read);
        EXPECT_EQ(m().trap_write_byte, c.write);
        EXPECT_EQ(m().trap_find_leader, c.leader);
        EXPECT_EQ(m().patch_save_end, c.save_end);
        EXPECT_EQ(m().patch_save_start, c.save_start);
        // Address 0 stands for absent, so there are no patched bytes to look for.
        if (c.read) {
            EXPECT_EQ(m().custom_rom[c.read], 0xED);
            EXPECT_EQ(m().custom_rom[c.read + 1], 0xFE);
        }
        if (c.save_start) {
            EXPECT_EQ(m().custom_rom[c.save_start], 0xC9);
        }
        if (c.save_end) {
            EXPECT_EQ(m().custom_rom[c.save_end + 1], 0x1F);
        }
        // No case names this address. In the last one it also shows that a dropped word at 0x3FFF
        // left its neighbour alone.
        EXPECT_EQ(m().custom_rom[0x3FFE], 0x77);
    }
}

TEST_F(MachineTest, ShortOrMissingCustomRomKeepsThePreviousContent) {
    test::TempDir dir;
    // custom_rom_read finds the file by a relative name here, so the current folder must be the
    // temporary one. `cwd` is declared after `dir` and so leaves the folder before `dir` is
    // destroyed.
    ScopedCwd cwd(dir.path());
    sys->core.options.basic_rom = BasicRom::user;
    m().custom_rom.fill(0x66);
    std::vector<uint8_t> words(16384 + 2, 0x66);
    // Makes the trap word 0x1266, a valid address in the image, so the 0 expected below cannot
    // come from a range check.
    words[16384] = 0x12;
    custom_rom_set(m(), words);
    EXPECT_EQ(custom_rom_read(*sys).error, FileError::missing); // no file
    load_rom(sys->core);
    EXPECT_EQ(m().custom_rom[0], 0x66);
    EXPECT_EQ(m().trap_read_byte, 0) << "the words went with the image that had them";

    // A file shorter than the image replaces only as many bytes as it has; from index 3 on the
    // earlier 0x66 stays.
    std::ofstream(dir / "quibel.rom", std::ios::binary).write("\x01\x02\x03", 3);
    EXPECT_TRUE(custom_rom_read(*sys));
    load_rom(sys->core);
    EXPECT_EQ(m().custom_rom[0], 0x01);
    EXPECT_EQ(m().custom_rom[2], 0x03);
    EXPECT_EQ(m().custom_rom[3], 0x66);
}

TEST_F(MachineTest, CustomRomIsReadFromTheFileItIsGiven) {
    test::TempDir dir;
    sys->core.options.basic_rom = BasicRom::user;
    std::ofstream(dir / "other.rom", std::ios::binary)
        .write(std::string(16384, '\x55').data(), 16384);
    sys->settings.custom_rom_file = (dir / "other.rom").string();
    // Reads the file and puts it in force in one call, so no load_rom is needed after it.
    hard_reset_with_files(*sys); // not from the current folder
    EXPECT_EQ(m().custom_rom[0], 0x55);
    EXPECT_EQ(m().rom, m().custom_rom.data());
}

// Only the low byte of the port number selects the port, so 0x12AF, 0x00AF and 0xFFAF are the same
// one. On it, bit 0 or bit 3 raises the sound level: 0x08 and 0x01 give 1, while 0xF6, which has
// every bit but those two, gives 0.
TEST_F(MachineTest, OutputPorts) {
    struct Case {
        uint16_t port;
        uint8_t value;
        int sound;
    } cases[] = {
        {0x12AF, 0x08, 1}, {0x00AF, 0x02, 0}, {0x00AF, 0x01, 1},
        {0xFFAF, 0xF6, 0}, {0x0011, 0x41, 0}, // printer: level unchanged (0 from the case before)
    };
    for (const auto& c : cases) {
        io_out(sys->core, c.port, c.value);
        EXPECT_EQ(m().sound_level, c.sound) << std::hex << c.port;
        // The latch keeps the value as written, whether or not the port has an effect of its own.
        EXPECT_EQ(m().port_latch[c.port & 0xFF], c.value);
    }
}

TEST_F(MachineTest, InputPorts) {
    // Sets the input latches to 0xFF, which is why port 0x81, not written below, reads 0xFF.
    program_reset(sys->core);
    io_out(sys->core, 0x07, 0x3E);
    io_out(sys->core, 0x08, 0x1D);
    io_out(sys->core, 0x80, 0x00);
    io_out(sys->core, 0x87, 0x7F);
    io_out(sys->core, 0xAF, 0x09);
    io_out(sys->core, 0x10, 0x55);
    struct Case {
        uint16_t port;
        uint8_t value;
    } cases[] = {
        {0x0000, 0x1D}, {0x0001, 0x3E}, {0x0007, 0x3E}, {0x0008, 0x1D},
        {0x1280, 0x00}, {0x0081, 0xFF}, {0x0087, 0x7F}, {0x00AF, 0x00},
        {0x0010, 0x00}, {0x0011, 0x00}, {0x0088, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(io_in(sys->core, c.port), c.value) << std::hex << c.port;
}

// Port 0x8F takes an address and port 0xCF moves the data for it. Addresses 0x20 and up reach the
// chip's registers, so 0x21 is register 1. With 0x11 selected, the data goes no further than the
// port latch.
TEST_F(MachineTest, EfPortsGoThroughTheAddressLatch) {
    io_out(sys->core, 0x8F, 0x11); // not an EF9345 register address
    io_out(sys->core, 0xCF, 0x42);
    EXPECT_EQ(sys->core.video.r[1], 0);
    EXPECT_EQ(m().port_latch[0xCF], 0x42);
    EXPECT_EQ(io_in(sys->core, 0xCF), 0x80);

    io_out(sys->core, 0x8F, 0x21);
    io_out(sys->core, 0xCF, 0x42);
    EXPECT_EQ(sys->core.video.r[1], 0x42);
    EXPECT_EQ(io_in(sys->core, 0xCF), 0x42);
    // Address 0x28 is register 0 again, but writing through it also starts the command.
    io_out(sys->core, 0x8F, 0x28);
    io_out(sys->core, 0xCF, 0x00); // command 0x00: busy
    // Reading register 0 gives the status, whose top bit is the busy flag. The address is changed
    // first so that the read goes through the plain register.
    io_out(sys->core, 0x8F, 0x20);
    EXPECT_EQ(io_in(sys->core, 0x10CF) & 0x80, 0x80);
}

// Every value set here differs from what a reset would leave, so kept and cleared state can be
// told apart. The registers A and SP, the cycle carry and RAM stay; PC, the other counters and the
// sound level are set anew.
TEST_F(MachineTest, ProgramResetTouchesOnlyItsState) {
    sys->core.cpu.pc = 0x1234;
    sys->core.cpu.a = 0x56;
    sys->core.cpu.sp = 0x7000;
    sys->core.sched.irq_cycles = 100;
    sys->core.sched.line_cycles = 200;
    sys->core.sched.line_number = 7;
    sys->core.sched.blink_cycles = 300;
    sys->core.sched.cycle_carry = 3;
    m().sound_level = 1;
    // Zeroed so that the 0xFF expected in the input latches must come from the reset.
    m().port_latch.fill(0);
    m().memory[RAM_START] = 0x99;
    program_reset(sys->core);
    EXPECT_EQ(sys->core.cpu.pc, 0x0033);
    EXPECT_EQ(sys->core.cpu.a, 0x56);
    EXPECT_EQ(sys->core.cpu.sp, 0x7000);
    EXPECT_EQ(sys->core.sched.irq_cycles, 0);
    EXPECT_EQ(sys->core.sched.line_cycles, 0);
    EXPECT_EQ(sys->core.sched.line_number, 0);
    EXPECT_EQ(sys->core.sched.blink_cycles, 0);
    EXPECT_EQ(sys->core.sched.cycle_carry, 3);
    EXPECT_EQ(m().sound_level, 0);
    for (int p = 0; p < 256; ++p) {
        bool input = p == 0x07 || p == 0x08 || (p >= 0x80 && p <= 0x87);
        ASSERT_EQ(m().port_latch[p], input ? 0xFF : 0x00) << p;
    }
    EXPECT_EQ(m().memory[RAM_START], 0x99);
}

// Unlike program_reset, this also clears the registers, RAM and video memory, and works out the
// timing from the clock option again.
TEST_F(MachineTest, HardResetStartsTheMachineAfresh) {
    sys->core.options.clock_khz = 8000;
    sys->core.options.vy5040_enabled = 1;
    sys->core.cpu.a = 0x56;
    sys->core.cpu.sp = 0x1234;
    std::array<uint8_t, RAM_SIZE> ram;
    ram.fill(0x99);
    machine_ram_load(m(), ram);
    sys->core.video.vram[5] = 1;
    sys->core.video.busy = 500;
    // A wrong period on purpose, so the value checked below must have been calculated by the
    // reset.
    sys->core.sched.irq_period = 1;

    hard_reset(sys->core);
    EXPECT_EQ(sys->core.cpu.pc, 0x0000);
    EXPECT_EQ(sys->core.cpu.a, 0);
    EXPECT_EQ(sys->core.cpu.sp, 0xF000);
    ram = stored_ram(m());
    EXPECT_EQ(ram[0], 0);
    // Index 0xA000 in RAM is address 0xE000. This is the stored byte beneath the window, so it
    // shows the copy itself and not just the mapping.
    EXPECT_EQ(ram[0xE000 - 0x4000], 0xD0); // VxDOS copied into RAM
    EXPECT_EQ(bus_read(sys->core, 0xE001), 0xD1);
    EXPECT_EQ(sys->core.video.vram[5], 0);
    EXPECT_EQ(sys->core.video.busy, 0);
    // At 8000 kHz, 80000 cycles last 10 ms and 2000000 last 250 ms. The line period is rounded
    // down by integer division: 160000 / 31 gives 5161.
    EXPECT_EQ(sys->core.sched.irq_period, 80000);
    EXPECT_EQ(sys->core.sched.blink_period, 2000000);
    EXPECT_EQ(sys->core.sched.line_period, 8000 * 20 / 31);
    EXPECT_EQ(m().port_latch[0x80], 0xFF);
    EXPECT_EQ(host.configurations, 1); // the host learns of the new configuration
}

TEST_F(MachineTest, PatchedLeaderSearchFallsIntoTheTapeTrap) {
    machine_set_ram_bounds(sys->core);
    // A NOP at the resume address makes the second step predictable: the program counter moves on
    // by exactly one.
    sys->core.firmware.basic11[TAPE_RESUME_LEADER] = 0x00; // NOP
    // The image was changed directly, after load_rom, so the memory map is made again before the
    // CPU runs.
    machine_map_memory(sys->core);
    sys->core.cpu.pc = 0x3AF3; // ED FE written by load_rom
    // The trap is an instruction of its own (8 T-states, as the chip runs
    // ED FE); the instruction it resumes at runs in the next call.
    scheduler_run(sys->core, 1);
    EXPECT_EQ(sys->core.cpu.pc, TAPE_RESUME_LEADER);
    scheduler_run(sys->core, 1);
    EXPECT_EQ(sys->core.cpu.pc, TAPE_RESUME_LEADER + 1);
}

TEST_F(MachineTest, TrapDispatchSkipsAbsentTrapsAndUnknownAddresses) {
    // Custom image of NOPs with ED FE at 0x0000 and at 0x0100, trap words:
    // read none, write none, leader 0x0100.
    std::vector<uint8_t> image(16384, 0x00);
    // Only the pair at address 0 is placed by hand. The one at 0x0100 is written by load_rom,
    // because the third trap word names that address.
    image[0x0000] = 0xED, image[0x0001] = 0xFE;
    const uint8_t words[] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    image.insert(image.end(), std::begin(words), std::end(words));
    custom_rom_set(m(), image);
    sys->core.options.basic_rom = BasicRom::user;
    load_rom(sys->core);
    machine_set_ram_bounds(sys->core);
    ASSERT_EQ(m().trap_find_leader, 0x100);

    // An absent trap is stored as address 0, so an ED FE sitting at 0 could be taken for one. It
    // must run as an instruction without effect and leave the program counter just behind it.
    sys->core.cpu.pc = 0x0000; // 0 + 2 is the absent traps' address: no handler
    scheduler_run(sys->core, 1);
    EXPECT_EQ(sys->core.cpu.pc, 0x0002); // ED FE did nothing

    // The same two bytes at a registered address do reach the handler, which moves the program
    // counter to the resume point instead of 0x0102.
    sys->core.cpu.pc = 0x0100;
    scheduler_run(sys->core, 1);
    EXPECT_EQ(sys->core.cpu.pc, TAPE_RESUME_LEADER);
}

} // namespace
} // namespace quibel
