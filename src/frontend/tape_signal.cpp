#include "frontend/tape_signal.h"

#include <algorithm>
#include <cmath>

#include "frontend/tape_records.h"

namespace quibel {

const TapeTiming& tape_timing(TapeSpeed speed) {
    return speed == TapeSpeed::fast ? TAPE_TIMING_FAST : TAPE_TIMING_SLOW;
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

enum class Lead : uint8_t { none, header, data };

// Where the ROM's save would have run a leader: before each header and
// each data block of the recordings found, and before any other bytes
// that follow a recording or start the tape.
std::vector<Lead> leaders(std::span<const uint8_t> tape) {
    std::vector<Lead> lead(tape.size(), Lead::none);
    if (tape.empty())
        return lead;
    size_t covered = 0; // bytes before this belong to a recording
    for (const TapeRecording& r : tape_recordings(tape)) {
        if (size_t(r.offset) > covered)
            lead[covered] = Lead::header;
        lead[size_t(r.offset)] = Lead::header;
        if (r.data_offset >= K7_SYNC_LENGTH)
            lead[size_t(r.data_offset - K7_SYNC_LENGTH)] = Lead::data;
        covered = size_t(r.end);
    }
    if (covered < tape.size())
        lead[covered] = Lead::header;
    lead[0] = Lead::header;
    return lead;
}

// Leader periods rendered in one step.
constexpr int32_t LEADER_STEP = 256;

} // namespace

// The signal as a walk over the tape, a step at a time (a silence, a part
// of a leader, a byte); each step's piecewise-constant levels turned into
// samples, each the average of the level over its interval.
struct TapeSignalStream::Impl {
    std::span<const uint8_t> tape;
    TapeTiming t{};
    double cycles_per_sample = 1;
    double pre_leader = 0, post_save = 0, gap = 0;
    std::vector<Lead> lead;
    bool none = false; // no signal at all (no rate)

    enum class Stage : uint8_t { start, next_byte, leader, byte, done };
    Stage stage = Stage::start;
    size_t i = 0;            // the tape byte next
    int32_t leader_left = 0; // periods of the leader being rendered
    bool counting = false;   // only the cycles are summed, into `total`
    double total = 0;
    double pos = 0;         // cycles into the current sample
    double acc = 0;         // integral of the level over them
    std::vector<float> buf; // rendered, from `head` on not yet read
    size_t head = 0;

    void level(float v, double cycles) {
        if (counting) {
            total += cycles;
            return;
        }
        while (cycles > 0) {
            const double take = std::min(cycles, cycles_per_sample - pos);
            acc += v * take;
            pos += take;
            cycles -= take;
            if (pos >= cycles_per_sample - 1e-9) {
                buf.push_back(float(acc / cycles_per_sample));
                acc = 0;
                pos = 0;
            }
        }
    }
    void period(bool long_period) {
        const int32_t half = long_period ? t.long_half : t.short_half;
        level(-1.0f, half);
        level(1.0f, half);
    }
    void byte(uint8_t b) {
        period(true); // start bit
        for (int k = 0; k < 8; ++k) {
            if (b >> k & 1) {
                period(false);
                period(false);
            } else {
                period(true);
            }
        }
        for (int k = 0; k < 4; ++k) // two stop bits
            period(false);
    }

    // Renders the next step; false once the signal is over.
    bool step() {
        switch (stage) {
        case Stage::start:
            level(0.0f, gap);
            stage = Stage::next_byte;
            return true;
        case Stage::next_byte:
            if (i == tape.size()) {
                level(0.0f, post_save);
                level(0.0f, gap);
                if (!counting && pos > 0) // the part of a sample left
                    buf.push_back(float(acc / cycles_per_sample));
                stage = Stage::done;
                return true;
            }
            stage = Stage::byte;
            if (lead[i] != Lead::none) {
                if (lead[i] == Lead::header && i > 0) {
                    level(0.0f, post_save);
                    level(0.0f, gap);
                }
                level(0.0f, pre_leader);
                leader_left = lead[i] == Lead::header ? t.header_leader : t.data_leader;
                stage = Stage::leader;
            }
            return true;
        case Stage::leader: {
            const int32_t n = std::min(leader_left, LEADER_STEP);
            for (int32_t k = 0; k < n; ++k)
                period(false);
            leader_left -= n;
            if (leader_left == 0)
                stage = Stage::byte;
            return true;
        }
        case Stage::byte:
            byte(tape[i++]);
            stage = Stage::next_byte;
            return true;
        case Stage::done:
            break;
        }
        return false;
    }

