// Writes the seed corpora of the fuzz targets: small, well-formed (and a
// few deliberately broken) inputs in each target's own input layout, made
// from the core's own writers where it has them.
//
//   quibel-make-fuzz-seeds OUTPUT_FOLDER   (fuzz/seeds)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frontend/basic_listing.h"
#include "frontend/frontend_system.h"
#include "frontend/key_map_file.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_records.h"
#include "frontend/tape_signal.h"
#include "frontend/tape_wav.h"
#include "machine/system.h"

using namespace quibel;
using Bytes = std::vector<uint8_t>;

namespace {

std::filesystem::path out_root;
int written = 0;

void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::path dir = out_root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++written;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes repeat(uint8_t value, size_t n) {
    return Bytes(n, value);
}

std::unique_ptr<FrontendSystem> machine() {
    auto sys = std::make_unique<FrontendSystem>();
    settings_defaults(*sys);
    set_line_period(sys->core);
    machine_set_ram_bounds(sys->core);
    return sys;
}

void set_path(std::string& path, std::string_view s) {
    path = std::string(s);
}

// ---- settings_load: the file itself.
void settings_seeds() {
    auto sys = machine();
    seed("settings_load", "defaults", settings_serialize(*sys));
    Settings& s = sys->settings;
    s.language = Language::english;
    sys->core.options.basic_rom = BasicRom::user;
    sys->core.options.ram_expansion = RamExpansion::plus_32k;
    sys->core.options.clock_khz = 40000;
    sys->core.options.vy5040_enabled = 1;
    s.zoom_width_pct = 999;
    s.zoom_height_pct = 1;
    s.sound_volume = 8;
    sys->core.debugger_values.breakpoint = 0x3B48;
    sys->core.debugger_values.fill_byte = 0x00;
    sys->core.tape.write_protected = false;
    sys->core.tape.actual_speed = true;
    set_path(sys->media.tape_path, "/home/user/k7/jeux.k7");
    set_path(sys->media.sd_path, "disque.sd");
    set_path(s.text_file_path, "C:\\VG5000\\listing.txt");
    Bytes full = settings_serialize(*sys);
    seed("settings_load", "every-field", full);
    Bytes bad = full;
    bad[1] = 7;    // language
    bad[4] = 0xFF; // clock
    bad[11] = 9;   // volume
    seed("settings_load", "out-of-range", bad);
    bad = full;
    bad[0] = 4;
    seed("settings_load", "old-version", bad);
    seed("settings_load", "short-header", Bytes(full.begin(), full.begin() + 20));
    // A first path with no terminator before the limit, then more.
    Bytes header(full.begin(), full.begin() + SETTINGS_HEADER_SIZE);
    seed("settings_load", "long-path",
         cat({header, repeat('a', 300), {0}, text("b.sd"), {0}, text("c.txt")}));
    seed("settings_load", "unterminated-end", cat({header, text("tape.k7")}));
}

// ---- key_map_load: the 300-byte file.
Bytes key_file(const std::array<PcKey, KEY_COUNT>& map) {
    Bytes b;
    for (PcKey k : map)
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(k) >> (8 * i)));
    return b;
}

void key_map_seeds() {
    seed("key_map_load", "default", key_file(default_key_map));
    auto map = default_key_map;
    map[0] = 0x11D;  // right CTRL
    map[11] = 0x001; // DELTA on Escape
    map[22] = 0x01E;
    map[35] = 0x010; // A and Q swapped
    map[63] = 0x148;
    map[68] = 0x7FFFFFFF;
    map[74] = -1;
    seed("key_map_load", "custom", key_file(map));
    Bytes partial = key_file(map);
    partial.resize(42); // ten entries and a fragment
    seed("key_map_load", "partial", partial);
    seed("key_map_load", "too-long", cat({key_file(map), text("trailing")}));
    seed("key_map_load", "empty", {});
}

// ---- snapshot_read: byte 0 even, then the 28 configuration bytes, the 785
// bytes from the CPU registers on, then the tape image.
Bytes snapshot_seed(const Bytes& image, const Bytes& tape) {
    Bytes b{0};
    b.insert(b.end(), image.begin(), image.begin() + SNAP_RAM);
    b.insert(b.end(), image.begin() + SNAP_CPU, image.begin() + SNAPSHOT_FIXED_SIZE);
    b.insert(b.end(), tape.begin(), tape.end());
    return b;
}

