// Decoding a recorded tape signal (docs/tape-signal.md) back into the
// bytes BASIC 1.1's reader would have received: edges found in the
// samples, decoded one at a time in both polarities, the cleaner of two
// blocks that overlap kept. Time is linear in the signal's length and the
// memory that of the bytes decoded.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quibel {

// One stretch of signal decoded from a leader to the next silence.
struct DecodedBlock {
    double start_seconds = 0; // where its leader starts
    double end_seconds = 0;
    int32_t first_byte = 0; // index in DecodeResult::bytes
    int32_t byte_count = 0;
    double bit_rate = 0;   // measured bits per second
    bool inverted = false; // decoded from the rising edges
};

struct DecodeResult {
    std::vector<uint8_t> bytes; // the K7 byte stream
    std::vector<int32_t> bad;   // positions in `bytes` that could not be decoded (0x00 there)
    std::vector<DecodedBlock> blocks;
};

// Decodes `samples` (any level, DC offset or polarity) taken at `rate` Hz.
DecodeResult tape_signal_decode(std::span<const float> samples, int32_t rate);

// The same in pieces, for signals converted chunk by chunk: every chunk
// goes once through `measure` (the level the hiss floor is set from), then
// once through `feed`, in order.
class SignalDecoder {
  public:
    explicit SignalDecoder(int32_t rate);
    ~SignalDecoder();
    SignalDecoder(const SignalDecoder&) = delete;
    SignalDecoder& operator=(const SignalDecoder&) = delete;
    void measure(std::span<const float> samples);
    void feed(std::span<const float> samples);
    DecodeResult finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quibel
