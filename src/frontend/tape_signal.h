// The cassette signal of BASIC 1.1's tape routines (docs/tape-signal.md):
// rendering a K7 byte stream as the signal the ROM writes. Decoding a
// recorded signal back into the bytes the ROM's reader would have received
// is tape_decoder.h's.
//
// A bit is one cell of the square wave on port 0xAF bit 0, each period low
// then high: a 0 is one long period, a 1 two short ones. A byte is a 0 (the
// start bit), the eight data bits from bit 0 up, and two 1s. A block of
// bytes follows a leader of short periods.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frontend/tape_decoder.h"

namespace quibel {

// Cycles of the Z80 clock the signal's timing is counted in.
inline constexpr double TAPE_SIGNAL_CLOCK_HZ = 4000000.0;

enum class TapeSpeed : uint8_t {
    slow, // 1200 bit/s, BASIC's default
    fast, // 2400 bit/s, chosen with CSAVE(2)
};

struct TapeTiming {
    int32_t short_half;    // cycles of each half of a short period
    int32_t long_half;     // cycles of each half of a long period
    int32_t header_leader; // short periods before a header
    int32_t data_leader;   // short periods before a data block
};

// Measured on the ROM's own routines (0x3AA9, 0x3A81) at 4 MHz.
inline constexpr TapeTiming TAPE_TIMING_SLOW = {836, 1668, 15360, 3840};
inline constexpr TapeTiming TAPE_TIMING_FAST = {420, 836, 31744, 7936};
// Silence (motor on, output low) the ROM leaves before each leader, and
// after the last block of a save before the motor stops.
inline constexpr int32_t TAPE_PRE_LEADER_CYCLES = 1966900;
inline constexpr int32_t TAPE_POST_SAVE_CYCLES = 2109700;
// Extra pause a recorder leaves between two saves, and at both ends.
inline constexpr double TAPE_GAP_SECONDS = 1.0;

const TapeTiming& tape_timing(TapeSpeed speed);

// Renders `tape` as samples in -1..+1 at `rate` Hz. Each recording's
// header (and any bytes outside recordings) gets the long leader, its data
// block the short one, each after the ROM's silence; recordings are
// separated by TAPE_GAP_SECONDS. Edges fall between samples as area averages, so the
// timing survives any rate.
std::vector<float> tape_signal_render(std::span<const uint8_t> tape, int32_t rate,
                                      TapeSpeed speed = TapeSpeed::slow);

// The signal of tape_signal_render a piece at a time, as a reader asks for
// it (the memory it takes does not grow with the tape). `tape` must stay
// alive while the stream is read.
class TapeSignalStream {
  public:
    TapeSignalStream(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed);
    // Leaders of `timing`, silences of the lengths given (cycles).
    TapeSignalStream(std::span<const uint8_t> tape, int32_t rate, const TapeTiming& timing,
                     double pre_leader, double post_save, double gap);
    ~TapeSignalStream();
    TapeSignalStream(const TapeSignalStream&) = delete;
    TapeSignalStream& operator=(const TapeSignalStream&) = delete;
    // The next samples into `out`: as many as it holds but at the end of
    // the signal (then fewer, and 0 once it is over).
    size_t read(std::span<float> out);
    // Back to the signal's start.
    void rewind();
    // Samples of the whole signal, worked out from its timing without
    // rendering it (the last one may differ by a rounding).
    int64_t length() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
inline constexpr size_t TAPE_RENDER_CHUNK = 65536; // samples a reader may ask at a time
int64_t tape_signal_length(std::span<const uint8_t> tape, int32_t rate, TapeSpeed speed);

// The same with leaders of `timing` and silences of `silence_cycles`
// (small signals for tests and fuzz seeds).
std::vector<float> tape_signal_render_timed(std::span<const uint8_t> tape, int32_t rate,
                                            const TapeTiming& timing, int32_t silence_cycles);

} // namespace quibel