Bytes k7_recording(std::string_view name, uint8_t type, const Bytes& body);

void snapshot_seeds() {
    auto sys = machine();
    hard_reset(sys->core);
    seed("snapshot_read", "fresh", snapshot_seed(snapshot_serialize(*sys), {}));

    // A running program's state with a tape part-way through.
    Settings& s = sys->settings;
    s.language = Language::english;
    sys->core.options.clock_khz = 8000;
    sys->core.options.ram_expansion = RamExpansion::plus_32k;
    sys->core.machine.ram_top = 0xFFFF;
    CpuRegs& r = sys->core.cpu;
    r.pc = 0x3B48;
    r.sp = 0x7FF0;
    r.a = 0x55;
    r.state = IFF1 | IFF2 | IM1;
    Ef9345& v = sys->core.video;
    v.tgs = 0x10;
    v.pat = 0x67;
    v.mat = 0x08;
    v.ror = 0x08;
    v.r = {0x01, 'A', 0x07, 0x00, 0x00, 0x00, 0x08, 0x05};
    Bytes tape = k7_recording("PROG", 0x20, text("10 PRINT\"HELLO\"\r"));
    TapeDeck& t = sys->core.tape;
    t.data = tape;
    t.data.resize(tape.size() + 64);
    t.length = int32_t(tape.size());
    t.capacity = int32_t(t.data.size());
    t.position = 20;
    t.loaded = true;
    t.write_protected = false;
    set_path(sys->media.tape_path, "jeux.k7");
    set_path(s.text_file_path, "listing.txt");
    Bytes image = snapshot_serialize(*sys);
    seed("snapshot_read", "running-with-tape", snapshot_seed(image, tape));
    // Tape length past the end of the file, and the position at its limit.
    Bytes bad = snapshot_seed(image, Bytes(tape.begin(), tape.begin() + 10));
    seed("snapshot_read", "tape-cut-short", bad);
    Bytes at_end = image;
    const uint32_t end = uint32_t(tape.size() + 1);
    for (int i = 0; i < 4; ++i)
        at_end[size_t(SNAP_TAPE_POSITION + i)] = uint8_t(end >> (8 * i));
    seed("snapshot_read", "tape-read-past-end", snapshot_seed(at_end, tape));
    // The tape it names is the one mounted (under that name, or another).
    Bytes same = snapshot_seed(image, tape);
    same[0] = 2;
    seed("snapshot_read", "same-tape", same);
    same[0] = 6;
    seed("snapshot_read", "same-tape-other-name", same);
    // Raw files: empty and truncated.
    seed("snapshot_read", "raw-empty", {1});
    seed("snapshot_read", "raw-short", cat({{1}, Bytes(image.begin(), image.begin() + 200)}));
}

// ---- load_rom: byte 0 even, then what follows the 16 KB of ROM.
Bytes be_words(std::initializer_list<int> words) {
    Bytes b;
    for (int w : words) {
        b.push_back(uint8_t(w >> 8));
        b.push_back(uint8_t(w));
    }
    return b;
}

void load_rom_seeds() {
    seed("load_rom", "builtin-traps",
         cat({{0},
              be_words({BUILTIN_TRAP_READ_BYTE, BUILTIN_TRAP_WRITE_BYTE, BUILTIN_TRAP_FIND_LEADER,
                        BUILTIN_PATCH_SAVE_END, BUILTIN_PATCH_SAVE_START})}));
    seed("load_rom", "traps-at-the-edges",
         cat({{0}, be_words({0x3FFE, 0x3FFF, 0xFFFF, 0x3FFF, 0x3FFF})}));
    seed("load_rom", "two-traps", cat({{0}, be_words({0x1000, 0x2000}), {0x30}}));
    seed("load_rom", "no-traps", {0});
    seed("load_rom", "raw-short", cat({{1}, repeat(0xC3, 100)}));
}

