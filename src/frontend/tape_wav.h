// WAV recordings of tapes: reading PCM WAV files into the K7 byte stream
// and writing K7 images as WAV files a real VG5000 can load.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/file_outcome.h"
#include "frontend/tape_signal.h"
#include "frontend/wav_error.h"

namespace quibel {

inline constexpr int32_t WAV_MIN_RATE = 8000;
inline constexpr int32_t WAV_MAX_RATE = 96000;
inline constexpr int32_t WAV_DEFAULT_RATE = 44100;
// Lowest rate of a 2400 bit/s recording: its short half period (105 us)
// needs about three samples to be found again.
inline constexpr int32_t WAV_MIN_RATE_FAST = 16000;
inline constexpr int WAV_MAX_CHANNELS = 8;
// Largest WAV file read: over an hour of 96 kHz stereo 24-bit.
inline constexpr int64_t WAV_MAX_FILE_SIZE = int64_t(2) << 30;

// A parsed WAV file: its format and a view of its sample frames.
struct WavView {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;      // 8, 16, 24 or 32
    bool is_float = false; // 32-bit IEEE float
    int32_t frame_size = 0;
    int64_t frames = 0;
    bool data_cut = false;         // the data chunk claims more bytes than the file holds
    std::span<const uint8_t> data; // frames * frame_size bytes
};

// Parses the RIFF structure of `file`; `out.data` points into it.
WavError wav_parse(std::span<const uint8_t> file, WavView& out);

// Converts `count` frames from `first` of one channel to -1..+1.
void wav_samples(const WavView& wav, int32_t channel, int64_t first, int64_t count, float* out);
// The same from `count` frames of the file's format at `frames`.
void wav_convert(const WavView& wav, const uint8_t* frames, int32_t channel, int64_t count,
                 float* out);

// A mono PCM WAV file of `samples` (-1..+1), 8-bit unsigned or 16-bit signed.
std::vector<uint8_t> wav_build(std::span<const float> samples, int32_t rate, int32_t bits);
// Its parts: the 44-byte header of `samples` samples, and samples appended
// to `out` as data bytes.
inline constexpr int64_t WAV_HEADER_SIZE = 44;
inline constexpr uint32_t WAV_MAX_DATA_SIZE = 0xFFFFFF00u; // the RIFF sizes are 32-bit
std::vector<uint8_t> wav_header(int64_t samples, int32_t rate, int32_t bits);
void wav_put_samples(std::span<const float> samples, int32_t bits, std::vector<uint8_t>& out);

struct WavImport {
    WavView format;
    int32_t channel = 0; // the channel decoded
    DecodeResult decoded;
};

// Told now and then, on the decoding thread, the part of a decoding done
// (0 to 1); returning false stops it (WavError::cancelled).
using TapeProgress = std::function<bool(double done)>;

// Decodes a WAV file held in memory, in time linear in its size. `channel`
// -1 picks the loudest.
WavError tape_wav_decode(std::span<const uint8_t> file, int32_t channel, WavImport& out,
                         const TapeProgress& progress = {});
// The same read from the file in pieces (memory bounded whatever its size:
// `out.format.data` stays empty); `why` gets the file layer's reason when
// the file cannot be read.
WavError tape_wav_decode_file(const std::string& path, int32_t channel, WavImport& out,
                              const TapeProgress& progress = {}, FileOutcome* why = nullptr);

struct WavExportOptions {
    int32_t rate = WAV_DEFAULT_RATE;
    int32_t bits = 16; // 8 or 16
    TapeSpeed speed = TapeSpeed::slow;
};

// The WAV file of a K7 image; rate and bits are checked (bad_format,
// rate_out_of_range, rate_too_low_for_speed) and the size (too_large)
// before anything is built.
WavError tape_wav_encode(std::span<const uint8_t> tape, const WavExportOptions& options,
                         std::vector<uint8_t>& out);
// The same written to `path` as it is rendered, in pieces (memory bounded
// whatever the tape), replacing the file at the end as user_file_write
// does; on failure the old file is left (unwritable, with the file layer's
// reason in `why`).
WavError tape_wav_export(std::span<const uint8_t> tape, const WavExportOptions& options,
                         const std::string& path, FileOutcome* why = nullptr);

// A tape file as K7 bytes: a file starting with a RIFF signature is decoded
// as a WAV recording (`channel` -1: the loudest), anything else is a K7
// image taken as it is.
struct TapeSource {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> bad; // undecodable positions (WAV only)
    bool from_wav = false;
    WavImport wav; // its format (the sample view cleared) and blocks
};
inline constexpr int64_t K7_MAX_FILE_SIZE = int64_t(64) << 20;
// `why` (when given) receives the file layer's reason of an unreadable or
// unwritable file; `progress` is told how far the decoding of a recording
// has gone, and may stop it.
WavError tape_source_read(const std::string& path, TapeSource& out, int32_t channel = -1,
                          FileOutcome* why = nullptr, const TapeProgress& progress = {});

// File access of the tape conversions, kept here in one place.
WavError tape_file_read(const std::string& path, std::vector<uint8_t>& out,
                        int64_t max_size = WAV_MAX_FILE_SIZE, FileOutcome* why = nullptr);
WavError tape_file_write(const std::string& path, std::span<const uint8_t> data,
                         FileOutcome* why = nullptr);
// True when the file at `path` starts with a RIFF signature (a recording
// a K7 image must never be written over).
bool tape_file_is_wav(const std::string& path);

} // namespace quibel
