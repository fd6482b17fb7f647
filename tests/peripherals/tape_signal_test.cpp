// The tape signal: K7 -> signal -> K7 round trips at both speeds, the
// degraded recordings a real tape gives, and the export read back by
// BASIC 1.1's own tape reader running on the emulated Z80.
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/z80_run.h"
#include "frontend/basic_listing.h"
#include "frontend/firmware_files.h"
#include "frontend/frontend_system.h"
#include "frontend/settings_file.h"
#include "frontend/tape_records.h"
#include "frontend/tape_signal.h"
#include "frontend/tape_wav.h"
#include "machine/scheduler.h"
#include "machine/system.h"
#include "support/test_env.h"

namespace quibel {
namespace {

using Bytes = std::vector<uint8_t>;
using Signal = std::vector<float>;

constexpr int32_t RATE = 44100;

// Two BASIC programs around a memory dump whose bytes include the sync
// values and long runs of 0x00 and 0xFF.
Bytes several_recordings() {
    Bytes program;
    EXPECT_EQ(basic_tokenize("10 PRINT \"HELLO\"\n20 GOTO 10\n", program).error, BasicError::none);
    Bytes tape = tape_make_recording(K7_TYPE_BASIC, "HELLO", BASIC_PROGRAM_START, program);
    Bytes dump(300);
    std::mt19937 rng(7);
    for (size_t i = 0; i < dump.size(); ++i)
        dump[i] = i < 20 ? 0x00 : i < 40 ? 0xFF : i < 52 ? 0xD3 : uint8_t(rng());
    Bytes m = tape_make_recording('M', "DUMP", 0x7000, dump);
    tape.insert(tape.end(), m.begin(), m.end());
    EXPECT_EQ(basic_tokenize("1 FOR I=1 TO 9:PRINT I:NEXT\n", program).error, BasicError::none);
    Bytes b = tape_make_recording(K7_TYPE_BASIC, "COUNT", BASIC_PROGRAM_START, program);
    tape.insert(tape.end(), b.begin(), b.end());
    return tape;
}

// What CSAVE"AB" of 10 PRINT"HI" writes in BASIC 1.1.
const Bytes CSAVE_AB = {
    0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0x20, 0x41, 0x42, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x49, 0x0C, 0x00, 0xC3, 0x01,
    0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0xD6, 0x06, 0x4A, 0x0A, 0x00, 0x94, 0x22,
    0x48, 0x49, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(TapeSignal, RoundTripsAtBothSpeedsAndSeveralRates) {
    const Bytes tapes[] = {CSAVE_AB, several_recordings(), Bytes{0x55}};
    struct Case {
        TapeSpeed speed;
        int32_t rate;
    };
    const Case cases[] = {{TapeSpeed::slow, 44100},
                          {TapeSpeed::fast, 44100},
                          {TapeSpeed::slow, 22050},
                          {TapeSpeed::fast, 96000},
                          {TapeSpeed::slow, 8000}};
    for (const Bytes& tape : tapes)
        for (const Case& c : cases) {
            const DecodeResult r =
                tape_signal_decode(tape_signal_render(tape, c.rate, c.speed), c.rate);
            EXPECT_EQ(r.bytes, tape)
                << "rate " << c.rate << " fast " << (c.speed == TapeSpeed::fast);
            EXPECT_TRUE(r.bad.empty());
            ASSERT_FALSE(r.blocks.empty());
            EXPECT_NEAR(r.blocks[0].bit_rate, c.speed == TapeSpeed::fast ? 2392 : 1199, 40);
        }
}

TEST(TapeSignal, LeadersAndSilencesAreTheRomsOwn) {
    // One byte at 4 cycles a sample: gap, silence, the header leader, 11
    // cells, silence, gap.
    const Signal s = tape_signal_render(Bytes{0x00}, 1000000);
    const TapeTiming& t = TAPE_TIMING_SLOW;
    const double expected = (2 * TAPE_GAP_SECONDS * 4e6 + TAPE_PRE_LEADER_CYCLES +
                             2.0 * t.short_half * t.header_leader + 9 * 2.0 * t.long_half +
                             4 * 2.0 * t.short_half + TAPE_POST_SAVE_CYCLES) /
                            4;
    EXPECT_NEAR(double(s.size()), expected, 1);
    // The leader starts low after the silence; the start bit follows it.
    const size_t lead = size_t((TAPE_GAP_SECONDS * 4e6 + TAPE_PRE_LEADER_CYCLES) / 4);
    const size_t half = size_t(t.short_half / 4), long_half = size_t(t.long_half / 4);
    EXPECT_EQ(s[lead - 1], 0.0f);
    EXPECT_EQ(s[lead], -1.0f);
    EXPECT_EQ(s[lead + half - 1], -1.0f);
    EXPECT_EQ(s[lead + half], 1.0f);
    const size_t start_bit = lead + 2 * half * size_t(t.header_leader);
    EXPECT_EQ(s[start_bit - 1], 1.0f);
    EXPECT_EQ(s[start_bit + long_half - 1], -1.0f);
    EXPECT_EQ(s[start_bit + long_half], 1.0f);
}

// ---------------------------------------------------------------------------
// Degraded recordings

Signal resample(const Signal& in, const std::function<double(double)>& factor) {
    Signal out;
    double pos = 0;
    while (pos + 1 < double(in.size())) {
        const size_t i = size_t(pos);
        const double f = pos - double(i);
        out.push_back(float(in[i] * (1 - f) + in[i + 1] * f));
        pos += factor(pos / double(in.size()));
    }
    return out;
}

// Low-pass (windowed sinc) then linear interpolation at the new rate.
Signal downsample(const Signal& in, int32_t from, int32_t to) {
    const int taps = 63;
    const double fc = 0.42 * to / from;
    std::vector<double> h(taps);
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        const double x = k - (taps - 1) / 2.0;
        const double sinc = x == 0 ? 2 * fc : std::sin(2 * M_PI * fc * x) / (M_PI * x);
        h[size_t(k)] = sinc * (0.5 - 0.5 * std::cos(2 * M_PI * k / (taps - 1)));
        sum += h[size_t(k)];
    }
    Signal filtered(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        double acc = 0;
        for (int k = 0; k < taps; ++k) {
            const long j = long(n) + k - (taps - 1) / 2;
            if (j >= 0 && j < long(in.size()))
                acc += h[size_t(k)] * in[size_t(j)];
        }
        filtered[n] = float(acc / sum);
    }
    const double step = double(from) / to;
    return resample(filtered, [&](double) { return step; });
}

double rms(const Signal& s) {
    double sum = 0;
    for (float x : s)
        sum += double(x) * x;
    return std::sqrt(sum / double(s.size()));
}

Signal with_noise(Signal s, double snr_db, uint32_t seed = 42) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, rms(s) / std::pow(10, snr_db / 20));
    for (float& x : s)
        x = float(x + noise(rng));
    return s;
}