// ---- tape_load: options, write count, seek, then the image.
Bytes k7_recording(std::string_view name, uint8_t type, const Bytes& body) {
    // Leader, type, name (NUL padded), then header fields up to the two
    // markers the recording list looks for.
    Bytes b = repeat(0xD3, 10);
    b.push_back(type);
    Bytes n(name.begin(), name.end());
    n.resize(6, 0);
    b.insert(b.end(), n.begin(), n.end()); // offsets 11-16
    while (b.size() < 32)
        b.push_back(0x00); // offset 17 must be 0
    b.push_back(0xD6);     // 32
    while (b.size() < 41)
        b.push_back(uint8_t(b.size()));
    b.push_back(0xD6); // 41
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void tape_seeds() {
    Bytes two = cat({repeat(0x00, 100), k7_recording("HELLO", 0x20, text("10 PRINT 1\r")),
                     repeat(0xFF, 600), k7_recording("DATA", 0x01, repeat(0x42, 64))});
    seed("tape_load", "two-recordings-read", cat({{0x04, 0, 0}, two}));
    seed("tape_load", "record-over-middle", cat({{0x05, 40, 10}, two}));
    seed("tape_load", "record-past-end", cat({{0x07, 200, 0x80}, two}));
    seed("tape_load", "write-protected", cat({{0x00, 10, 3}, two}));
    seed("tape_load", "write-back", cat({{0x0D, 16, 20}, k7_recording("X", 0x20, {})}));
    seed("tape_load", "empty-tape", {0x05, 8, 0});
    seed("tape_load", "header-cut", cat({{0x04, 0, 0}, repeat(0xD3, 10), {0x20}, text("AB")}));
    // Recording far past the room a loaded tape has: the buffer grows.
    seed("tape_load", "grow", cat({{0x15, 100, 0}, two}));
    // As the ROM records: header, ten 0xD6, the data.
    auto recording = [](std::string_view name, const Bytes& body) {
        Bytes b = repeat(0xD3, 10);
        b.push_back(0x20);
        Bytes n(name.begin(), name.end());
        n.resize(6, 0);
        b.insert(b.end(), n.begin(), n.end());
        b.resize(32, 0);
        return cat({b, repeat(0xD6, 10), body});
    };
    // A save right after the first recording was read (its trailer next).
    const Bytes first = cat({recording("ONE", text("10 PRINT 1\r")), repeat(0x00, 10),
                             recording("TWO", text("10 PRINT 2\r"))});
    seed("tape_load", "save-after-load", cat({{0x25, 40, 53}, first}));
    // A tape of earlier versions: the second header right after the first
    // recording's data, which a skip reads through.
    const Bytes old =
        cat({recording("ONE", text("10 PRINT 1\r")), recording("TWO", text("10 PRINT 2\r"))});
    seed("tape_load", "no-trailer", cat({{0x44, 0, 0}, old}));
}

// ---- sd_port: byte mode (bit 7 clear), card of (byte 0 & 15) sectors.
Bytes sd_command(uint8_t cmd, uint32_t arg, uint8_t crc, size_t idle) {
    Bytes b{uint8_t(0x40 | cmd), uint8_t(arg >> 24), uint8_t(arg >> 16),
            uint8_t(arg >> 8),   uint8_t(arg),       crc};
    b.insert(b.end(), idle, 0xFF);
    return b;
}

Bytes sd_idle_clocks(int groups_of_four) {
    return {0xA5, uint8_t(groups_of_four)};
}

void sd_seeds() {
    const Bytes init =
        cat({repeat(0xFF, 10), sd_command(0, 0, 0x95, 3), sd_command(8, 0x1AA, 0x87, 7),
             sd_command(55, 0, 0x65, 3), sd_command(41, 0x40000000, 0x77, 3),
             sd_command(58, 0, 0xFD, 7), sd_command(9, 0, 0xFF, 23), sd_command(10, 0, 0xFF, 23)});
    seed("sd_port", "init", cat({{0x08}, init}));
    seed("sd_port", "read-prefix-and-file",
         cat({{0x08},
              init,
              sd_command(17, 0, 0xFF, 0),
              sd_idle_clocks(130),
              sd_command(17, SD_PREFIX, 0xFF, 0),
              sd_idle_clocks(130)}));
    Bytes block = repeat(0x5A, 512);
    seed("sd_port", "write-file-block",
         cat({{0x08},
              init,
              sd_command(24, SD_PREFIX, 0xFF, 2),
              {0xFE},
              block,
              {0x12, 0x34},
              repeat(0xFF, 8),
              sd_command(17, SD_PREFIX, 0xFF, 0),
              sd_idle_clocks(130)}));
    seed("sd_port", "write-past-card",
         cat({{0x01},
              init,
              sd_command(24, SD_PREFIX + 256, 0xFF, 2),
              {0xFE},
              block,
              {0x00, 0x00},
              repeat(0xFF, 8)}));
    seed("sd_port", "multi-read-stop",
         cat({{0x04},
              init,
              sd_command(18, 0, 0xFF, 0),
              sd_idle_clocks(200),
              sd_command(12, 0, 0xFF, 4)}));
    seed("sd_port", "no-card", cat({{0x10}, init, sd_command(17, 0, 0xFF, 40)}));
    Bytes raw{0x88};
    for (int i = 0; i < 64; ++i)
        raw.push_back(uint8_t((i & 1 ? SD_BIT_CLOCK : 0) | (i & 4 ? SD_BIT_MOSI : 0)));
    seed("sd_port", "raw-toggles", raw);
}

// ---- sim_text: the text typed (byte 0 bit 1: one key per tick).
void sim_seeds() {
    seed("sim_text", "listing", text("10 PRINT \"BONJOUR\"\r20 GOTO 10\rRUN\r"));
    seed("sim_text", "listing-keystrokes",
         text("\x02"
              "10 A=1\r"));
    seed("sim_text", "utf8-accents",
         text("PRINT \"\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA7"
              "a \xC2\xA3 \xC2\xBD \xE2\x82\xAC\"\r"));
    seed("sim_text", "utf8-bom", text("\xEF\xBB\xBFLIST\r"));
    seed("sim_text", "cp1252",
         text("PRINT \"\xE9\xE8\xEA\xEB\xE0\xE2\xEE\xEF\xF4\xF6\xF9\xFB\xE7\xA3\xBD\x80\x9F\"\r"));
    seed("sim_text", "controls",
         cat({text("A\tB\n\x1B"
                   "C"),
              {0x00, 0x7F, 0x80, 0x0D},
              text("D\r")}));
    seed("sim_text", "bad-utf8", text("\xC3(\xE2\x82\r\xF0\x9F\x98\x80\xED\xA0\x80\r"));
    seed("sim_text", "stuck-rom",
         text("\xFF\xFF"
              "10 PRINT\r"));
}

// ---- ef9345: seed of the video memory, then (register, value) pairs; a
// register with bit 3 executes the command written there.
struct Ef {
    Bytes b;
    explicit Ef(uint32_t seed)
        : b{uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)} {}
    Ef& reg(int r, uint8_t v) {
        b.push_back(uint8_t(r & 7));
        b.push_back(v);
        return *this;
    }
    Ef& cmd(uint8_t c) {
        b.push_back(0x08);
        b.push_back(c);
        return *this;
    }
    Ef& ind(uint8_t c, uint8_t v) { return reg(1, v).cmd(c); }
    Ef& read(int r) {
        b.push_back(uint8_t(0x10 | 0x08 | (r & 7)));
        b.push_back(0);
        return *this;
    }
    Ef& line(int n) {
        b.push_back(0x20);
        b.push_back(uint8_t(n));
        return *this;
    }
};

