#include "peripherals/tape_signal.h"

#include <algorithm>
#include <cmath>

#include "peripherals/tape_records.h"

namespace quibel {

const TapeTiming& tape_timing(TapeSpeed speed) {
    return speed == TapeSpeed::fast ? TAPE_TIMING_FAST : TAPE_TIMING_SLOW;
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

// Piecewise-constant levels turned into samples, each the average of the
// level over its interval, handed to the sink a buffer at a time.
struct Renderer {
    const TapeSampleSink& sink;
    double cycles_per_sample;
    double silence; // cycles before each leader
    std::vector<float> buf;
    bool counting = false; // only the cycles are summed, into `total`
    double total = 0;
    bool stopped = false; // the sink said stop
    double pos = 0;       // cycles into the current sample
    double acc = 0;       // integral of the level over them

    void push(float v) {
        buf.push_back(v);
        if (buf.size() == TAPE_RENDER_CHUNK)
            send();
    }
    void send() {
        if (!stopped && !buf.empty() && !sink(std::span<const float>(buf)))
            stopped = true;
        buf.clear();
    }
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
                push(float(acc / cycles_per_sample));
                acc = 0;
                pos = 0;
            }
        }
    }
    void period(const TapeTiming& t, bool long_period) {
        const int32_t half = long_period ? t.long_half : t.short_half;
        level(-1.0f, half);
        level(1.0f, half);
    }
    void byte(const TapeTiming& t, uint8_t b) {
        period(t, true); // start bit
        for (int i = 0; i < 8; ++i) {
            if (b >> i & 1) {
                period(t, false);
                period(t, false);
            } else {
                period(t, true);
            }
        }
        for (int i = 0; i < 4; ++i) // two stop bits
            period(t, false);
    }
    void leader(const TapeTiming& t, int32_t periods) {
        level(0.0f, silence);
        for (int32_t i = 0; i < periods; ++i)
            period(t, false);
    }
    void flush() {
        if (pos > 0) {
            push(float(acc / cycles_per_sample));
            acc = 0;
            pos = 0;
        }
        send();
    }
};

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

// Renders into `sink`, or with `length` only counts the samples there.
bool render(std::span<const uint8_t> tape, int32_t rate, const TapeTiming& t, double pre_leader,
            double post_save, double gap, const TapeSampleSink& sink, int64_t* length = nullptr) {
    if (rate <= 0)
        return true;
    Renderer r{sink, TAPE_SIGNAL_CLOCK_HZ / rate, pre_leader, {}};
    r.counting = length != nullptr;
    if (!r.counting)
        r.buf.reserve(TAPE_RENDER_CHUNK);
    r.level(0.0f, gap);
    const std::vector<Lead> lead = leaders(tape);
    for (size_t i = 0; i < tape.size() && !r.stopped; ++i) {
        if (lead[i] == Lead::header) {
            if (i > 0) {
                r.level(0.0f, post_save);
                r.level(0.0f, gap);
            }
            r.leader(t, t.header_leader);
        } else if (lead[i] == Lead::data) {
            r.leader(t, t.data_leader);
        }
        r.byte(t, tape[i]);
    }
    r.level(0.0f, post_save);
    r.level(0.0f, gap);
    if (r.counting) {
        // Whole samples, and the part of one that a flush gives.
        *length = int64_t(std::ceil(r.total / r.cycles_per_sample - 1e-6));
        return true;
    }
    r.flush();
    return !r.stopped;
}

std::vector<float> render_all(std::span<const uint8_t> tape, int32_t rate, const TapeTiming& t,
                              double pre_leader, double post_save, double gap) {
    std::vector<float> out;
    render(tape, rate, t, pre_leader, post_save, gap, [&out](std::span<const float> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    return out;
}

} // namespace

std::vector<float> tape_signal_render(std::span<const uint8_t> tape, int32_t rate,
                                      TapeSpeed speed) {
    return render_all(tape, rate, tape_timing(speed), TAPE_PRE_LEADER_CYCLES, TAPE_POST_SAVE_CYCLES,
                      TAPE_GAP_SECONDS * TAPE_SIGNAL_CLOCK_HZ);
}

std::vector<float> tape_signal_render_timed(std::span<const uint8_t> tape, int32_t rate,
                                            const TapeTiming& timing, int32_t silence_cycles) {
    return render_all(tape, rate, timing, silence_cycles, silence_cycles, silence_cycles);
}

bool tape_signal_render_to(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed,
                           const TapeSampleSink& sink) {
    return render(tape, rate, tape_timing(speed), TAPE_PRE_LEADER_CYCLES, TAPE_POST_SAVE_CYCLES,
                  TAPE_GAP_SECONDS * TAPE_SIGNAL_CLOCK_HZ, sink);
}

int64_t tape_signal_length(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed) {
    int64_t n = 0;
    render(tape, rate, tape_timing(speed), TAPE_PRE_LEADER_CYCLES, TAPE_POST_SAVE_CYCLES,
           TAPE_GAP_SECONDS * TAPE_SIGNAL_CLOCK_HZ, {}, &n);
    return n;
}

} // namespace quibel