// A mono or stereo 16-bit WAV; in stereo the signal is on the right.
Bytes wav16(const Signal& s, int32_t rate, bool stereo) {
    Bytes mono = wav_build(s, rate, 16);
    if (!stereo)
        return mono;
    Bytes out(mono.begin(), mono.begin() + 44);
    auto set32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(v >> 8 * i);
    };
    const uint32_t frames = uint32_t(s.size());
    set32(4, 36 + frames * 4);
    out[22] = 2;
    set32(28, uint32_t(rate) * 4);
    out[32] = 4;
    set32(40, frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        out.insert(out.end(), {0, 0});
        out.insert(out.end(), mono.begin() + 44 + long(2 * i), mono.begin() + 46 + long(2 * i));
    }
    return out;
}

struct Degraded {
    const char* name;
    std::function<Signal(const Signal&)> change;
    int32_t rate = RATE;
    bool stereo = false;
};

TEST(TapeSignal, DegradedRecordingsDecodeToTheSameBytes) {
    const Bytes tape = several_recordings();
    const Signal clean = tape_signal_render(tape, RATE);
    const Degraded table[] = {
        {"noise at 10 dB SNR", [](const Signal& s) { return with_noise(s, 10); }},
        {"DC offset of half the level",
         [](const Signal& s) {
             Signal o = s;
             for (float& x : o)
                 x = x * 0.6f + 0.3f;
             return o;
         }},
        {"inverted polarity",
         [](const Signal& s) {
             Signal o = s;
             for (float& x : o)
                 x = -x;
             return o;
         }},
        {"level falling to a tenth and back",
         [](const Signal& s) {
             Signal o = s;
             for (size_t i = 0; i < o.size(); ++i)
                 o[i] *= float(0.55 + 0.45 * std::cos(2 * M_PI * double(i) / (RATE * 7.0)));
             return o;
         }},
        {"10 % fast", [](const Signal& s) { return resample(s, [](double) { return 1.1; }); }},
        {"10 % slow", [](const Signal& s) { return resample(s, [](double) { return 0.9; }); }},
        {"drifting from 10 % slow to 10 % fast",
         [](const Signal& s) { return resample(s, [](double f) { return 0.9 + 0.2 * f; }); }},
        {"8 kHz", [](const Signal& s) { return downsample(s, RATE, 8000); }, 8000},
        {"stereo with a silent channel", [](const Signal& s) { return s; }, RATE, true},
    };
    for (const Degraded& d : table) {
        const Bytes file = wav16(d.change(clean), d.rate, d.stereo);
        WavImport imp;
        ASSERT_EQ(tape_wav_decode(file, -1, imp), WavError::none) << d.name;
        EXPECT_EQ(imp.decoded.bytes, tape) << d.name;
        EXPECT_TRUE(imp.decoded.bad.empty()) << d.name;
        if (d.stereo) {
            EXPECT_EQ(imp.channel, 1);
        }
    }
}