void ef9345_seeds() {
    // 40 columns, three bytes per character.
    Ef lng(1);
    lng.ind(0x81, 0x10).ind(0x82, 0x08).ind(0x83, 0x67).ind(0x84, 0x13).ind(0x87, 0x08);
    lng.reg(6, 0x08).reg(7, 0x00);
    for (char c : std::string_view("HELLO VG5000")) {
        lng.reg(1, uint8_t(c)).reg(2, 0x07).reg(3, 0x00).cmd(0x01);
    }
    lng.reg(1, 0x20).reg(2, 0x70).reg(3, 0x01).reg(6, 0x0A).cmd(0x01).cmd(0x01);
    lng.read(0).line(0).line(1).line(24).line(25);
    seed("ef9345", "long-text", lng.b);

    // 40 columns, two bytes per character, serial attributes.
    Ef sht(2);
    sht.ind(0x81, 0x00).ind(0x82, 0x4C).ind(0x83, 0xE7).ind(0x84, 0x24).ind(0x87, 0x28);
    sht.reg(6, 0x09).reg(7, 0x27);
    for (int i = 0; i < 20; ++i)
        sht.reg(1, uint8_t(0x41 + i)).reg(3, uint8_t(i * 13)).cmd(0x03);
    sht.reg(1, 0x80).cmd(0x07); // fill
    seed("ef9345", "short-fill", sht.b);

    // 80 columns.
    Ef wide(3);
    wide.ind(0x81, 0xC0).ind(0x82, 0x8F).ind(0x83, 0x07).ind(0x87, 0x00);
    wide.reg(6, 0x08).reg(7, 0x00);
    for (int i = 0; i < 30; ++i)
        wide.reg(1, uint8_t(0x30 + i)).reg(3, uint8_t(i)).cmd(0x51);
    wide.cmd(0x59).read(1).read(3);
    seed("ef9345", "eighty-columns", wide.b);

    // Moves between the pointers, character generator reads, row steps,
    // double sizes and the pointers at the end of a row.
    Ef mv(4);
    mv.ind(0x81, 0x10).ind(0x83, 0x67);
    mv.reg(4, 0x08).reg(5, 0x00).reg(6, 0x0C).reg(7, 0x27);
    for (uint8_t c : {0xD5, 0xD6, 0xD9, 0xDA, 0xE5, 0xF6, 0xF9, 0x88, 0xB0, 0x35, 0x3D, 0x31, 0x39})
        mv.cmd(c);
    mv.reg(6, 0x28).reg(7, 0xE7).cmd(0x88).read(1);
    mv.reg(2, 0x37).reg(3, 0x50).reg(1, 0x7F).reg(7, 0x10).cmd(0x01).cmd(0x01).cmd(0x05);
    mv.ind(0x89, 0).ind(0x8F, 0).line(12);
    seed("ef9345", "moves-and-sizes", mv.b);
    seed("ef9345", "random-memory", Ef(0xDEADBEEF).ind(0x83, 0x0F).ind(0x84, 0x77).b);

    // Variable codes: a row written through KRV (long and short codes, the
    // attribute file past its block), expanded, read through KRE and
    // compressed again; 80-column short codes; the sync mask.
    Ef var(5);
    var.ind(0x81, 0x00).ind(0x83, 0x07).reg(4, 0x28).reg(5, 0x80 | 30).reg(6, 0x08).reg(7, 0x00);
    for (int i = 0; i < 40; ++i)
        var.reg(1, uint8_t((i % 3 ? 0x00 : 0x80) | (0x41 + i)))
            .reg(2, uint8_t(i * 8))
            .reg(3, 0x70)
            .cmd(0x21);
    var.reg(5, 0x80).reg(7, 0x00).cmd(0x60).reg(7, 0x05).cmd(0x19).cmd(0x11).read(0);
    var.reg(5, 0x80).reg(7, 0x00).cmd(0x70).read(0).cmd(0x29).read(2);
    var.reg(7, 0x27).cmd(0x41).cmd(0x41).cmd(0x49).cmd(0x99).line(3).read(0).cmd(0x95).cmd(0x91);
    seed("ef9345", "variable-codes", var.b);
}

