// Why a WAV recording of a tape cannot be read or written, with its English
// wording for the tools (quibel-tape, the headless tool) and logs.
#pragma once

#include "frontend/library.h"

#include <cstdint>

namespace quibel {

enum class WavError : uint8_t {
    none,
    not_wav,    // no RIFF/WAVE signature
    truncated,  // the file ends inside a chunk header or the format chunk
    no_format,  // no "fmt " chunk before the data
    compressed, // a format other than PCM or 32-bit float
    bad_format, // channels, bits or block size that make no sense
    rate_out_of_range,
    rate_too_low_for_speed, // 2400 bit/s below WAV_MIN_RATE_FAST
    no_data,                // no "data" chunk, or not one whole frame in it
    channel_out_of_range,
    too_large,
    unreadable, // the file could not be read
    unwritable, // the file could not be written
    no_memory,  // the conversion ran out of memory (nothing was written)
    cancelled,  // the caller's progress check said stop
};

// English text of an error, for tools and logs.
const char* wav_error_text(WavError e);

} // namespace quibel
