// The machine's state image: one description of its fields (state_fields)
// that four archives walk: one hashes the fields' sizes into the layout
// word, one counts the bytes, one writes them, one reads and checks them.
#include "core/state.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "machine/system.h"

namespace quibel {

namespace {

constexpr uint8_t STATE_MARK[4] = {'Q', 'B', 'M', 'S'};
// Raised when a field changes meaning without changing size.
constexpr uint32_t STATE_VERSION = 1;

// The ROM in force, by what `Machine::rom` points at.
enum class RomInForce : uint8_t { basic10 = 0, basic11 = 1, user = 2 };

RomInForce rom_in_force(const System& sys) {
    const Machine& m = sys.machine;
    if (m.rom == sys.firmware.basic10.data())
        return RomInForce::basic10;
    if (m.rom == sys.firmware.basic11.data())
        return RomInForce::basic11;
    return RomInForce::user;
}

void rom_in_force_set(System& sys, RomInForce rom) {
    Machine& m = sys.machine;
    m.rom = rom == RomInForce::basic10   ? sys.firmware.basic10.data()
            : rom == RomInForce::basic11 ? sys.firmware.basic11.data()
                                         : m.custom_rom.data();
}

template <class T> constexpr bool is_scalar_field = std::is_integral_v<T> || std::is_enum_v<T>;

template <class T> auto as_unsigned(T v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::make_unsigned_t<std::underlying_type_t<T>>>(v);
    else if constexpr (std::is_same_v<T, bool>)
        return uint8_t(v);
    else
        return static_cast<std::make_unsigned_t<T>>(v);
}

// The layout word: each field's size in order, and the version.
class LayoutArchive {
  public:
    static constexpr bool loading = false;
    template <class T> void num(const T&) { mix(sizeof(T)); }
    template <class T, size_t N> void nums(const std::array<T, N>&) { mix(sizeof(T) * N); }
    void blob(const std::vector<uint8_t>&, size_t) { mix(0xB10B); }
    void tape_bytes(const TapeDeck&) { mix(0x7A9E); }
    void check(bool) {}
    uint32_t word() const { return h_; }

  private:
    void mix(size_t v) { h_ = (h_ ^ uint32_t(v)) * 16777619u; }
    uint32_t h_ = (2166136261u ^ STATE_VERSION) * 16777619u;
};

class SizeArchive {
  public:
    static constexpr bool loading = false;
    template <class T> void num(const T&) { n += sizeof(T); }
    template <class T, size_t N> void nums(const std::array<T, N>&) { n += sizeof(T) * N; }
    void blob(const std::vector<uint8_t>& v, size_t) { n += 4 + v.size(); }
    void tape_bytes(const TapeDeck& t) { n += size_t(t.length); }
    void check(bool) {}
    size_t n = 0;
};

class WriteArchive {
  public:
    static constexpr bool loading = false;
    explicit WriteArchive(uint8_t* out) : p_(out) {}
    template <class T> void num(const T& v) {
        static_assert(is_scalar_field<T>);
        auto u = as_unsigned(v);
        for (size_t i = 0; i < sizeof u; ++i)
            *p_++ = uint8_t(uint64_t(u) >> (8 * i));
    }
    template <class T, size_t N> void nums(const std::array<T, N>& a) {
        if constexpr (std::endian::native == std::endian::little && std::is_integral_v<T> &&
                      !std::is_same_v<T, bool>) {
            std::memcpy(p_, a.data(), sizeof(T) * N);
            p_ += sizeof(T) * N;
        } else {
            for (const T& v : a)
                num(v);
        }
    }
    void blob(const std::vector<uint8_t>& v, size_t) {
        num(uint32_t(v.size()));
        raw(v.data(), v.size());
    }
    void tape_bytes(const TapeDeck& t) { raw(t.data.data(), size_t(t.length)); }
    void check(bool) {}