// ---- cpu_machine: configuration, run length, then the memory image.
Bytes cpu_seed(uint8_t config, uint8_t run, const Bytes& code) {
    return cat({{config, run}, code});
}

void cpu_seeds() {
    // LD A,0x21 / OUT (0x8F),A / LD A,'A' / OUT (0xCF),A / LD A,0x28 /
    // OUT (0x8F),A / XOR A / OUT (0xCF),A / IN A,(0xCF) / JR back
    const Bytes video = {0x3E, 0x21, 0xD3, 0x8F, 0x3E, 0x41, 0xD3, 0xCF, 0x3E, 0x28,
                         0xD3, 0x8F, 0xAF, 0xD3, 0xCF, 0xDB, 0xCF, 0x18, 0xED};
    seed("cpu_machine", "video-ports", cpu_seed(0x00, 0x01, video));
    // Printer: "HI" and a carriage return, forever.
    const Bytes printer = {0x3E, 'H',  0xD3, 0x11, 0x3E, 'I',  0xD3,
                           0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF2};
    seed("cpu_machine", "printer", cpu_seed(0x00, 0x00, printer));
    // IM 1, EI, HALT loop with the 50 Hz interrupt; sound toggles.
    const Bytes irq = {0xED, 0x56, 0xFB, 0x76, 0xEE, 0x09, 0xD3, 0xAF, 0x18, 0xF8};
    seed("cpu_machine", "interrupt-halt", cpu_seed(0x00, 0x07, irq));
    // IM 2 through a vector in RAM.
    const Bytes im2 = {0x3E, 0x40, 0xED, 0x47, 0xED, 0x5E, 0xFB, 0x18, 0xFE};
    seed("cpu_machine", "interrupt-mode-2", cpu_seed(0x02, 0x07, im2));
    // Tape: leader search, two reads and a write through the ROM's entry points.
    const Bytes tape = {0xCD, 0xF3, 0x3A, 0xCD, 0x48, 0x3B, 0xCD, 0x48,
                        0x3B, 0x3E, 0x55, 0xCD, 0xA9, 0x3A, 0x18, 0xF0};
    seed("cpu_machine", "tape-traps", cpu_seed(0x30, 0x02, tape));
    seed("cpu_machine", "tape-traps-actual-speed", cpu_seed(0x70, 0x03, tape));
    // Block output to the SD port and block input from the keyboard rows.
    const Bytes block = {0x01, 0xF0, 0x40, 0x21, 0x00, 0x00, 0xED, 0xB3, 0x01,
                         0x80, 0x08, 0x21, 0x00, 0x50, 0xED, 0xB2, 0x18, 0xEE};
    seed("cpu_machine", "block-io-sd", cpu_seed(0x04, 0x21, block));
    // LDIR of the ROM over RAM and back down (writes below 0x4000 dropped).
    const Bytes copy = {0x21, 0x00, 0x00, 0x11, 0x00, 0x40, 0x01, 0x00, 0x40, 0xED, 0xB0, 0x21,
                        0xFF, 0x7F, 0x11, 0xFF, 0x3F, 0x01, 0x00, 0x10, 0xED, 0xB8, 0x18, 0xFE};
    seed("cpu_machine", "block-copy", cpu_seed(0x01, 0x01, copy));
    // Prefix chains and unrecognized forms, then an NMI.
    seed("cpu_machine", "prefix-chains",
         cpu_seed(0x80, 0x03,
                  {0xDD, 0xDD, 0xFD, 0x00, 0xED, 0x00, 0xED, 0xED, 0xDD, 0xED, 0x18, 0xF6}));
    // Indexed and bit operations on RAM.
    const Bytes indexed = {0xDD, 0x21, 0x00, 0x60, 0xDD, 0x36, 0x05, 0x42, 0xDD, 0xCB, 0x05, 0x06,
                           0xFD, 0x21, 0xFF, 0x7F, 0xFD, 0x34, 0x80, 0xDD, 0xE3, 0x18, 0xEA};
    seed("cpu_machine", "indexed", cpu_seed(0x0B, 0x18, indexed));
}

} // namespace

