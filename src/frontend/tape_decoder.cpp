#include "frontend/tape_decoder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace quibel {

namespace {

// Periods between edges of one direction, classified against the short
// period `ref` the leader set.
enum class Cell : uint8_t { glitch, short_p, long_p, gap };

Cell classify(double p, double ref) {
    if (p < 0.5 * ref)
        return Cell::glitch;
    if (p < 1.5 * ref)
        return Cell::short_p;
    if (p < 2.6 * ref)
        return Cell::long_p;
    return Cell::gap;
}

constexpr double TWO_PI = 6.283185307179586;
constexpr int LEADER_MIN_PERIODS = 64;
// Silence that ends a block; shorter ones are dropouts inside it (the ROM
// leaves half a second between blocks).
constexpr double BLOCK_END_SECONDS = 0.2;
// The carrier not heard for this long is gone (the hiss between two
// recordings is no silence): the block ends where it was last heard. A
// dropout inside a block is shorter.
constexpr double CARRIER_LOST_SECONDS = 0.15;
// Short periods of the two speeds, with room for a drift beyond 10 %.
constexpr double SHORT_MIN_SECONDS = 0.00014;
constexpr double SHORT_MAX_SECONDS = 0.00060;
// More short periods in a row than bytes give (0xFF: 20): a leader.
constexpr int BYTE_SHORTS_MAX = 24;
// Edges a step may look at past the current one: a byte's 21 and room.
constexpr size_t LOOKAHEAD = 32;
// The edges already stepped over are dropped by this many at a time.
constexpr size_t DROP_EDGES = 4096;

struct Block {
    double start = 0, end = 0;
    double ref = 0;
    bool inverted = false;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> bad; // indices in bytes
    int32_t score() const { return int32_t(bytes.size()) - 3 * int32_t(bad.size()); }
};

// A leader: LEADER_MIN_PERIODS periods in a row, each within 20 % of
// their average.
struct LeaderRun {
    double start = 0; // time of its first edge
    int len = 0;
    double sum = 0;
    bool feed(double at, double p, double lo, double hi) {
        if (p < lo || p > hi || (len > 0 && std::fabs(p - sum / len) > 0.2 * (sum / len)))
            len = 0;
        if (p < lo || p > hi)
            return false;
        if (len == 0) {
            start = at;
            sum = 0;
        }
        sum += p;
        return ++len >= LEADER_MIN_PERIODS;
    }
    double average() const { return sum / len; }
};

// Decodes the edges of one direction as they come, one step at a time,
// keeping only the few edges a step looks at.
class BlockDecoder {
  public:
    BlockDecoder(double rate, bool inverted) : rate_(rate), inverted_(inverted) {}

    // An edge of this decoder's direction at `at`, the other direction's
    // last edge at `between` (the middle of the period it ends).
    void edge(double at, double between) {
        edges_.push_back({at, between});
        pump(false);
    }
    // The signal has ended.
    void finish() { pump(true); }
    std::vector<Block>& blocks() { return out_; }
    // No block still to come starts before this.
    double frontier() const {
        if (in_block_)
            return block_.start;
        if (hunt_.len > 0)
            return hunt_.start;
        if (k_ < edge_end())
            return t(k_);
        return edges_.empty() ? 0 : edges_.back().at;
    }

  private:
    double t(size_t k) const { return edges_[k - base_].at; }
    // The part of period k before its middle edge: a half for a real one.
    double first_half(size_t k) const { return (edges_[k + 1 - base_].between - t(k)) / period(k); }
    size_t edge_end() const { return base_ + edges_.size(); }
    double period(size_t k) const { return t(k + 1) - t(k); }
    bool more(size_t n = 1) const { return k_ + n < edge_end(); }

    void pump(bool last) {
        while (last ? more() : k_ + LOOKAHEAD < edge_end()) {
            if (in_block_)
                block_step();
            else
                hunt_step();
        }
        if (last && in_block_)
            end_block(edges_.empty() ? 0 : edges_.back().at);
        const size_t keep = in_block_ ? std::min(k_, carrier_k_) : k_;
        if (keep - base_ >= DROP_EDGES) {
            edges_.erase(edges_.begin(), edges_.begin() + long(keep - base_));
            base_ = keep;
        }
    }