  private:
    void raw(const uint8_t* p, size_t n) {
        if (n > 0)
            std::memcpy(p_, p, n);
        p_ += n;
    }
    uint8_t* p_;
};

// Reads and checks; after the first fault it reads nothing more and keeps
// where the fault was. Checking only, it skips the bulk of the image
// (memories, the picture, the tape's bytes), which no check reads.
class ReadArchive {
  public:
    static constexpr bool loading = true;
    ReadArchive(std::span<const uint8_t> in, size_t at, bool checking)
        : in_(in), at_(at), checking_(checking) {}
    template <class T> void num(T& v) {
        static_assert(is_scalar_field<T>);
        field_at_ = at_;
        if (!take(sizeof v))
            return;
        uint64_t u = 0;
        for (size_t i = 0; i < sizeof v; ++i)
            u |= uint64_t(in_[at_ - sizeof v + i]) << (8 * i);
        if constexpr (std::is_same_v<T, bool>) {
            check(u <= 1);
            v = u != 0;
        } else {
            v = static_cast<T>(static_cast<decltype(as_unsigned(v))>(u));
        }
    }
    template <class T, size_t N> void nums(std::array<T, N>& a) {
        if constexpr (std::endian::native == std::endian::little && std::is_integral_v<T> &&
                      !std::is_same_v<T, bool>) {
            field_at_ = at_;
            if (take(sizeof(T) * N) && !(checking_ && N > BULK))
                std::memcpy(a.data(), in_.data() + at_ - sizeof(T) * N, sizeof(T) * N);
        } else {
            for (T& v : a)
                num(v);
        }
    }
    void blob(std::vector<uint8_t>& v, size_t max) {
        uint32_t size = 0;
        num(size);
        check(size <= max);
        if (failed() || !take(size))
            return;
        v.assign(in_.begin() + std::ptrdiff_t(at_ - size), in_.begin() + std::ptrdiff_t(at_));
    }
    // The image's bytes, then the room a loaded tape keeps past them.
    void tape_bytes(TapeDeck& t) {
        field_at_ = at_;
        const size_t n = size_t(t.length);
        if (failed() || !take(n) || checking_)
            return;
        if (!t.loaded) {
            t.data.clear();
            t.capacity = 0;
            return;
        }
        t.data.assign(n + size_t(TAPE_LOAD_SPARE), 0);
        if (n > 0)
            std::memcpy(t.data.data(), in_.data() + at_ - n, n);
        t.capacity = int32_t(t.data.size());
    }
    // A check of the field just read.
    void check(bool ok) {
        if (!ok && !failed())
            result_ = {StateError::bad_value, field_at_};
    }
    bool failed() const { return !result_.ok(); }
    StateLoadResult result() const { return result_; }
    size_t position() const { return at_; }

