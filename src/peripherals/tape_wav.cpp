/*
 * Converts between tape bytes and WAV audio in both directions. On import, wav_parse checks the
 * chunks and leaves a view into the caller's buffer, wav_samples turns its frames into floats, and
 * tape_wav_decode runs them through a SignalDecoder. On export, export_size settles the sample
 * count first, since the header precedes the samples, and export_render then pushes header and
 * pieces into a callback that fills a vector or a file stream. The file functions at the end tell
 * a WAV from a raw tape image by its first four bytes.
 */
#include "peripherals/tape_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "state/user_file.h"

namespace quibel {

namespace {

// The top byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted
// left by 24 as an int would reach the sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> 8 * i));
}
void put_tag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(tag[i]));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int64_t CHUNK_FRAMES = 65536;

} // namespace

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
        // The limits are quoted as plain text, so they must be changed together with WAV_MIN_RATE
        // and WAV_MAX_RATE.
        return "the sample rate is outside 8000 to 96000 Hz";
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
    return "?";
}

// Walks the chunks from offset 12 to the data chunk, skipping those it does not know. `out` is
// filled as fields are read, so after an error it can hold a partial format. On success it has at
// least one frame, and its data points into `file`, which must outlive it.
WavError wav_parse(std::span<const uint8_t> file, WavView& out) {
    out = WavView{};
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return WavError::not_wav;
    size_t pos = 12;
    bool have_format = false;
    uint16_t format = 0;
    int32_t block_align = 0;
    while (true) {
        if (pos + 8 > file.size())
            return have_format ? WavError::no_data : WavError::truncated;
        const uint8_t* h = file.data() + pos;
        // Held in 64 bits so that adding a size near 4 GiB to an offset does not wrap in the tests
        // below.
        const uint64_t size = le32(h + 4);
        const size_t body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || body + size > file.size())
                return WavError::truncated;
            const uint8_t* f = file.data() + body;
            format = le16(f);
            out.channels = le16(f + 2);
            const uint32_t rate = le32(f + 4);
            block_align = le16(f + 12);
            out.bits = le16(f + 14);
            // The extensible layout keeps the real format code at offset 24 of the body, so the
            // chunk must have 40 bytes instead of 16. The tests below then treat both layouts
            // alike.
            if (format == FORMAT_EXTENSIBLE) {
                if (size < 40)
                    return WavError::truncated;
                format = le16(f + 24); // first bytes of the sub-format GUID
            }
            if (format != FORMAT_PCM && format != FORMAT_FLOAT)
                return WavError::compressed;
            out.is_float = format == FORMAT_FLOAT;
            if (out.channels < 1 || out.channels > WAV_MAX_CHANNELS)
                return WavError::bad_format;
            if (out.is_float ? out.bits != 32
                             : out.bits != 8 && out.bits != 16 && out.bits != 24 && out.bits != 32)
                return WavError::bad_format;
            out.frame_size = out.channels * (out.bits / 8);
            // The stored block size must agree with the computed one: 16-bit stereo gives 2 * (16
            // / 8) = 4. This refuses samples padded to wider containers, which wav_samples would
            // step through wrongly.
            if (block_align != out.frame_size)
                return WavError::bad_format;
            // Compared unsigned, before the cast: a rate of 0x80000000 or more would turn negative
            // as int32_t.
            if (rate < uint32_t(WAV_MIN_RATE) || rate > uint32_t(WAV_MAX_RATE))
                return WavError::rate_out_of_range;
            out.rate = int32_t(rate);
            have_format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            // The division by frame_size below relies on a format chunk having set it.
            if (!have_format)
                return WavError::no_format;
            // A declared size beyond the end of the file is no error: the bytes present are used
            // and data_cut is set. Only whole frames count, so 10 bytes of 4-byte frames give 2
            // frames and an 8-byte span.
            uint64_t avail = file.size() - body;
            if (size > avail)
                out.data_cut = true;
            else
                avail = size;
            out.frames = int64_t(avail / uint64_t(out.frame_size));
            if (out.frames < 1)
                return WavError::no_data;
            out.data = file.subspan(body, size_t(out.frames) * size_t(out.frame_size));
            return WavError::none;
        }
        // Chunks are padded to an even size.
        pos = body + size + (size & 1);
        if (pos > file.size())
            return have_format ? WavError::no_data : WavError::truncated;
    }
}