    void hunt_step() {
        const double p = period(k_);
        const bool found =
            hunt_.feed(t(k_), p, SHORT_MIN_SECONDS * rate_, SHORT_MAX_SECONDS * rate_);
        ++k_;
        if (!found)
            return;
        block_ = Block{};
        block_.start = hunt_.start;
        block_.inverted = inverted_;
        ref_ = ref0_ = hunt_.average();
        in_block_ = true;
        shorts_ = 0;
        run_ = LeaderRun{};
        resync_ = false;
        pending_ = false;
        byte_time_ = 0;
        last_start_ = -1;
        heard_ = t(k_);
        carrier_k_ = k_;
        carrier_ = 1;
    }

    // Reads one byte from a start bit at k_; false at a framing fault or
    // gap, k_ then at the period that broke it.
    bool read_byte(uint8_t& value, bool& gap) {
        value = 0;
        gap = false;
        ++k_;                               // the start bit
        for (int bit = 0; bit < 9; ++bit) { // data bits and the first stop bit
            if (!more()) {
                gap = true;
                return false;
            }
            const Cell c = classify(period(k_), ref_);
            if (c == Cell::long_p && bit < 8) {
                // Half low, half high: not two short periods with the
                // edges between them missed.
                if (!even(k_, 0.3))
                    return false;
                ++k_;
                continue;
            }
            if (c != Cell::short_p) {
                gap = c == Cell::gap;
                return false;
            }
            if (!more(2)) {
                gap = true;
                return false;
            }
            const Cell c2 = classify(period(k_ + 1), ref_);
            if (c2 != Cell::short_p) {
                ++k_;
                gap = c2 == Cell::gap;
                return false;
            }
            // The two halves of a 1 fill one cell, as a 0's long period
            // does, each half low and half high (noise splitting a long
            // period gives two short ones of any length and shape).
            if (classify(period(k_) + period(k_ + 1), ref_) != Cell::long_p || !even(k_, 0.25) ||
                !even(k_ + 1, 0.25))
                return false;
            track(period(k_));
            track(period(k_ + 1));
            k_ += 2;
            if (bit < 8)
                value = uint8_t(value | 1 << bit);
        }
        // The second stop bit starts with a short period, unless the
        // recording ends there (its last edge may be lost in the silence).
        if (more()) {
            const Cell c = classify(period(k_), ref_);
            if (c == Cell::glitch || c == Cell::long_p)
                return false;
        }
        return true;
    }

    // Period k is low and high for about as long, within `margin` of a half.
    bool even(size_t k, double margin) const {
        const double h = first_half(k);
        return h > 0.5 - margin && h < 0.5 + margin;
    }

    // Follows the speed's drift, from the leader's and the bytes' own
    // short periods only, never beyond 25 % of what the leader measured.
    void track(double p) {
        if (p > 0.75 * ref_ && p < 1.25 * ref_)
            ref_ = std::clamp(ref_ + (p - ref_) / 32, 0.75 * ref0_, 1.3 * ref0_);
    }

    double byte_time() const { return byte_time_ > 0 ? byte_time_ : 22 * ref_; }

    // A start `at` a whole number of byte times after `from`.
    bool in_phase(double at, double from) const {
        const double x = (at - from) / byte_time();
        return std::round(x) >= 1 && std::fabs(x - std::round(x)) <= 0.25;
    }

    // A fault where a byte was due at `at`: the bytes from there are lost
    // until the decoder is in step again. A byte read after the last fault
    // but not yet confirmed is lost with them.
    void fault(double at) {
        if (pending_) {
            pending_ = false;
            resync_ = true;
            err_time_ = pending_err_;
        } else if (!resync_) {
            resync_ = true;
            err_time_ = at;
        }
    }

    // The byte read after a fault, or the first of a block, is kept (with
    // the bytes lost before it) once the next byte reads well too: noise,
    // or a leader with a missed edge, can pass for one byte, hardly for two
    // in step.
    void confirm_pending() {
        if (!pending_)
            return;
        for (int32_t i = 0; i < pending_lost_; ++i) {
            block_.bad.push_back(int32_t(block_.bytes.size()));
            block_.bytes.push_back(0);
        }
        block_.bytes.push_back(pending_value_);
        pending_ = false;
    }

    void byte_read(double start, uint8_t value) {
        const double d = last_start_ >= 0 ? start - last_start_ : 0;
        if (d > 20 * ref_ && d < 26 * ref_)
            byte_time_ = byte_time_ > 0 ? byte_time_ + (d - byte_time_) / 16 : d;
        const bool first = !resync_ && last_start_ < 0 && block_.bytes.empty();
        last_start_ = start;
        if (resync_ || first) {
            pending_ = true;
            pending_start_ = start;
            pending_value_ = value;
            pending_err_ = first ? start : err_time_;
            pending_lost_ =
                first ? 0 : int32_t(std::max(1.0, std::round((start - err_time_) / byte_time())));
            resync_ = false;
            return;
        }
        confirm_pending();
        // In step, but byte times after the last one: the bytes between
        // were lost (their start bits out of step).
        if (d > 0)
            for (double n = std::round(d / byte_time()); n > 1; --n) {
                block_.bad.push_back(int32_t(block_.bytes.size()));
                block_.bytes.push_back(0);
            }
        block_.bytes.push_back(value);
    }