TEST(TapeSignal, ADropoutMarksOnlyTheRecordingItHits) {
    const Bytes tape = several_recordings();
    Signal s = tape_signal_render(tape, RATE);
    // Find where the dump's data block plays: its leader is the 4th one.
    const DecodeResult clean = tape_signal_decode(s, RATE);
    ASSERT_EQ(clean.blocks.size(), 6u);
    const DecodedBlock& dump = clean.blocks[3];
    const double mid = (dump.start_seconds + dump.end_seconds) / 2 + 0.8;
    // 50 ms of hiss in place of the signal: about five bytes.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> hiss(-0.05f, 0.05f);
    for (size_t i = size_t(mid * RATE); i < size_t((mid + 0.05) * RATE); ++i)
        s[i] = hiss(rng);
    const DecodeResult r = tape_signal_decode(s, RATE);
    ASSERT_EQ(r.bytes.size(), tape.size());
    ASSERT_FALSE(r.bad.empty());
    EXPECT_LE(r.bad.size(), 8u);
    for (size_t i = 0; i < tape.size(); ++i)
        if (!std::binary_search(r.bad.begin(), r.bad.end(), int32_t(i))) {
            EXPECT_EQ(r.bytes[i], tape[i]) << i;
        }
    const auto recs = tape_recordings(r.bytes, r.bad);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].state, RecordingState::ok);
    EXPECT_EQ(recs[1].state, RecordingState::damaged_bytes);
    EXPECT_EQ(recs[1].bad, r.bad);
    EXPECT_EQ(recs[2].state, RecordingState::ok);
}