// Converts `count` frames of one channel to floats from -1 to 1. Nothing is checked here: the
// channel and the frame range must lie inside the view, and `out` must have room for `count`
// values.
void wav_samples(const WavView& wav, int32_t channel, int64_t first, int64_t count, float* out) {
    const int bytes = wav.bits / 8;
    const uint8_t* p = wav.data.data() + size_t(first) * size_t(wav.frame_size) + channel * bytes;
    const size_t step = size_t(wav.frame_size);
    switch (bytes) {
    case 1:
        // Eight-bit samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
        // becomes 127/128.
        for (int64_t i = 0; i < count; ++i, p += step)
            out[i] = (float(p[0]) - 128.0f) * (1.0f / 128.0f);
        break;
    case 2:
        for (int64_t i = 0; i < count; ++i, p += step)
            out[i] = float(int16_t(le16(p))) * (1.0f / 32768.0f);
        break;
    case 3:
        for (int64_t i = 0; i < count; ++i, p += step) {
            // The three bytes go to the top of the word so that the shift back by 8 carries the
            // sign down: FF FF FF gives 0xFFFFFF00, which is -256, then -1.
            const int32_t v =
                int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            out[i] = float(v >> 8) * (1.0f / 8388608.0f);
        }
        break;
    default:
        for (int64_t i = 0; i < count; ++i, p += step) {
            const uint32_t u = le32(p);
            if (wav.is_float) {
                float f;
                std::memcpy(&f, &u, 4);
                // NaN and infinities become silence, since clamp alone would let a NaN through and
                // it would spoil the sums in wav_loudest_channel.
                out[i] = std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
            } else {
                out[i] = float(double(int32_t(u)) * (1.0 / 2147483648.0));
            }
        }
        break;
    }
}

// Picks the channel with the largest variance, the mean square minus the squared mean, so a
// constant offset does not count as loudness: a channel stuck at 0.5 gives 0.25 - 0.5 * 0.5 = 0.
// It needs at least one frame, which wav_parse ensures, as the sums are divided by the frame
// count.
int32_t wav_loudest_channel(const WavView& wav) {
    int32_t best = 0;
    // Starting below zero takes channel 0 first even when it is silent; the strict comparison then
    // keeps the lowest channel on a tie.
    double best_var = -1;
    std::vector<float> buf(size_t(std::min<int64_t>(wav.frames, CHUNK_FRAMES)));
    for (int32_t c = 0; c < wav.channels; ++c) {
        double sum = 0, sum2 = 0;
        for (int64_t f = 0; f < wav.frames; f += CHUNK_FRAMES) {
            const int64_t n = std::min(CHUNK_FRAMES, wav.frames - f);
            wav_samples(wav, c, f, n, buf.data());
            for (int64_t i = 0; i < n; ++i) {
                sum += buf[size_t(i)];
                sum2 += double(buf[size_t(i)]) * buf[size_t(i)];
            }
        }
        const double mean = sum / double(wav.frames);
        const double var = sum2 / double(wav.frames) - mean * mean;
        if (var > best_var) {
            best_var = var;
            best = c;
        }
    }
    return best;
}

// Builds the 44-byte header of a mono PCM file. A `bits` other than 8 is written as 16, the same
// rule as in wav_put_samples, so the two must change together. The byte count must fit 32 bits.
std::vector<uint8_t> wav_header(int64_t samples, int32_t rate, int32_t bits) {
    const uint32_t bytes = bits == 8 ? 1 : 2;
    const auto data_size = uint32_t(samples * bytes);
    std::vector<uint8_t> v;
    v.reserve(WAV_HEADER_SIZE);
    put_tag(v, "RIFF");
    // The RIFF size leaves out its own tag and size field, and includes the pad byte that the data
    // size omits: three 8-bit samples give 36 + 3 + 1 = 40 in a 48-byte file.
    put32(v, 36 + data_size + (data_size & 1));
    put_tag(v, "WAVE");
    put_tag(v, "fmt ");
    put32(v, 16);
    put16(v, FORMAT_PCM);
    put16(v, 1);
    put32(v, uint32_t(rate));
    put32(v, uint32_t(rate) * bytes);
    put16(v, uint16_t(bytes));
    put16(v, uint16_t(bytes * 8));
    put_tag(v, "data");
    put32(v, data_size);
    return v;
}

