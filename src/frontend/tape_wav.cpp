/*
 * Turns WAV recordings into tape bytes and tape bytes into WAV files, with plain reading and
 * writing of tape files beside them. An import walks the RIFF chunks into a WavView, converts one
 * channel to floats and gives them to the SignalDecoder; a frame source hides whether the frames
 * come from memory or from disk. An export counts its samples first, because the header states the
 * sizes ahead of the data, then produces the bytes in pieces from a TapeSignalStream. Results are
 * WavError values, with the file layer's own outcome in the optional `why`.
 */
#include "frontend/tape_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "frontend/user_file.h"

namespace quibel {

namespace {

// The top byte is widened before its shift, since 0x80 << 24 does not fit a signed int. The bytes
// 44 AC 00 00 give 44100.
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
// Frames converted at a time while decoding, which bounds the sample buffers whatever the
// recording's length.
constexpr int64_t CHUNK_FRAMES = 65536;

// The RIFF structure of a file of `size` bytes, whose bytes `read(pos, n,
// to)` copies (false past the end): its format, and where its sample
// frames start.
template <class Read>
WavError parse_riff(uint64_t size, Read read, WavView& out, uint64_t& data_at) {
    // A failure leaves nothing of an earlier file in `out`, though fields read before the failure
    // stay set.
    out = WavView{};
    uint8_t head[12];
    if (size < 12 || !read(0, 12, head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return WavError::not_wav;
    // The size in the RIFF header is not consulted: the real file size bounds the walk, so a wrong
    // value there does no harm.
    uint64_t pos = 12;
    bool have_format = false;
    uint16_t format = 0;
    int32_t block_align = 0;
    while (true) {
        uint8_t h[8];
        if (pos + 8 > size || !read(pos, 8, h))
            return have_format ? WavError::no_data : WavError::truncated;
        // Held in 64 bits so that body + chunk cannot wrap, even for a chunk size of 0xFFFFFFFF.
        const uint64_t chunk = le32(h + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            uint8_t f[40];
            // The whole chunk must lie in the file, but at most the 40 bytes that `f` holds are
            // read from it.
            if (chunk < 16 || body + chunk > size || !read(body, std::min<uint64_t>(chunk, 40), f))
                return WavError::truncated;
            format = le16(f);
            out.channels = le16(f + 2);
            const uint32_t rate = le32(f + 4);
            block_align = le16(f + 12);
            out.bits = le16(f + 14);
            // An extensible header keeps its real format in the sub-format field, so the checks
            // below apply to that one.
            if (format == FORMAT_EXTENSIBLE) {
                if (chunk < 40)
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
            // Samples must be packed, since wav_convert finds a channel at channel * (bits / 8):
            // 24-bit stereo needs 2 * 3 = 6 bytes a frame, and 24-bit samples stored in 4-byte
            // slots are refused.
            if (block_align != out.frame_size)
                return WavError::bad_format;
            if (rate < uint32_t(WAV_MIN_RATE) || rate > uint32_t(WAV_MAX_RATE))
                return WavError::rate_out_of_range;
            out.rate = int32_t(rate);
            have_format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            // The data cannot be divided into frames without a format, so the format chunk has to
            // come first. The walk ends at the first data chunk.
            if (!have_format)
                return WavError::no_format;
            // What the file really holds after the chunk's header. A larger stated size, as when a
            // recording was cut short, is reduced to this and flagged in data_cut instead of
            // failing.
            uint64_t avail = size - body;
            if (chunk > avail)
                out.data_cut = true;
            else
                avail = chunk;
            // A partial frame at the end is dropped: 10 bytes of 4-byte frames count as 2.
            // frame_size is at least 1 here, thanks to the format checks.
            out.frames = int64_t(avail / uint64_t(out.frame_size));
            if (out.frames < 1)
                return WavError::no_data;
            data_at = body;
            return WavError::none;
        }
        // Chunks are padded to an even size.
        pos = body + chunk + (chunk & 1);
        // A skipped chunk that claims to run past the end finishes the walk, with the same two
        // results as running out of chunks.
        if (pos > size)
            return have_format ? WavError::no_data : WavError::truncated;
    }
}

} // namespace

// On success out.data covers whole frames only and points into `file`, which must outlive the
// view.
WavError wav_parse(std::span<const uint8_t> file, WavView& out) {
    uint64_t data_at = 0;
    const WavError e = parse_riff(
        file.size(),
        [file](uint64_t pos, uint64_t n, uint8_t* to) {
            if (pos + n > file.size())
                return false;
            std::memcpy(to, file.data() + pos, size_t(n));
            return true;
        },
        out, data_at);
    if (e == WavError::none)
        out.data = file.subspan(size_t(data_at), size_t(out.frames) * size_t(out.frame_size));
    return e;
}

// Nothing is checked here: the caller keeps `channel` below wav.channels and first + count within
// wav.frames.
void wav_samples(const WavView& wav, int32_t channel, int64_t first, int64_t count, float* out) {
    wav_convert(wav, wav.data.data() + size_t(first) * size_t(wav.frame_size), channel, count, out);
}

// `frames` points at the start of a frame. The pointer begins at the wanted channel's sample and
// advances by whole frames, so the other channels are stepped over.
void wav_convert(const WavView& wav, const uint8_t* frames, int32_t channel, int64_t count,
                 float* out) {
    const int bytes = wav.bits / 8;
    const uint8_t* p = frames + channel * bytes;
    const size_t step = size_t(wav.frame_size);
    switch (bytes) {
    // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    case 1:
        for (int64_t i = 0; i < count; ++i, p += step)
            out[i] = (float(p[0]) - 128.0f) * (1.0f / 128.0f);
        break;
    case 2:
        for (int64_t i = 0; i < count; ++i, p += step)
            out[i] = float(int16_t(le16(p))) * (1.0f / 32768.0f);
        break;
    case 3:
        // The three bytes go to the top of a 32-bit word so that the shift back down extends the
        // sign: FF FF FF becomes 0xFFFFFF00, which is -256, and >> 8 gives -1.
        for (int64_t i = 0; i < count; ++i, p += step) {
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
                // Clamping would let a NaN through, and a single one would spoil the sums in
                // loudest_channel, so non-finite values become silence.
                out[i] = std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
            } else {
                out[i] = float(double(int32_t(u)) * (1.0 / 2147483648.0));
            }
        }
        break;
    }
}

namespace {

// The frames of a WAV file, `count` from `first`, as raw bytes: from memory
// or read from the file into `buf`. Null when they cannot be read.
using FrameSource =
    std::function<const uint8_t*(int64_t first, int64_t count, std::vector<uint8_t>& buf)>;

// Runs `each` over the samples of `channel` in pieces, telling `progress`
// (when given) the part of `work` done; false when cancelled or unreadable.
template <class Each>
WavError for_samples(const WavView& wav, const FrameSource& frames, int32_t channel,
                     const TapeProgress& progress, double& done, double work, Each each) {
    std::vector<uint8_t> raw;
    std::vector<float> buf(size_t(std::min<int64_t>(wav.frames, CHUNK_FRAMES)));
    for (int64_t f = 0; f < wav.frames; f += CHUNK_FRAMES) {
        // The last piece is shorter: 70000 frames are handled as 65536 and then 4464.
        const int64_t n = std::min(CHUNK_FRAMES, wav.frames - f);
        const uint8_t* p = frames(f, n, raw);
        if (p == nullptr)
            return WavError::unreadable;
        wav_convert(wav, p, channel, n, buf.data());
        each(std::span<const float>(buf.data(), size_t(n)));
        // `done` belongs to the caller and keeps growing over successive passes, so the reported
        // part does not fall back to zero between them.
        done += double(n);
        if (progress && !progress(done / work))
            return WavError::cancelled;
    }
    return WavError::none;
}

// Picks the channel with the greatest variance, reading all the frames once per channel.
// Subtracting the squared mean keeps a constant offset from counting as loudness: a channel stuck
// at 0.5 has 0.25 - 0.25 = 0.
WavError loudest_channel(const WavView& wav, const FrameSource& frames,
                         const TapeProgress& progress, double& done, double work, int32_t& best) {
    best = 0;
    // Below any real variance, so channel 0 is chosen even when everything is silent. On a tie the
    // lower channel stays.
    double best_var = -1;
    for (int32_t c = 0; c < wav.channels; ++c) {
        double sum = 0, sum2 = 0;
        const WavError e =
            for_samples(wav, frames, c, progress, done, work, [&](std::span<const float> xs) {
                for (float x : xs) {
                    sum += x;
                    sum2 += double(x) * x;
                }
            });
        if (e != WavError::none)
            return e;
        const double mean = sum / double(wav.frames);
        const double var = sum2 / double(wav.frames) - mean * mean;
        if (var > best_var) {
            best_var = var;
            best = c;
        }
    }
    return WavError::none;
}

// Decodes the frames of a parsed WAV file (out.format set).
WavError decode_frames(const FrameSource& frames, int32_t channel, WavImport& out,
                       const TapeProgress& progress) {
    const WavView& w = out.format;
    if (channel >= w.channels)
        return WavError::channel_out_of_range;
    // A negative `channel` asks for the loudest one, which needs a search only when there are
    // several.
    const bool pick = channel < 0 && w.channels > 1;
    // Counted in frames read: two decoding passes, plus one per channel when searching. A stereo
    // file with no channel given is therefore read 4 times.
    const double work = double(w.frames) * (2 + (pick ? w.channels : 0));
    double done = 0;
    out.channel = channel < 0 ? 0 : channel;
    if (pick)
        if (const WavError e = loudest_channel(w, frames, progress, done, work, out.channel);
            e != WavError::none)
            return e;
    try {
        SignalDecoder d(w.rate);
        // The decoder gets the whole signal twice, first to measure it and then to decode it. The
        // second pass must not start before the first has seen every frame.
        for (int pass = 0; pass < 2; ++pass) {
            const WavError e = for_samples(w, frames, out.channel, progress, done, work,
                                           [&](std::span<const float> chunk) {
                                               if (pass == 0)
                                                   d.measure(chunk);
                                               else
                                                   d.feed(chunk);
                                           });
            if (e != WavError::none)
                return e;
        }
        out.decoded = d.finish();
    } catch (const std::bad_alloc&) {
        return WavError::no_memory;
    }
    return WavError::none;
}

} // namespace

// Builds a mono PCM header; any `bits` other than 8 means 16. The sizes are cast to 32 bits, so
// the caller must have limited `samples`, as export_size does.
std::vector<uint8_t> wav_header(int64_t samples, int32_t rate, int32_t bits) {
    const uint32_t bytes = bits == 8 ? 1 : 2;
    const auto data_size = uint32_t(samples * bytes);
    std::vector<uint8_t> v;
    v.reserve(WAV_HEADER_SIZE);
    put_tag(v, "RIFF");
    // Counts what follows this field: the other 36 header bytes, the data and its pad byte. Three
    // 8-bit samples give 36 + 3 + 1 = 40, while the data chunk's own size stays 3.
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
        // Full scale ends up as 24575 in 16 bits, and as 223 or 33 around 128 in 8 bits.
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
    // The pad byte that wav_header already counted in the RIFF size.
    if (bits == 8 && samples.size() % 2 != 0)
        v.push_back(0);
    return v;
}

WavError tape_wav_decode(std::span<const uint8_t> file, int32_t channel, WavImport& out,
                         const TapeProgress& progress) {
    out = WavImport{};
    const WavError e = wav_parse(file, out.format);
    if (e != WavError::none)
        return e;
    const WavView& w = out.format;
    // The frames are already in memory, so the source returns pointers into `file` and leaves the
    // buffer unused.
    return decode_frames(
        [&w](int64_t first, int64_t, std::vector<uint8_t>&) {
            return w.data.data() + size_t(first) * size_t(w.frame_size);
        },
        channel, out, progress);
}

// Reads the file piece by piece instead of loading it whole. `why` is written only when a call to
// the file layer failed; on success or on a format error it keeps what it held.
WavError tape_wav_decode_file(const std::string& path, int32_t channel, WavImport& out,
                              const TapeProgress& progress, FileOutcome* why) {
    out = WavImport{};
    UniqueFd in;
    int64_t size = 0;
    FileOutcome r = user_file_open_read(path, UserFileKind::tape_recording, in, size);
    if (!r) {
        if (why)
            *why = r;
        return r.error == FileError::too_large ? WavError::too_large : WavError::unreadable;
    }
    // Captures by reference, so the copy taken by parse_riff still leaves its outcome in `r`. A
    // short read returns false with `r` ok, which is how the end of the data is told apart from a
    // failing file.
    auto read = [&](uint64_t pos, uint64_t n, uint8_t* to) {
        size_t got = 0;
        r = user_file_read_at(in, int64_t(pos), std::span<uint8_t>(to, size_t(n)), got);
        return r.ok() && got == n;
    };
    uint64_t data_at = 0;
    if (const WavError e = parse_riff(uint64_t(size), read, out.format, data_at);
        e != WavError::none) {
        // A failed read looks like a truncated file to parse_riff, so the file error takes
        // precedence over its answer.
        if (!r && why)
            *why = r;
        return r ? e : WavError::unreadable;
    }
    const WavView& w = out.format;
    const WavError e = decode_frames(
        [&](int64_t first, int64_t count, std::vector<uint8_t>& buf) -> const uint8_t* {
            buf.resize(size_t(count) * size_t(w.frame_size));
            return read(data_at + uint64_t(first) * uint64_t(w.frame_size), buf.size(), buf.data())
                       ? buf.data()
                       : nullptr;
        },
        channel, out, progress);
    if (!r && why)
        *why = r;
    return e;
}

namespace {

// Checks the options and counts the samples of the export; the RIFF sizes
// are 32-bit.
WavError export_size(std::span<const uint8_t> tape, const WavExportOptions& options,
                     int64_t& samples) {
    // These checks come before the length is worked out, which depends on a usable rate.
    if (options.bits != 8 && options.bits != 16)
        return WavError::bad_format;
    if (options.rate < WAV_MIN_RATE || options.rate > WAV_MAX_RATE)
        return WavError::rate_out_of_range;
    if (options.speed == TapeSpeed::fast && options.rate < WAV_MIN_RATE_FAST)
        return WavError::rate_too_low_for_speed;
    samples = tape_signal_length(tape, options.rate, options.speed);
    // Compared in 64 bits, before wav_header narrows the size to 32.
    if (samples * (options.bits / 8) > int64_t(WAV_MAX_DATA_SIZE))
        return WavError::too_large;
    return WavError::none;
}

// The bytes of the export, asked for a piece at a time in order (again
// from an earlier offset when the file layer checks what it wrote: the
// signal is then rendered again from its start). Exactly the `samples` the
// header gives (silence added when the count's rounding gave one more).
class ExportSource {
  public:
    ExportSource(std::span<const uint8_t> tape, const WavExportOptions& options, int64_t samples)
        : bits_(options.bits), samples_(samples),
          header_(wav_header(samples, options.rate, options.bits)),
          signal_(tape, options.rate, options.speed) {}

    // The full file size, pad byte included. Requests are expected to stay below it, since past it
    // operator() would go on producing zeros.
    int64_t size() const {
        const int64_t data = samples_ * (bits_ / 8);
        return WAV_HEADER_SIZE + data + (data & 1);
    }

    // Copies what falls in the header, then serves the rest from `bytes_`, a window of rendered
    // bytes starting at file offset bytes_at_.
    FileOutcome operator()(int64_t at, std::span<uint8_t> out) {
        size_t done = 0;
        for (; done < out.size() && at + int64_t(done) < WAV_HEADER_SIZE; ++done)
            out[done] = header_[size_t(at) + done];
        int64_t pos = at + int64_t(done);
        // The window has already moved past this position and the signal cannot step back, so
        // everything restarts together. A request ending inside the header also comes here, which
        // costs only repeated rendering.
        if (pos < bytes_at_) {
            signal_.rewind();
            taken_ = 0;
            bytes_.clear();
            bytes_at_ = WAV_HEADER_SIZE;
        }
        while (done < out.size()) {
            // Drops what lies before `pos`, rendering further when that empties the window. For a
            // position 70000 bytes into fresh 8-bit data, the first piece of 65536 bytes goes
            // entirely and then 4464 bytes of the second.
            const auto drop = size_t(std::min<int64_t>(pos - bytes_at_, int64_t(bytes_.size())));
            bytes_.erase(bytes_.begin(), bytes_.begin() + long(drop));
            bytes_at_ += int64_t(drop);
            if (bytes_.empty()) {
                more();
                continue;
            }
            const size_t n = std::min(out.size() - done, bytes_.size() - size_t(pos - bytes_at_));
            std::memcpy(out.data() + done, bytes_.data() + (pos - bytes_at_), n);
            done += n;
            pos += int64_t(n);
        }
        return {};
    }

  private:
    // Renders the next piece of samples (or the pad byte of an odd data
    // chunk, after the last one).
    void more() {
        // Called only with an empty window, and adds at least one byte each time, which is what
        // lets the loop in operator() finish.
        const int64_t want = std::min<int64_t>(int64_t(TAPE_RENDER_CHUNK), samples_ - taken_);
        if (want == 0) {
            bytes_.push_back(0);
            return;
        }
        floats_.resize(size_t(want));
        const size_t got = signal_.read(floats_);
        // The stream may end before the counted samples do; the remainder is silence, so the data
        // matches the size in the header.
        std::fill(floats_.begin() + long(got), floats_.end(), 0.0f);
        // Advances by the samples owed, not by those the stream gave, so the total comes to
        // exactly samples_.
        taken_ += want;
        wav_put_samples(floats_, bits_, bytes_);
    }

    int32_t bits_;
    int64_t samples_;
    std::vector<uint8_t> header_;
    TapeSignalStream signal_;
    int64_t taken_ = 0;          // samples taken from the signal
    std::vector<uint8_t> bytes_; // the file's bytes from bytes_at_ on
    int64_t bytes_at_ = WAV_HEADER_SIZE;
    std::vector<float> floats_;
};

} // namespace

WavError tape_wav_encode(std::span<const uint8_t> tape, const WavExportOptions& options,
                         std::vector<uint8_t>& out) {
    try {
        int64_t samples = 0;
        if (const WavError e = export_size(tape, options, samples); e != WavError::none)
            return e;
        ExportSource source(tape, options, samples);
        std::vector<uint8_t> wav(size_t(source.size()));
        source(0, wav);
        // `out` is replaced only once the whole file is built, so a failure leaves it as it was.
        out = std::move(wav);
    } catch (const std::bad_alloc&) {
        return WavError::no_memory;
    }
    return WavError::none;
}

WavError tape_wav_export(std::span<const uint8_t> tape, const WavExportOptions& options,
                         const std::string& path, FileOutcome* why) {
    try {
        int64_t samples = 0;
        if (const WavError e = export_size(tape, options, samples); e != WavError::none)
            return e;
        ExportSource source(tape, options, samples);
        // Passed by reference because the TapeSignalStream inside the source cannot be copied.
        const FileOutcome r = user_file_write(path, source.size(), std::ref(source));
        if (why)
            *why = r;
        if (!r)
            return WavError::unwritable;
    } catch (const std::bad_alloc&) {
        return WavError::no_memory;
    }
    return WavError::none;
}

// The file's first bytes decide between decoding a WAV and taking the bytes as they are. `channel`
// and `progress` matter only for a WAV.
WavError tape_source_read(const std::string& path, TapeSource& out, int32_t channel,
                          FileOutcome* why, const TapeProgress& progress) {
    out = TapeSource{};
    if (tape_file_is_wav(path)) {
        const WavError e = tape_wav_decode_file(path, channel, out.wav, progress, why);
        if (e != WavError::none)
            return e;
        out.from_wav = true;
        out.bytes = std::move(out.wav.decoded.bytes);
        out.bad = std::move(out.wav.decoded.bad);
        // A moved-from vector has unspecified contents, so both are emptied explicitly; the format
        // and the other decoding results stay in out.wav.
        out.wav.decoded.bytes.clear();
        out.wav.decoded.bad.clear();
        return WavError::none;
    }
    std::vector<uint8_t> file;
    if (const WavError e = tape_file_read(path, file, K7_MAX_FILE_SIZE, why); e != WavError::none)
        return e;
    out.bytes = std::move(file);
    return WavError::none;
}

WavError tape_file_read(const std::string& path, std::vector<uint8_t>& out, int64_t max_size,
                        FileOutcome* why) {
    // The file layer knows only a cap per kind, so the smaller kind is used when it covers
    // max_size, and the exact limit is checked after reading.
    const UserFileKind kind = max_size <= user_file_cap(UserFileKind::tape)
                                  ? UserFileKind::tape
                                  : UserFileKind::tape_recording;
    std::vector<uint8_t> bytes;
    const FileOutcome r = user_file_read(path, kind, bytes);
    if (why)
        *why = r;
    // A file within the kind's cap but over max_size is refused here, and `why` then reports a
    // successful read. `out` is unchanged on any failure.
    if (r.error == FileError::too_large || (r && int64_t(bytes.size()) > max_size))
        return WavError::too_large;
    if (!r)
        return WavError::unreadable;
    out = std::move(bytes);
    return WavError::none;
}

WavError tape_file_write(const std::string& path, std::span<const uint8_t> data, FileOutcome* why) {
    const FileOutcome r = user_file_write(path, data);
    if (why)
        *why = r;
    return r ? WavError::none : WavError::unwritable;
}

// Looks only at the RIFF tag; parse_riff later refuses other RIFF files as not_wav. A file that
// cannot be read or has fewer than 4 bytes gives false, so tape_source_read goes on to
// tape_file_read, which reports any read error.
bool tape_file_is_wav(const std::string& path) {
    std::vector<uint8_t> head;
    return user_file_read_prefix(path, 4, head) && head.size() == 4 &&
           std::memcmp(head.data(), "RIFF", 4) == 0;
}

} // namespace quibel