    // The carrier: periods of the bytes' two lengths, each half low and half
    // high. Noise gives periods of any length and shape.
    void listen() {
        for (; carrier_k_ <= k_ && carrier_k_ + 1 < edge_end(); ++carrier_k_) {
            const Cell c = classify(period(carrier_k_), ref_);
            const bool like = (c == Cell::short_p || c == Cell::long_p) && even(carrier_k_, 0.2);
            carrier_ += ((like ? 1.0 : 0.0) - carrier_) / 8;
            if (like && carrier_ > 0.9)
                heard_ = t(carrier_k_ + 1);
        }
    }

    void block_step() {
        listen();
        const double p = period(k_);
        const Cell c = classify(p, ref_);
        if (c == Cell::gap && p > BLOCK_END_SECONDS * rate_) {
            end_block(t(k_));
            ++k_;
            return;
        }
        if (t(k_) - heard_ > CARRIER_LOST_SECONDS * rate_) {
            end_block(heard_);
            return;
        }
        if (c == Cell::gap) {
            // A dropout: the next byte was due one byte time after the
            // last one.
            if (last_start_ >= 0)
                fault(last_start_ + byte_time());
            shorts_ = 0;
            ++k_;
            return;
        }
        if (c == Cell::glitch) {
            ++k_;
            return;
        }
        if (run_.feed(t(k_), p, 0.75 * ref_, 1.25 * ref_) && run_.len == LEADER_MIN_PERIODS &&
            (!block_.bytes.empty() || resync_ || pending_)) {
            // A new leader: the next block starts with it.
            close_faults(run_.start);
            finish_block(run_.start);
            block_.start = run_.start;
            ref_ = ref0_ = run_.average();
            resync_ = false;
            byte_time_ = 0;
            last_start_ = -1;
        }
        if (c == Cell::short_p) {
            if (run_.len >= 16)
                track(p);
            ++shorts_;
            ++k_;
            return;
        }
        const size_t k0 = k_;
        const double start = t(k_);
        // Bytes follow each other at a steady pace: after the first one, a
        // start bit must fall a whole number of byte times later, and after
        // a fault it must also follow two stop bits.
        bool due = resync_ ? shorts_ >= 4 && in_phase(start, err_time_)
                           : last_start_ < 0 || in_phase(start, last_start_);
        if (!due && shorts_ > BYTE_SHORTS_MAX && block_.bytes.empty() && (pending_ || resync_)) {
            // Nothing kept yet, and what was read (or failed) is out of step
            // with this start bit after a stretch of leader: it was noise or
            // a missed edge in the leader. This may be the first byte.
            pending_ = false;
            resync_ = false;
            last_start_ = -1;
            due = true;
        }
        if (!due) {
            // A long period out of step: noise, or a missed edge in a
            // leader, which a leader outlasts.
            shorts_ = 0;
            ++k_;
            return;
        }
        shorts_ = 0;
        uint8_t value;
        bool gap;
        if (read_byte(value, gap)) {
            byte_read(start, value);
            return;
        }
        // A fault where a byte was due: damage, resynchronised on a later
        // byte. The periods after its start are read again.
        fault(start);
        k_ = k0 + 1;
    }

    // The block ends at `at`: the bytes lost in a fault before it count as
    // far as the carrier went on (a byte whose framing failed at the end is
    // marked, noise after the end adds nothing), and a byte read after the
    // fault is kept when the carrier went on to its end.
    void close_faults(double at) {
        const double end = std::min(heard_, at);
        if (pending_ && end >= pending_start_ + 0.75 * byte_time()) {
            confirm_pending();
        } else if (resync_ && !block_.bytes.empty()) {
            // Whole bytes of carrier only (its last edge may be lost in the
            // silence after it).
            for (double n = std::floor((end - err_time_) / byte_time() + 0.1); n >= 1; --n) {
                block_.bad.push_back(int32_t(block_.bytes.size()));
                block_.bytes.push_back(0);
            }
        }
        pending_ = false;
        resync_ = false;
    }

    void end_block(double at) {
        close_faults(at);
        finish_block(at);
        in_block_ = false;
        hunt_ = LeaderRun{};
    }