    void rewind() {
        stage = Stage::start;
        i = 0;
        leader_left = 0;
        total = pos = acc = 0;
        buf.clear();
        head = 0;
    }
};

TapeSignalStream::TapeSignalStream(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed)
    : TapeSignalStream(tape, rate, tape_timing(speed), TAPE_PRE_LEADER_CYCLES,
                       TAPE_POST_SAVE_CYCLES, TAPE_GAP_SECONDS * TAPE_SIGNAL_CLOCK_HZ) {}

TapeSignalStream::TapeSignalStream(std::span<const uint8_t> tape, int32_t rate,
                                   const TapeTiming& timing, double pre_leader, double post_save,
                                   double gap)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.tape = tape;
    d.t = timing;
    d.cycles_per_sample = TAPE_SIGNAL_CLOCK_HZ / std::max(rate, 1);
    d.pre_leader = pre_leader;
    d.post_save = post_save;
    d.gap = gap;
    d.lead = leaders(tape);
    if (rate <= 0) {
        d.none = true;
        d.stage = Impl::Stage::done;
    }
}

TapeSignalStream::~TapeSignalStream() = default;

size_t TapeSignalStream::read(std::span<float> out) {
    Impl& d = *impl_;
    while (d.buf.size() - d.head < out.size() && d.step()) {
    }
    const size_t n = std::min(out.size(), d.buf.size() - d.head);
    std::copy_n(d.buf.begin() + long(d.head), n, out.begin());
    d.head += n;
    // What was read goes (the steps' samples seldom end where a read does).
    if (d.head == d.buf.size() || d.head >= TAPE_RENDER_CHUNK) {
        d.buf.erase(d.buf.begin(), d.buf.begin() + long(d.head));
        d.head = 0;
    }
    return n;
}

void TapeSignalStream::rewind() {
    impl_->rewind();
}

int64_t TapeSignalStream::length() const {
    if (impl_->none)
        return 0;
    Impl d;
    d.tape = impl_->tape;
    d.t = impl_->t;
    d.cycles_per_sample = impl_->cycles_per_sample;
    d.pre_leader = impl_->pre_leader;
    d.post_save = impl_->post_save;
    d.gap = impl_->gap;
    d.lead = impl_->lead;
    d.counting = true;
    while (d.step()) {
    }
    // Whole samples, and the part of one that the end gives.
    return int64_t(std::ceil(d.total / d.cycles_per_sample - 1e-6));
}

namespace {

std::vector<float> render_all(TapeSignalStream& stream) {
    std::vector<float> out;
    std::vector<float> piece(TAPE_RENDER_CHUNK);
    while (const size_t n = stream.read(piece))
        out.insert(out.end(), piece.begin(), piece.begin() + long(n));
    return out;
}

} // namespace

std::vector<float> tape_signal_render(std::span<const uint8_t> tape, int32_t rate,
                                      TapeSpeed speed) {
    TapeSignalStream stream(tape, rate, speed);
    return render_all(stream);
}

std::vector<float> tape_signal_render_timed(std::span<const uint8_t> tape, int32_t rate,
                                            const TapeTiming& timing, int32_t silence_cycles) {
    TapeSignalStream stream(tape, rate, timing, silence_cycles, silence_cycles, silence_cycles);
    return render_all(stream);
}

int64_t tape_signal_length(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed) {
    return TapeSignalStream(tape, rate, speed).length();
}

} // namespace quibel
