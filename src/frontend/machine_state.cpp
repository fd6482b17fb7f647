// The machine as bytes: the snapshot image, then the records it leaves out.
#include "frontend/machine_state.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "frontend/frontend_system.h"
#include "frontend/snapshot_file.h"
#include "machine/system.h"

namespace quibel {

namespace {

constexpr uint8_t MAGIC[8] = {'Q', 'U', 'I', 'B', 'S', 'T', 'A', 'T'};
constexpr uint32_t VERSION = 2;

// Sizes of the records copied whole: an image of another layout is refused.
constexpr uint32_t layout_word() {
    uint32_t h = 2166136261u;
    for (uint32_t v :
         {uint32_t(sizeof(CpuRegs)), uint32_t(sizeof(Scheduler)), uint32_t(sizeof(Ef9345)),
          uint32_t(sizeof(FrameBuffer::pixels)), uint32_t(sizeof(FrameBuffer::palette)),
          uint32_t(sizeof(Machine::port_latch)), uint32_t(sizeof(RunState)),
          uint32_t(sizeof(KeyQueue)), VERSION})
        h = (h ^ v) * 16777619u;
    return h;
}

static_assert(std::is_trivially_copyable_v<CpuRegs>);
static_assert(std::is_trivially_copyable_v<Scheduler>);
static_assert(std::is_trivially_copyable_v<Ef9345>);
static_assert(std::is_trivially_copyable_v<RunState>);
static_assert(std::is_trivially_copyable_v<KeyQueue>);

class Writer {
  public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void bytes(const void* p, size_t n) {
        const size_t at = out_.size();
        out_.resize(at + n);
        if (n > 0)
            std::memcpy(out_.data() + at, p, n);
    }
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }

  private:
    std::vector<uint8_t>& out_;
};

// A record of a few fields built here, its padding zeroed: built on the
// stack, the padding would hold whatever was there, and equal machines
// would give unequal images.
template <class T> void zero_fill(T& v) {
    std::memset(static_cast<void*>(&v), 0, sizeof v);
}

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    bool bytes(void* p, size_t n) {
        if (in_.size() - pos_ < n)
            return false;
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    template <class T> bool value(T& v) { return bytes(&v, sizeof v); }
    std::span<const uint8_t> take(size_t n) {
        if (in_.size() - pos_ < n)
            return {};
        std::span<const uint8_t> s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    size_t position() const { return pos_; }
    bool at_end() const { return pos_ == in_.size(); }

  private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

// The tape's motion and the keyboard simulation: fields, not whole records
// (they hold the image and the text).
struct TapeMotion {
    int32_t position, stall_cycles, leader_position, write_quiet, record_start;
    uint8_t reading, actual_speed, modified, write_protected;
};

struct TypingState {
    uint32_t text_pos;
    int32_t chars_per_tick;
    uint8_t sim_state;
};

// The CPU record's bytes with its padding zeroed: the compiler may store
// anything there (a wider store of the field before it), and equal
// machines must give equal images.
std::array<uint8_t, sizeof(CpuRegs)> cpu_bytes(const CpuRegs& c) {
    std::array<uint8_t, sizeof(CpuRegs)> raw{};
    std::memcpy(raw.data(), &c, CPU_REG_BLOCK_SIZE);
    auto put = [&raw](size_t at, const auto& field) {
        std::memcpy(raw.data() + at, &field, sizeof field);
    };
    put(offsetof(CpuRegs, budget), c.budget);
    put(offsetof(CpuRegs, ei_saved_budget), c.ei_saved_budget);
    put(offsetof(CpuRegs, memptr), c.memptr);
    put(offsetof(CpuRegs, q_end), c.q_end);
    static_assert(offsetof(CpuRegs, q_end) + sizeof(CpuRegs::q_end) == sizeof(CpuRegs),
                  "a field after q_end: put it here too");
    return raw;
}

} // namespace

std::vector<uint8_t> machine_state_save(const FrontendSystem& sys, const RunState& facade) {
    const std::vector<uint8_t> snapshot = snapshot_serialize(sys);
    std::vector<uint8_t> out;
    out.reserve(snapshot.size() + sizeof(FrameBuffer::pixels) + sizeof(Ef9345) + 4096);
    Writer w(out);
    w.bytes(MAGIC, sizeof MAGIC);
    w.value(layout_word());
    w.value(uint32_t(snapshot.size()));
    w.bytes(snapshot.data(), snapshot.size());
    w.value(cpu_bytes(sys.core.cpu));
    Scheduler sched = sys.core.sched;
    sched.probe = nullptr;
    w.value(sched);
    w.value(sys.core.video);
    w.bytes(sys.core.frame.pixels.data(), sizeof(FrameBuffer::pixels));
    w.bytes(sys.core.frame.palette.data(), sizeof(FrameBuffer::palette));
    w.bytes(sys.core.machine.port_latch.data(), sizeof(Machine::port_latch));
    w.value(sys.core.machine.sound_level);
    const TapeDeck& t = sys.core.tape;
    TapeMotion motion;
    zero_fill(motion);
    motion.position = t.position;
    motion.stall_cycles = t.stall_cycles;
    motion.leader_position = t.leader_position;
    motion.write_quiet = t.write_quiet;
    motion.record_start = t.record_start;
    motion.reading = uint8_t(t.reading);
    motion.actual_speed = uint8_t(t.actual_speed);
    motion.modified = uint8_t(t.modified);
    motion.write_protected = uint8_t(t.write_protected);
    w.value(motion);
    // Key changes waiting for the program to read them.
    const KeyQueue& kq = sys.core.key_queue;
    KeyQueue queue;
    zero_fill(queue);
    queue.waiting = kq.waiting;
    queue.head = kq.head;
    queue.count = kq.count;
    queue.unread = kq.unread;
    queue.unread_latch = kq.unread_latch;
    queue.applied_at = kq.applied_at;
    queue.scan_row = kq.scan_row;
    queue.scan_after_change = kq.scan_after_change;
    queue.rom_scanned = kq.rom_scanned;
    queue.rom_scan_at = kq.rom_scan_at;
    w.value(queue);
    const KeySimulation& k = sys.core.keysim;
    TypingState typing;
    zero_fill(typing);
    typing.text_pos = k.text_pos;
    typing.chars_per_tick = k.chars_per_tick;
    typing.sim_state = k.sim_state;
    w.value(typing);
    w.value(uint32_t(k.text.size()));
    w.bytes(k.text.data(), k.text.size());
    RunState run;
    zero_fill(run);
    run.samples_run = facade.samples_run;
    run.pause_refresh_countdown = facade.pause_refresh_countdown;
    run.paused = facade.paused;
    w.value(run);
    return out;
}

FileOutcome machine_state_load(FrontendSystem& sys, std::span<const uint8_t> image,
                               RunState& facade) {
    Reader r(image);
    uint8_t magic[sizeof MAGIC];
    uint32_t layout = 0, snapshot_size = 0;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0)
        return file_outcome(FileError::bad_content, 0);
    if (!r.value(layout) || layout != layout_word())
        return file_outcome(FileError::bad_content, int64_t(sizeof MAGIC));
    if (!r.value(snapshot_size))
        return file_outcome(FileError::wrong_size, int64_t(image.size()));
    const std::span<const uint8_t> snapshot = r.take(snapshot_size);
    if (snapshot.size() != snapshot_size)
        return file_outcome(FileError::wrong_size, int64_t(image.size()));
    if (FileOutcome c = snapshot_check(snapshot); !c)
        return c;
    // Everything is read into locals first, so that a short image changes
    // nothing.
    CpuRegs cpu;
    Scheduler sched;
    auto video = std::make_unique<Ef9345>();
    auto pixels = std::make_unique<std::array<uint32_t, FRAME_WIDTH * FRAME_HEIGHT>>();
    std::array<uint32_t, 16> palette{};
    std::array<uint8_t, 256> latch{};
    int32_t sound_level = 0;
    TapeMotion motion{};
    KeyQueue queue;
    TypingState typing{};
    uint32_t text_size = 0;
    bool ok = r.value(cpu) && r.value(sched) && r.value(*video) &&
              r.bytes(pixels->data(), sizeof(FrameBuffer::pixels)) &&
              r.bytes(palette.data(), sizeof palette) && r.bytes(latch.data(), sizeof latch) &&
              r.value(sound_level) && r.value(motion) && r.value(queue) && r.value(typing) &&
              r.value(text_size);
    std::span<const uint8_t> text = ok ? r.take(text_size) : std::span<const uint8_t>{};
    RunState run{};
    ok = ok && text.size() == text_size && r.value(run) && r.at_end();
    if (!ok)
        return file_outcome(FileError::wrong_size, int64_t(image.size()));

    snapshot_apply(sys, snapshot);
    SchedulerProbe* probe = sys.core.sched.probe;
    sys.core.cpu = cpu;
    sys.core.sched = sched;
    sys.core.sched.probe = probe;
    sys.core.video = *video;
    sys.core.frame.pixels = *pixels;
    sys.core.frame.palette = palette;
    frame_invalidate(sys.core.frame);
    sys.core.machine.port_latch = latch;
    sys.core.machine.sound_level = sound_level;
    TapeDeck& t = sys.core.tape;
    t.position = motion.position;
    t.stall_cycles = motion.stall_cycles;
    t.leader_position = motion.leader_position;
    t.write_quiet = motion.write_quiet;
    t.record_start = motion.record_start;
    t.reading = motion.reading != 0;
    t.actual_speed = motion.actual_speed != 0;
    t.modified = motion.modified != 0;
    t.write_protected = motion.write_protected != 0;
    sys.core.key_queue = queue;
    KeySimulation& k = sys.core.keysim;
    k.text.assign(text.begin(), text.end());
    k.text_pos = typing.text_pos;
    k.chars_per_tick = typing.chars_per_tick;
    k.sim_state = typing.sim_state;
    facade = run;
    return {};
}

} // namespace quibel
