// WAV recordings on arbitrary bytes: the RIFF parser and the sample
// conversion of every format it accepts, the signal decoder on what it
// yields (on the raw bytes as 8-bit samples when they are no WAV file), and
// the recordings found in the result. The view of the samples stays inside
// the input, undecodable positions inside the bytes, blocks in order.
#include <cstdlib>
#include <span>
#include <vector>

#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);
    WavImport imp;
    const WavError e = tape_wav_decode(in, -1, imp);
    if (e == WavError::none) {
        const WavView& w = imp.format;
        if (w.data.data() < data || w.data.data() + w.data.size() > data + size ||
            int64_t(w.data.size()) != w.frames * w.frame_size || imp.channel >= w.channels)
            std::abort();
    } else {
        if (wav_error_text(e)[0] == '?')
            std::abort();
        std::vector<float> samples(size);
        for (size_t i = 0; i < size; ++i)
            samples[i] = (float(data[i]) - 128.0f) / 128.0f;
        imp.decoded = tape_signal_decode(samples, 8000);
    }
    const DecodeResult& d = imp.decoded;
    for (size_t i = 0; i < d.bad.size(); ++i)
        if (d.bad[i] < 0 || size_t(d.bad[i]) >= d.bytes.size() ||
            (i > 0 && d.bad[i] <= d.bad[i - 1]))
            std::abort();
    int32_t next = 0;
    for (const DecodedBlock& b : d.blocks) {
        if (b.first_byte != next || b.byte_count <= 0 || b.end_seconds < b.start_seconds)
            std::abort();
        next += b.byte_count;
    }
    if (size_t(next) != d.bytes.size())
        std::abort();
    for (const TapeRecording& r : tape_recordings(d.bytes, d.bad))
        if (r.offset < 0 || r.end > int32_t(d.bytes.size()) || r.end <= r.offset ||
            recording_data(d.bytes, r).size() > r.length)
            std::abort();
    return 0;
}