// At 6 dB SNR the hiss between recordings is no silence: each block must
// still end where its carrier does, with its own bytes only, and a byte
// whose framing noise broke (a period split or merged, a start or stop bit
// lost) is marked, never dropped or given as good. Each seed once decoded
// wrong.
TEST(TapeSignal, AtSixDecibelsNoiseBetweenRecordingsAddsNothingAndDamageIsMarked) {
    const Bytes tape = several_recordings();
    const Signal clean = tape_signal_render(tape, RATE);
    const DecodeResult reference = tape_signal_decode(clean, RATE);
    ASSERT_EQ(reference.blocks.size(), 6u);
    const auto recordings = tape_recordings(tape);
    for (uint32_t seed : {2u, 11u, 19u, 22u, 25u, 80u}) {
        WavImport imp;
        ASSERT_EQ(tape_wav_decode(wav16(with_noise(clean, 6, seed), RATE, false), -1, imp),
                  WavError::none);
        const DecodeResult& r = imp.decoded;
        ASSERT_EQ(r.blocks.size(), reference.blocks.size()) << "seed " << seed;
        for (size_t b = 0; b < r.blocks.size(); ++b) {
            const DecodedBlock& got = r.blocks[b];
            const DecodedBlock& want = reference.blocks[b];
            EXPECT_NEAR(got.end_seconds, want.end_seconds, 0.05)
                << "seed " << seed << " block " << b;
            ASSERT_EQ(got.byte_count, want.byte_count) << "seed " << seed << " block " << b;
        }
        for (size_t i = 0; i < tape.size(); ++i)
            if (r.bytes[i] != tape[i]) {
                EXPECT_TRUE(std::binary_search(r.bad.begin(), r.bad.end(), int32_t(i)))
                    << "seed " << seed << ": byte " << i << " wrong and not marked";
            }
        const auto got = tape_recordings(r.bytes, r.bad);
        ASSERT_EQ(got.size(), recordings.size()) << "seed " << seed;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].state == RecordingState::ok) {
                EXPECT_TRUE(std::equal(recording_data(r.bytes, got[i]).begin(),
                                       recording_data(r.bytes, got[i]).end(),
                                       recording_data(tape, recordings[i]).begin()))
                    << "seed " << seed << ": recording " << i << " said ok";
            }
    }
}

// Short blocks one after another without silence, as a crafted recording
// has them: every block is kept, whatever their number.
TEST(TapeSignal, BlocksWithoutSilenceBetweenThemAllDecode) {
    const TapeTiming& t = TAPE_TIMING_FAST;
    const double per_sample = TAPE_SIGNAL_CLOCK_HZ / RATE;
    Signal s(size_t(RATE / 2), 0.0f);
    auto level = [&](float v, int32_t cycles) {
        s.insert(s.end(), size_t(std::lround(cycles / per_sample)), v);
    };
    auto period = [&](bool is_long) {
        level(-1, is_long ? t.long_half : t.short_half);
        level(1, is_long ? t.long_half : t.short_half);
    };
    Bytes expected;
    for (int block = 0; block < 300; ++block) {
        for (int i = 0; i < 80; ++i)
            period(false);
        for (uint8_t b : {uint8_t(0xD3), uint8_t(block)}) {
            expected.push_back(b);
            period(true);
            for (int i = 0; i < 8; ++i) {
                if (b >> i & 1) {
                    period(false);
                    period(false);
                } else {
                    period(true);
                }
            }
            for (int i = 0; i < 4; ++i)
                period(false);
        }
    }
    s.insert(s.end(), size_t(RATE / 2), 0.0f);
    const DecodeResult r = tape_signal_decode(s, RATE);
    EXPECT_EQ(r.bytes, expected);
    EXPECT_TRUE(r.bad.empty());
    EXPECT_EQ(r.blocks.size(), 300u);
}

TEST(TapeSignal, SilenceHissAndNoiseGiveNothing) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    Signal noise(RATE * 5);
    for (float& x : noise)
        x = u(rng);
    Signal tone(RATE * 3); // a steady 1 kHz tone: no leader
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2 * M_PI * 1000.0 * double(i) / RATE));
    for (const Signal& s : {Signal(RATE * 2, 0.0f), noise, tone})
        EXPECT_TRUE(tape_signal_decode(s, RATE).bytes.empty());
}