namespace {

// ---- wav_read: WAV files of short signals (leaders of 80 periods), and the
// raw-sample path with bytes that are no WAV file.
Bytes with_format(Bytes wav, uint16_t format, uint16_t channels, uint16_t bits) {
    // Rewrites a mono 16-bit file's format and sample layout.
    const size_t frames = (wav.size() - 44) / 2;
    Bytes data;
    for (size_t i = 0; i < frames; ++i) {
        const int16_t v = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        for (uint16_t c = 0; c < channels; ++c) {
            const int32_t x = c == channels - 1 ? v : 0;
            if (format == 3) {
                const float f = float(x) / 32768.0f;
                uint8_t raw[4];
                std::memcpy(raw, &f, 4);
                data.insert(data.end(), raw, raw + 4);
            } else if (bits == 24) {
                data.insert(data.end(), {0, uint8_t(-x), uint8_t(-x >> 8)}); // inverted
            } else {
                data.insert(data.end(), {uint8_t(x), uint8_t(x >> 8)});
            }
        }
    }
    const uint16_t bytes = uint16_t(bits / 8);
    Bytes out = text("RIFF");
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> 8 * i));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const bool extensible = format == 3;
    put32(uint32_t(4 + 8 + (extensible ? 40 : 16) + 8 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(extensible ? 40 : 16);
    put16(extensible ? 0xFFFE : format);
    put16(channels);
    put32(22050);
    put32(22050u * channels * bytes);
    put16(uint16_t(channels * bytes));
    put16(bits);
    if (extensible) {
        put16(22);
        put16(bits);
        put32(0);
        put16(format);
        out.insert(out.end(), 14, 0);
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void wav_seeds() {
    const TapeTiming short_leaders = {TAPE_TIMING_SLOW.short_half, TAPE_TIMING_SLOW.long_half, 80,
                                      80};
    const Bytes tape = tape_make_recording('M', "SEED", 0x7000, Bytes{1, 2, 0xD3, 0xFF});
    const std::vector<float> s = tape_signal_render_timed(tape, 22050, short_leaders, 40000);
    const Bytes mono16 = wav_build(s, 22050, 16);
    seed("wav_read", "mono-16bit", mono16);
    seed("wav_read", "mono-8bit", wav_build(s, 22050, 8));
    // The other layouts carry four bytes only.
    const Bytes small = wav_build(
        tape_signal_render_timed(Bytes{0xD3, 0x20, 0x41, 0x00}, 22050, short_leaders, 40000), 22050,
        16);
    seed("wav_read", "stereo-16bit", with_format(small, 1, 2, 16));
    seed("wav_read", "float-extensible", with_format(small, 3, 1, 32));
    seed("wav_read", "inverted-24bit", with_format(small, 1, 1, 24));
    seed("wav_read", "header-cut", Bytes(mono16.begin(), mono16.begin() + 30));
    Bytes adpcm = mono16;
    adpcm[20] = 2;
    seed("wav_read", "adpcm", Bytes(adpcm.begin(), adpcm.begin() + 200));
    Bytes raw;
    for (float x : s)
        raw.push_back(uint8_t(128 + x * 100));
    seed("wav_read", "raw-samples", raw);
}

// ---- basic_tokenize: listings, good and bad.
void basic_seeds() {
    seed("basic_tokenize", "program",
         text("10 PRINT \"HELLO\";:GOTO 10\n20 for i=1 to 10 step 2:next i\n"
              "30 IF A>1 THEN 100\n40 ON X GOSUB 10, 20 ,30\n50 REM rest PRINT\n"
              "60 DATA 1,PRINT,\"A:B\":?\n70 GO TO 70000\n"));
    seed("basic_tokenize", "accents-escapes",
         text("\xEF\xBB\xBF"
              "10 PRINT\"\xC3\xA9\xC3\xA0\xC2\xA3\\x01\\\\\"\r\n20 X=\\x94\r\n"));
    seed("basic_tokenize", "replace-delete", text("20 B\n10 A\n20 C\n10\n"));
    seed("basic_tokenize", "errors", text("10 PRINT\nPRINT\n70000 A\n10 \\q\n"));
    seed("basic_tokenize", "long-line", text("10 REM " + std::string(140, 'A') + "\n"));
    Bytes program;
    basic_tokenize("10 PRINT\"HI\"\n20 GOTO 10\n", program);
    seed("basic_tokenize", "stored-program", program);
}

} // namespace

// ---- state_load: byte 0 even, then 4-byte records (24-bit offset, byte)
// patching the target's image of a running machine (bit 1: the first
// record cuts it there); byte 0 odd, the whole image.
void state_seeds() {
    seed("state_load", "as-saved", {0});
    seed("state_load", "clock-patched", {0, 0x10, 0, 0, 0});
    seed("state_load", "cut-in-options", {2, 0x10, 0, 0, 0});
    seed("state_load", "raw-empty", {1});
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    out_root = argv[1];
    settings_seeds();
    key_map_seeds();
    snapshot_seeds();
    load_rom_seeds();
    tape_seeds();
    sd_seeds();
    sim_seeds();
    ef9345_seeds();
    cpu_seeds();
    wav_seeds();
    basic_seeds();
    state_seeds();
    std::printf("%d seeds written under %s\n", written, out_root.string().c_str());
    return 0;
}