    void finish_block(double end) {
        block_.end = end;
        block_.ref = ref_;
        if (!block_.bytes.empty())
            out_.push_back(std::move(block_));
        block_ = Block{};
        block_.inverted = inverted_;
    }

    double rate_;
    bool inverted_;
    std::vector<Block> out_;
    struct Edge {
        double at;
        double between; // the other direction's edge before it
    };
    std::vector<Edge> edges_; // edges from base_ on
    size_t base_ = 0;
    size_t k_ = 0; // the edge the next step starts at
    bool in_block_ = false;
    LeaderRun hunt_; // looking for a leader
    Block block_;
    LeaderRun run_;  // inside a block: what may be the next block's leader
    int shorts_ = 0; // short periods since the last long one
    double ref_ = 0;
    double ref0_ = 0;      // as the leader measured it
    double heard_ = 0;     // last edge of the carrier
    size_t carrier_k_ = 0; // the next period the carrier's watch looks at
    double carrier_ = 0;   // how much the recent periods look like the carrier, 0 to 1
    bool resync_ = false;
    double err_time_ = 0;
    double byte_time_ = 0;
    double last_start_ = -1;
    bool pending_ = false; // a byte read after a fault, not yet confirmed
    double pending_start_ = 0;
    uint8_t pending_value_ = 0;
    int32_t pending_lost_ = 0;
    double pending_err_ = 0;
};

// Edge detector: DC removed by a high-pass, hiss softened by a low-pass,
// a Schmitt trigger whose threshold follows the signal's envelope; each
// edge is timed at the zero crossing that preceded the trigger.
struct EdgeDetector {
    double hp_a = 0, lp_a = 1;
    double env_decay = 0;
    float floor = 0;
    double hp = 0, lp = 0, env = 0;
    double prev = 0;
    double up_zc = 0, down_zc = 0;
    double last_up = 0, last_down = 0; // the last edges given
    int state = 0;
    int64_t n = 0;

    void init(int32_t rate, float peak) {
        hp_a = 1.0 - std::exp(-TWO_PI * 80.0 / rate);
        lp_a = rate >= 22050 ? 1.0 - std::exp(-TWO_PI * 8000.0 / rate) : 1.0;
        env_decay = std::exp(-1.0 / (0.01 * rate));
        floor = 0.02f * peak;
    }

    double filter(float x) {
        hp += hp_a * (x - hp);
        const double y = x - hp;
        lp += lp_a * (y - lp);
        return lp;
    }

    void feed(std::span<const float> xs, BlockDecoder& rising, BlockDecoder& falling) {
        for (float x : xs) {
            const double z = filter(x);
            const double az = std::fabs(z);
            env = az > env ? az : env * env_decay;
            const double th = std::max(0.3 * env, double(floor));
            const double t = double(n);
            if (prev <= 0 && z > 0)
                up_zc = t - 1 + (-prev) / (z - prev);
            else if (prev >= 0 && z < 0)
                down_zc = t - 1 + prev / (prev - z);
            if (state <= 0 && z > th) {
                rising.edge(up_zc, last_down);
                last_up = up_zc;
                state = 1;
            } else if (state >= 0 && z < -th) {
                falling.edge(down_zc, last_up);
                last_down = down_zc;
                state = -1;
            }
            prev = z;
            ++n;
        }
    }
};

// Both polarities decode the same stretches: of any two blocks that
// overlap the better is kept. Blocks that overlap in a chain are one group,
// settled (its blocks kept put in the result in time order) once neither
// decoder can give a block that reaches into it, so that only the blocks of
// the last few seconds wait. A group longer than GROUP_MAX blocks (blocks
// without silence between them, offset in the two polarities) is settled
// as far as it has ended; a later block overlapping one kept then goes.
constexpr size_t GROUP_MAX = 64;

class BlockSorter {
  public:
    explicit BlockSorter(int32_t rate) : rate_(rate) {}