// ---------------------------------------------------------------------------
// The exported signal read by the ROM's own tape routines.

// The machine's bus with the cassette input (port 0xAF bit 7) playing
// `signal`, timed by the cycles the loop below counts. The samples are
// joined by straight lines, as a player's output filter smooths them.
struct PlayingBus {
    MachineBus machine;
    const Signal& signal;
    int32_t rate;
    int64_t cycles = 0;
    uint8_t read(uint16_t a) { return machine.read(a); }
    void write(uint16_t a, uint8_t v) { machine.write(a, v); }
    uint8_t in(uint16_t port) {
        if ((port & 0xFF) != PORT_SOUND)
            return machine.in(port);
        const double x = double(cycles) * rate / TAPE_SIGNAL_CLOCK_HZ - 0.5;
        const size_t i = x > 0 ? size_t(x) : 0;
        if (i + 1 >= signal.size())
            return 0x00;
        const double f = x - double(i);
        return signal[i] * (1 - f) + signal[i + 1] * f > 0 ? 0x80 : 0x00;
    }
    void out(uint16_t port, uint8_t v) { machine.out(port, v); }
    void trap(CpuRegs& r) { machine.trap(r); }
};

// Calls the ROM routine at `addr` until it returns; false on its error
// return (carry) or when the signal ends first.
bool call_rom(System& sys, PlayingBus& bus, uint16_t addr, uint8_t& a) {
    CpuRegs& c = sys.cpu;
    c.sp = 0x6FFE;
    bus_write(sys, 0x6FFE, 0xFE);
    bus_write(sys, 0x6FFF, 0xFF);
    c.pc = addr;
    const int64_t end = int64_t(double(bus.signal.size()) / bus.rate * TAPE_SIGNAL_CLOCK_HZ);
    while (c.pc != 0xFFFE) {
        bus.cycles += 2 - cpu_run(c, bus, 1);
        if (bus.cycles > end)
            return false;
    }
    a = c.a;
    return (c.f & 1) == 0;
}

TEST(TapeSignal, TheRomsReaderLoadsTheExport) {
    QUIBEL_REQUIRE_FIRMWARE(fw);
    auto sys = std::make_unique<FrontendSystem>();
    settings_defaults(*sys);
    firmware_load(sys->core, std::span<const std::filesystem::path>(&fw, 1));
    ASSERT_TRUE(sys->core.firmware.has_basic11);
    set_line_period(sys->core);
    machine_set_ram_bounds(sys->core);
    hard_reset(sys->core);
    for (int i = 0; i < 20000; ++i)
        scheduler_run(sys->core, sys->core.options.clock_khz / 20);
    // Undo the traps: the routines' own first two bytes.
    uint8_t* rom = sys->core.machine.rom;
    rom[0x3AF3] = 0x3E, rom[0x3AF4] = 0x02;
    rom[0x3B48] = 0x3A, rom[0x3B49] = 0x2E;
    machine_map_memory(sys->core);
    sys->core.cpu.state = 0; // interrupts off, as the ROM's loader runs them

    for (TapeSpeed speed : {TapeSpeed::slow, TapeSpeed::fast}) {
        // Header and a short data block at 44100 Hz, both read back.
        const Signal s = tape_signal_render(CSAVE_AB, RATE, speed);
        PlayingBus bus{MachineBus{sys->core}, s, RATE};
        Bytes got;
        uint8_t a = 0;
        for (int block = 0; block < 2; ++block) {
            ASSERT_TRUE(call_rom(sys->core, bus, 0x3AF3, a)) << "leader " << block;
            for (int i = 0; i < 32; ++i) {
                ASSERT_TRUE(call_rom(sys->core, bus, 0x3B48, a)) << "byte " << got.size();
                got.push_back(a);
            }
        }
        EXPECT_EQ(got, CSAVE_AB);
    }
}

} // namespace
} // namespace quibel