void wav_put_samples(std::span<const float> samples, int32_t bits, std::vector<uint8_t>& out) {
    // A real recorder's level: three quarters of full scale.
    for (float s : samples) {
        // Clamping first keeps the result inside the integer range: an input of 1.0 gives 223 in 8
        // bits and 24575 in 16.
        const float x = std::clamp(s, -1.0f, 1.0f) * 0.75f;
        if (bits == 8)
            out.push_back(uint8_t(std::lround(128.0f + x * 127.0f)));
        else
            put16(out, uint16_t(int16_t(std::lround(x * 32767.0f))));
    }
}

std::vector<uint8_t> wav_build(std::span<const float> samples, int32_t rate, int32_t bits) {
    std::vector<uint8_t> v = wav_header(int64_t(samples.size()), rate, bits);
    wav_put_samples(samples, bits, v);
    // wav_put_samples also serves exports made in pieces, so it does not pad; its caller adds the
    // byte after the last sample.
    if (bits == 8 && samples.size() % 2 != 0)
        v.push_back(0);
    return v;
}

// A negative `channel` asks for the loudest one. On return out.format still points into `file`, so
// the caller must keep the buffer or drop the view.
WavError tape_wav_decode(std::span<const uint8_t> file, int32_t channel, WavImport& out) {
    out = WavImport{};
    const WavError e = wav_parse(file, out.format);
    if (e != WavError::none)
        return e;
    const WavView& w = out.format;
    if (channel >= w.channels)
        return WavError::channel_out_of_range;
    out.channel = channel < 0 ? wav_loudest_channel(w) : channel;
    SignalDecoder d(w.rate);
    std::vector<float> buf(size_t(std::min<int64_t>(w.frames, CHUNK_FRAMES)));
    // The first pass shows the decoder the whole recording through measure and the second feeds it
    // the same chunks, so each feed comes after the last measure. Converting the samples twice
    // holds the float buffer to one chunk.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t f = 0; f < w.frames; f += CHUNK_FRAMES) {
            const int64_t n = std::min(CHUNK_FRAMES, w.frames - f);
            wav_samples(w, out.channel, f, n, buf.data());
            const std::span<const float> chunk(buf.data(), size_t(n));
            if (pass == 0)
                d.measure(chunk);
            else
                d.feed(chunk);
        }
    }
    out.decoded = d.finish();
    return WavError::none;
}

namespace {

// Checks the options and counts the samples of the export; the RIFF sizes
// are 32-bit.
WavError export_size(std::span<const uint8_t> tape, const WavExportOptions& options,
                     int64_t& samples) {
    if (options.bits != 8 && options.bits != 16)
        return WavError::bad_format;
    if (options.rate < WAV_MIN_RATE || options.rate > WAV_MAX_RATE)
        return WavError::rate_out_of_range;
    samples = tape_signal_length(tape, options.rate, options.speed);
    // Compared in 64 bits, before wav_header narrows the size to 32.
    if (samples * (options.bits / 8) > int64_t(WAV_MAX_DATA_SIZE))
        return WavError::too_large;
    return WavError::none;
}

// Renders the export into `put`, a header and pieces of samples: exactly
// the `samples` the header gives (a silent one added or one dropped when
// the count's rounding differs).
bool export_render(std::span<const uint8_t> tape, const WavExportOptions& options, int64_t samples,
                   const std::function<bool(std::span<const uint8_t>)>& put) {
    if (!put(wav_header(samples, options.rate, options.bits)))
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(TAPE_RENDER_CHUNK * 2);
    // Samples the header still promises. If it announced 1000 and the renderer makes 1001, the
    // last piece loses one; if it makes 999, `left` ends at 1 and one silent sample follows.
    int64_t left = samples;
    const bool done =
        tape_signal_render_to(tape, options.rate, options.speed, [&](std::span<const float> piece) {
            piece = piece.first(size_t(std::min<int64_t>(left, int64_t(piece.size()))));
            left -= int64_t(piece.size());
            bytes.clear();
            wav_put_samples(piece, options.bits, bytes);
            return put(bytes);
        });
    if (!done)
        return false;
    bytes.clear();
    // Silence goes through wav_put_samples because its value depends on the depth: 128 in 8 bits,
    // 0 in 16.
    const std::vector<float> silence(size_t(left), 0.0f);
    wav_put_samples(silence, options.bits, bytes);
    // A data chunk of an odd size is padded.
    if (options.bits == 8 && samples % 2 != 0)
        bytes.push_back(0);
    return bytes.empty() || put(bytes);
}

} // namespace

