/*
 * Maps each WavError value to one fixed English sentence, returned as a string literal, so the
 * pointer stays valid for the whole run and is not to be freed.
 */
#include "frontend/wav_error.h"

namespace quibel {

const char* wav_error_text(WavError e) {
    switch (e) {
    case WavError::none:
        return "no error";
    case WavError::not_wav:
        return "not a WAV file (no RIFF/WAVE signature)";
    case WavError::truncated:
        return "the WAV file is cut short inside its header";
    case WavError::no_format:
        return "the WAV file has no format chunk before its data";
    case WavError::compressed:
        return "compressed WAV: only PCM (8, 16, 24 or 32 bits) and 32-bit float are read";
    case WavError::bad_format:
        return "the WAV format makes no sense (channels, bits or block size)";
    case WavError::rate_out_of_range:
        // The limits are written out in the text, so a change to the accepted rates has to be
        // repeated here.
        return "the sample rate is outside 8000 to 96000 Hz";
    case WavError::rate_too_low_for_speed:
        // At 16000 Hz a sample lasts 62.5 us, which leaves 3.36 samples for a 210 us period.
        return "2400 bit/s needs a sample rate of 16000 Hz or more (its short period lasts 210 "
               "us, which fewer samples cannot carry)";
    case WavError::no_data:
        return "the WAV file holds no samples";
    case WavError::channel_out_of_range:
        return "the WAV file has no such channel";
    case WavError::too_large:
        return "the file is too large";
    case WavError::unreadable:
        return "the file cannot be read";
    case WavError::unwritable:
        return "the file cannot be written";
    case WavError::no_memory:
        return "not enough memory";
    case WavError::cancelled:
        return "cancelled";
    }
    // Reached only by a number that matches no case above.
    return "?";
}

} // namespace quibel