  private:
    static constexpr size_t BULK = 64; // arrays longer than this hold data, not state
    bool take(size_t n) {
        if (failed())
            return false;
        if (in_.size() - at_ < n) {
            result_ = {StateError::too_short, at_};
            return false;
        }
        at_ += n;
        return true;
    }
    std::span<const uint8_t> in_;
    size_t at_;
    bool checking_;
    size_t field_at_ = 0;
    StateLoadResult result_;
};

template <class T> bool within(T v, int64_t low, int64_t high) {
    return int64_t(v) >= low && int64_t(v) <= high;
}

// Counters that the scheduler adds cycles to: far from overflowing.
constexpr int64_t COUNTER_MAX = int64_t(1) << 30;

// A field added to one of these records changes its size and stops the
// build here: put it in state_fields (or derive it after a load), then
// the size.
static_assert(sizeof(CpuRegs) == 44, "a field of CpuRegs: put it in the state image");
static_assert(sizeof(Ef9345) == 24804, "a field of Ef9345: put it in the state image");

// Every field of the image, in order. `S` is System or const System.
template <class A, class S> void state_fields(A& a, S& sys) {
    auto& o = sys.options;
    a.num(o.basic_rom);
    a.check(within(o.basic_rom, int64_t(BasicRom::basic_10), int64_t(BasicRom::user)));
    a.num(o.ram_expansion);
    a.check(within(o.ram_expansion, int64_t(RamExpansion::none), int64_t(RamExpansion::plus_32k)));
    a.num(o.clock_khz);
    a.check(within(o.clock_khz, 400, 40000));
    a.num(o.vy5040_enabled);
    a.check(within(o.vy5040_enabled, 0, 1));

    auto& m = sys.machine;
    RomInForce rom = RomInForce::user;
    if constexpr (!A::loading)
        rom = rom_in_force(sys);
    a.num(rom);
    a.check(within(as_unsigned(rom), 0, 2));
    if constexpr (A::loading)
        rom_in_force_set(sys, rom);
    a.nums(m.custom_rom);
    a.nums(m.custom_traps);
    for (int32_t trap : m.custom_traps)
        a.check(within(trap, 0, ROM_SIZE - 1));
    a.nums(m.memory);
    a.nums(m.ram_hidden);
    a.num(m.ram_pages);
    a.check((m.ram_pages & ((1u << (RAM_START / MEMORY_PAGE_SIZE)) - 1)) == 0);
    a.num(m.write_floor);
    a.check(m.write_floor == 0 || m.write_floor == RAM_START);
    a.num(m.ram_top);
    a.check(m.ram_top == 0x7FFF || m.ram_top == 0xBFFF || m.ram_top == 0xFFFF);
    // A BASIC ROM of the firmware is patched where the machine patches
    // it, and nowhere else.
    const int32_t builtin[CUSTOM_TRAP_WORDS] = {BUILTIN_TRAP_READ_BYTE, BUILTIN_TRAP_WRITE_BYTE,
                                                BUILTIN_TRAP_FIND_LEADER, BUILTIN_PATCH_SAVE_END,
                                                BUILTIN_PATCH_SAVE_START};
    int i = 0;
    for (auto* trap : {&m.trap_read_byte, &m.trap_write_byte, &m.trap_find_leader,
                       &m.patch_save_end, &m.patch_save_start}) {
        a.num(*trap);
        a.check(rom == RomInForce::user ? within(*trap, 0, ROM_SIZE - 1) : *trap == builtin[i]);
        ++i;
    }
    a.nums(m.port_latch);
    a.num(m.sound_level);
    a.check(within(m.sound_level, 0, 1));

    // The Z80: the stored block, then the run control and the hidden
    // latches, field by field (the record's padding is not part of it).
    auto& c = sys.cpu;
    for (auto* r : {&c.f, &c.a, &c.c, &c.b, &c.e, &c.d, &c.l, &c.h})
        a.num(*r);
    for (auto* w : {&c.ix, &c.iy, &c.pc, &c.sp, &c.af_alt, &c.bc_alt, &c.de_alt, &c.hl_alt})
        a.num(*w);
    a.num(c.state);
    a.num(c.i);
    a.num(c.r);
    a.num(c.budget);
    a.num(c.ei_saved_budget);
    a.num(c.memptr);
    a.num(c.q_end);

    // The scheduler, but for the probe (the host's, not the machine's).
    auto& s = sys.sched;
    a.num(s.cycle_carry);
    a.check(within(s.cycle_carry, -COUNTER_MAX, COUNTER_MAX));
    for (auto* period : {&s.irq_period, &s.line_period, &s.blink_period}) {
        a.num(*period);
        a.check(within(*period, 1, COUNTER_MAX));
    }
    for (auto* counter : {&s.irq_cycles, &s.line_cycles, &s.blink_cycles}) {
        a.num(*counter);
        a.check(within(*counter, -COUNTER_MAX, COUNTER_MAX));
    }
    a.num(s.line_number);
    a.check(within(s.line_number, 0, 30));
    a.num(s.sound_accumulator);
    a.nums(s.pc_history);
    a.num(s.pc_index);
    a.check(within(s.pc_index, 0, PC_HISTORY_SIZE - 1));
    // The key queue compares its times with it.
    a.num(s.elapsed);

    // The EF9345; ef9345_update derives the rest after a load.
    auto& v = sys.video;
    a.nums(v.r);
    for (auto* reg : {&v.tgs, &v.mat, &v.pat, &v.dor, &v.ror})
        a.num(*reg);
    a.nums(v.vram);
    a.num(v.status);
    a.num(v.busy);
    a.check(within(v.busy, -COUNTER_MAX, COUNTER_MAX));
    for (auto* bit : {&v.alarm, &v.mp_end, &v.ap_end, &v.r1_msb, &v.sync_flag, &v.sync_mask})
        a.num(*bit);
    // Modes the chip does not draw keep the renderer they found.
    a.num(v.renderer);
    a.check(within(as_unsigned(v.renderer), 0, 2));
    a.num(v.pixel_step);
    Renderer chosen = v.renderer;
    a.check(v.pixel_step == (v.renderer == Renderer::render_eighty ? 2 : 3) &&
            (!ef9345_mode_renderer(v, chosen) || chosen == v.renderer));
    a.nums(v.accent_banks);
    a.nums(v.zoom);
    for (auto* flag : {&v.serial_bg, &v.serial_insert, &v.serial_conceal, &v.serial_underline,
                       &v.force_mono, &v.blink_phase})
        a.num(*flag);

    // The picture as far as it is drawn, and the palette.
    a.nums(sys.frame.pixels);
    a.nums(sys.frame.palette);

    // The tape deck: its image and where it stands.
    auto& t = sys.tape;
    a.num(t.loaded);
    a.num(t.length);
    a.check(within(t.length, 0, t.loaded ? TAPE_MAX_BYTES : 0));
    a.tape_bytes(t);
    a.num(t.position);
    a.check(within(t.position, 0, int64_t(t.length) + 1));
    for (auto* flag : {&t.modified, &t.write_protected, &t.actual_speed, &t.sound_audible,
                       &t.decoded, &t.writes_refused, &t.reading})
        a.num(*flag);
    a.num(t.undecodable);
    a.num(t.stall_cycles);
    a.check(within(t.stall_cycles, 0, COUNTER_MAX));
    a.num(t.leader_position);
    a.check(within(t.leader_position, -1, int64_t(t.length) + 1));
    a.num(t.write_quiet);
    a.check(within(t.write_quiet, 0, TAPE_WRITE_PAUSE));
    a.num(t.record_start);
    a.check(within(t.record_start, -1, int64_t(t.length)));

    // The SD controller's link and command in progress (the card's
    // contents are its file's, not the image's).
    auto& sd = sys.sd;
    for (auto* bit : {&sd.mosi, &sd.clock, &sd.shift, &sd.response})
        a.num(*bit);
    a.num(sd.bit_count);
    a.check(within(sd.bit_count, 0, 8));
    a.num(sd.idle);
    a.nums(sd.command);
    a.num(sd.command_length);
    a.check(within(sd.command_length, 0, 6));
    for (auto* count : {&sd.response_left, &sd.data_left, &sd.address}) {
        a.num(*count);
        a.check(within(*count, -COUNTER_MAX, COUNTER_MAX));
    }

    // Key changes waiting for the program to read them.
    auto& q = sys.key_queue;
    for (auto& change : q.waiting) {
        a.num(change.latch);
        a.num(change.mask);
        a.num(change.released);
    }
    a.num(q.head);
    a.check(q.head < KeyQueue::CAPACITY);
    a.num(q.count);
    a.check(q.count <= KeyQueue::CAPACITY);
    a.num(q.unread);
    a.num(q.unread_latch);
    a.num(q.applied_at);
    a.num(q.scan_row);
    a.check(within(q.scan_row, -1, 7));
    a.num(q.scan_after_change);
    a.num(q.rom_scanned);
    a.num(q.rom_scan_at);

    // The keyboard simulation: the text being typed and where it stands.
    auto& k = sys.keysim;
    a.blob(k.text, KEYSIM_TEXT_MAX + 1);
    a.num(k.text_pos);
    a.check(k.text_pos <= k.text.size());
    a.num(k.sim_state);
    a.check(within(k.sim_state, SIM_IDLE, SIM_IN_STEP));
    a.num(k.chars_per_tick);
    a.check(within(k.chars_per_tick, 1, SIM_CHARS_PER_LINE));
}

uint32_t state_layout_word() {
    static const uint32_t word = [] {
        LayoutArchive a;
        auto sys = std::make_unique<System>();
        state_fields(a, std::as_const(*sys));
        return a.word();
    }();
    return word;
}

constexpr size_t STATE_HEADER_SIZE = sizeof STATE_MARK + 4;

// Reads the image into `sys` (its checked fields alone while `checking`);
// on a fault `sys` is part read.
StateLoadResult state_read(System& sys, std::span<const uint8_t> image, bool checking) {
    ReadArchive a(image, STATE_HEADER_SIZE, checking);
    state_fields(a, sys);
    if (a.failed())
        return a.result();
    if (a.position() != image.size())
        return {StateError::too_long, a.position()};
    return {};
}

} // namespace

size_t state_size(const System& sys) {
    SizeArchive a;
    state_fields(a, sys);
    return STATE_HEADER_SIZE + a.n;
}

size_t state_save(const System& sys, std::span<uint8_t> out) {
    const size_t size = state_size(sys);
    if (out.size() < size)
        return 0;
    std::memcpy(out.data(), STATE_MARK, sizeof STATE_MARK);
    WriteArchive a(out.data() + sizeof STATE_MARK);
    a.num(state_layout_word());
    state_fields(a, sys);
    return size;
}

StateLoadResult state_load(System& sys, std::span<const uint8_t> image) {
    if (image.size() < sizeof STATE_MARK)
        return {StateError::too_short, image.size()};
    if (std::memcmp(image.data(), STATE_MARK, sizeof STATE_MARK) != 0)
        return {StateError::not_a_state, 0};
    if (image.size() < STATE_HEADER_SIZE)
        return {StateError::too_short, image.size()};
    uint32_t layout = 0;
    for (size_t i = 0; i < 4; ++i)
        layout |= uint32_t(image[sizeof STATE_MARK + i]) << (8 * i);
    if (layout != state_layout_word())
        return {StateError::other_layout, sizeof STATE_MARK};
    // Read into a spare machine first: a refused image leaves `sys` as it was.
    {
        auto spare = std::make_unique<System>();
        if (StateLoadResult r = state_read(*spare, image, true); !r)
            return r;
    }
    state_read(sys, image, false);
    // What the image does not hold is derived from what it does: a BASIC
    // ROM of the firmware gets its patches for the next map (the user ROM
    // has them in the image), the chip its banks, the frame's cache starts
    // afresh.
    if (rom_in_force(sys) != RomInForce::user)
        machine_rom_patch(sys.machine);
    ef9345_update(sys.video);
    frame_invalidate(sys.frame);
    sys.host->machine_configured();
    sys.host->media_changed(Media::tape);
    return {};
}

} // namespace quibel