// Collects the export in a local vector and moves it to `out` at the end, so `out` keeps its old
// content on an error or when memory runs out.
WavError tape_wav_encode(std::span<const uint8_t> tape, const WavExportOptions& options,
                         std::vector<uint8_t>& out) {
    try {
        int64_t samples = 0;
        if (const WavError e = export_size(tape, options, samples); e != WavError::none)
            return e;
        std::vector<uint8_t> wav;
        // The extra 1 is room for the pad byte of an odd 8-bit export.
        wav.reserve(size_t(WAV_HEADER_SIZE + samples * (options.bits / 8) + 1));
        export_render(tape, options, samples, [&wav](std::span<const uint8_t> piece) {
            wav.insert(wav.end(), piece.begin(), piece.end());
            return true;
        });
        out = std::move(wav);
    } catch (const std::bad_alloc&) {
        return WavError::no_memory;
    }
    return WavError::none;
}

// Streams the export to disk without holding it whole. `why` may be null, and is set only when the
// file stream fails, not for refused options or lack of memory.
WavError tape_wav_export(std::span<const uint8_t> tape, const WavExportOptions& options,
                         const std::string& path, FileOutcome* why) {
    try {
        int64_t samples = 0;
        if (const WavError e = export_size(tape, options, samples); e != WavError::none)
            return e;
        UserFileStream file;
        FileOutcome r = user_file_stream_open(path, file);
        if (r)
            export_render(tape, options, samples, [&](std::span<const uint8_t> piece) {
                // `r` keeps the outcome of the latest write, so after a failure the test below
                // skips the commit and the cause goes to `why`. The stream's destructor then
                // abandons the output.
                r = user_file_stream_write(file, piece);
                return r.ok();
            });
        if (r)
            r = user_file_stream_commit(file);
        if (!r) {
            if (why)
                *why = r;
            return WavError::unwritable;
        }
    } catch (const std::bad_alloc&) {
        return WavError::no_memory;
    }
    return WavError::none;
}

// Reads a WAV or a raw tape image. The type is known only once the bytes are in, so the read uses
// the WAV limit, and a raw image is then held to its own.
WavError tape_source_read(const std::string& path, TapeSource& out, int32_t channel) {
    out = TapeSource{};
    std::vector<uint8_t> file;
    WavError e = tape_file_read(path, file, WAV_MAX_FILE_SIZE);
    if (e != WavError::none)
        return e;
    if (file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0) {
        e = tape_wav_decode(file, channel, out.wav);
        // The view points into the local `file`, which is gone on return, so it is dropped even
        // when decoding failed.
        out.wav.format.data = {};
        if (e != WavError::none)
            return e;
        out.from_wav = true;
        out.bytes = std::move(out.wav.decoded.bytes);
        out.bad = std::move(out.wav.decoded.bad);
        // A moved-from container has unspecified content, so both are cleared explicitly.
        out.wav.decoded.bytes.clear();
        out.wav.decoded.bad.clear();
        return WavError::none;
    }
    if (int64_t(file.size()) > K7_MAX_FILE_SIZE)
        return WavError::too_large;
    out.bytes = std::move(file);
    return WavError::none;
}

// Picks a kind by whether the tape cap covers max_size, then applies max_size itself, because the
// kind's cap may be higher. `out` is changed only on success.
WavError tape_file_read(const std::string& path, std::vector<uint8_t>& out, int64_t max_size) {
    const UserFileKind kind = max_size <= user_file_cap(UserFileKind::tape)
                                  ? UserFileKind::tape
                                  : UserFileKind::tape_recording;
    std::vector<uint8_t> bytes;
    const FileOutcome r = user_file_read(path, kind, bytes);
    if (r.error == FileError::too_large || (r && int64_t(bytes.size()) > max_size))
        return WavError::too_large;
    if (!r)
        return WavError::unreadable;
    out = std::move(bytes);
    return WavError::none;
}

WavError tape_file_write(const std::string& path, std::span<const uint8_t> data) {
    return user_file_write(path, data) ? WavError::none : WavError::unwritable;
}

// Makes the same four-byte test as tape_source_read. A short or unreadable file counts as not WAV,
// and a true result can still end in not_wav, since only wav_parse checks for WAVE.
bool tape_file_is_wav(const std::string& path) {
    std::vector<uint8_t> head;
    return user_file_read_prefix(path, 4, head) && head.size() == 4 &&
           std::memcmp(head.data(), "RIFF", 4) == 0;
}

} // namespace quibel