    // Takes the finished blocks of both decoders and settles the groups
    // that end before `frontier`.
    void settle(std::vector<Block>& falling, std::vector<Block>& rising, double frontier) {
        for (std::vector<Block>* from : {&falling, &rising}) {
            for (Block& b : *from)
                pending_.push_back(std::move(b));
            from->clear();
        }
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Block& a, const Block& b) { return a.start < b.start; });
        size_t i = 0;
        while (i < pending_.size()) {
            double end = pending_[i].end;
            size_t j = i + 1;
            while (j < pending_.size() && pending_[j].start < end)
                end = std::max(end, pending_[j++].end);
            if (end > frontier) {
                // A block still to come may overlap the group.
                if (j - i > GROUP_MAX) {
                    size_t k = i;
                    while (k < j && pending_[k].end <= frontier)
                        ++k;
                    keep_best(i, k);
                    i = k;
                }
                break;
            }
            keep_best(i, j);
            i = j;
        }
        pending_.erase(pending_.begin(), pending_.begin() + long(i));
    }

    DecodeResult& result() { return result_; }

  private:
    // The group pending_[from, to): the best first (ties: the falling edges'
    // block, then the earlier), each kept unless it overlaps one kept. The
    // kept blocks never overlap, so one look at the kept block starting last
    // before a block's end tells whether it overlaps any (their ends rise
    // with their starts).
    void keep_best(size_t from, size_t to) {
        std::vector<const Block*> group;
        for (size_t k = from; k < to; ++k)
            group.push_back(&pending_[k]);
        std::stable_sort(group.begin(), group.end(), [](const Block* a, const Block* b) {
            if (a->score() != b->score())
                return a->score() > b->score();
            return !a->inverted && b->inverted;
        });
        std::vector<const Block*> kept;
        std::map<double, double> spans; // start -> largest end of the kept blocks starting there
        for (const Block* b : group) {
            if (b->start < kept_end_)
                continue; // overlaps a block already put
            auto next = spans.lower_bound(b->end);
            if (next != spans.begin() && std::prev(next)->second > b->start)
                continue;
            double& end = spans[b->start];
            end = std::max(end, b->end);
            kept.push_back(b);
        }
        std::sort(kept.begin(), kept.end(),
                  [](const Block* a, const Block* b) { return a->start < b->start; });
        for (const Block* b : kept) {
            put(*b);
            kept_end_ = std::max(kept_end_, b->end);
        }
    }

    void put(const Block& b) {
        DecodeResult& r = result_;
        DecodedBlock info;
        info.start_seconds = b.start / rate_;
        info.end_seconds = b.end / rate_;
        info.first_byte = int32_t(r.bytes.size());
        info.byte_count = int32_t(b.bytes.size());
        info.bit_rate = rate_ / (2 * b.ref);
        info.inverted = b.inverted;
        for (int32_t i : b.bad)
            r.bad.push_back(info.first_byte + i);
        r.bytes.insert(r.bytes.end(), b.bytes.begin(), b.bytes.end());
        r.blocks.push_back(info);
    }

    double rate_;
    double kept_end_ = -std::numeric_limits<double>::infinity(); // of the blocks put
    std::vector<Block> pending_;
    DecodeResult result_;
};

} // namespace

struct SignalDecoder::Impl {
    int32_t rate = 0;
    EdgeDetector meter; // pass 1: the filtered peak
    double peak = 0;
    EdgeDetector edges;
    bool started = false;
    BlockDecoder falling{1, false};
    BlockDecoder rising{1, true};
    BlockSorter sorter{1};
};

SignalDecoder::SignalDecoder(int32_t rate) : impl_(std::make_unique<Impl>()) {
    impl_->rate = rate > 0 ? rate : 1;
    impl_->meter.init(impl_->rate, 0);
    impl_->falling = BlockDecoder(impl_->rate, false);
    impl_->rising = BlockDecoder(impl_->rate, true);
    impl_->sorter = BlockSorter(impl_->rate);
}

SignalDecoder::~SignalDecoder() = default;

void SignalDecoder::measure(std::span<const float> samples) {
    double peak = impl_->peak;
    for (float x : samples)
        peak = std::max(peak, std::fabs(impl_->meter.filter(x)));
    impl_->peak = peak;
}

void SignalDecoder::feed(std::span<const float> samples) {
    if (!impl_->started) {
        impl_->edges.init(impl_->rate, float(impl_->peak));
        impl_->started = true;
    }
    Impl& d = *impl_;
    d.edges.feed(samples, d.rising, d.falling);
    d.sorter.settle(d.falling.blocks(), d.rising.blocks(),
                    std::min(d.falling.frontier(), d.rising.frontier()));
}

DecodeResult SignalDecoder::finish() {
    Impl& d = *impl_;
    d.falling.finish();
    d.rising.finish();
    d.sorter.settle(d.falling.blocks(), d.rising.blocks(), std::numeric_limits<double>::infinity());
    return std::move(d.sorter.result());
}

DecodeResult tape_signal_decode(std::span<const float> samples, int32_t rate) {
    if (rate <= 0)
        return {};
    SignalDecoder d(rate);
    d.measure(samples);
    d.feed(samples);
    return d.finish();
}

} // namespace quibel
