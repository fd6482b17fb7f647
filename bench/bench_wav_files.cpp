// Time and memory of large WAV recordings through their files: decoding
// crafted recordings against their size, and exporting a large tape.
// The recording is the hardest kind for the decoder: 44.1 kHz 16-bit, one
// short block after another (a leader of 70 periods and two bytes, at
// 2400 bit/s), so that the blocks of both polarities are as many as can be.
// Run with --benchmark_filter to pick a size; each size writes its file in
// the temporary folder once and removes it at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "frontend/tape_wav.h"
#include "frontend/user_file.h"

namespace {

using namespace quibel;

constexpr int32_t RATE = 44100;
constexpr int SHORT_HALF = 5; // samples: a 227 us short period
constexpr int LONG_HALF = 10;

void period(std::vector<float>& s, bool long_period) {
    const int half = long_period ? LONG_HALF : SHORT_HALF;
    s.insert(s.end(), size_t(half), -1.0f);
    s.insert(s.end(), size_t(half), 1.0f);
}

void byte(std::vector<float>& s, uint8_t b) {
    period(s, true);
    for (int i = 0; i < 8; ++i) {
        if (b >> i & 1) {
            period(s, false);
            period(s, false);
        } else {
            period(s, true);
        }
    }
    for (int i = 0; i < 4; ++i)
        period(s, false);
}

// Writes a WAV file of about `megabytes` MB; false when it cannot.
bool write_crafted(const std::string& path, int64_t megabytes) {
    std::vector<float> block;
    for (int i = 0; i < 70; ++i)
        period(block, false);
    byte(block, 0xD3);
    byte(block, 0x5A);
    const int64_t samples_wanted = megabytes * 1000000 / 2;
    const int64_t blocks = samples_wanted / int64_t(block.size());
    const int64_t samples = blocks * int64_t(block.size());
    const std::vector<uint8_t> header = wav_header(samples, RATE, 16);
    std::vector<uint8_t> pattern; // one block's sample bytes
    wav_put_samples(block, 16, pattern);
    const auto source = [&](int64_t at, std::span<uint8_t> out) {
        for (size_t i = 0; i < out.size(); ++i) {
            const int64_t pos = at + int64_t(i);
            out[i] = pos < WAV_HEADER_SIZE
                         ? header[size_t(pos)]
                         : pattern[size_t((pos - WAV_HEADER_SIZE) % int64_t(pattern.size()))];
        }
        return FileOutcome{};
    };
    return user_file_write(path, WAV_HEADER_SIZE + samples * 2, source).ok();
}

int64_t peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DecodeCraftedWavFile(benchmark::State& state) {
    const int64_t megabytes = state.range(0);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("quibel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes) + ".wav");
    if (!write_crafted(path.string(), megabytes)) {
        state.SkipWithError("the recording cannot be written");
        return;
    }
    const int64_t before = peak_rss_kib();
    size_t bytes = 0, blocks = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        WavImport imp;
        if (tape_wav_decode_file(path.string(), -1, imp) != WavError::none) {
            state.SkipWithError("the recording cannot be decoded");
            break;
        }
        bytes = imp.decoded.bytes.size();
        blocks = imp.decoded.blocks.size();
        benchmark::DoNotOptimize(imp.decoded.bytes.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double file_mb = double(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
    state.counters["file_MB"] = file_mb;
    state.counters["blocks"] = double(blocks);
    state.counters["bytes"] = double(bytes);
    // Linear time: the same at every size.
    state.counters["ms_per_MB"] = 1000.0 * seconds / (file_mb * double(state.iterations()));
    // What the decoding added to the process's peak (the first run of a
    // size larger than the ones before shows its own).
    state.counters["peak_rss_growth_MB"] = double(peak_rss_kib() - before) / 1024.0;
    state.counters["peak_rss_MB"] = double(peak_rss_kib()) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_mb * 1e6));
}
BENCHMARK(BM_DecodeCraftedWavFile)
    ->Arg(10)
    ->Arg(40)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 2 MB of tape (about five hours at 1200 bit/s) exported at 8000 Hz, 8
// bits: a 147 MB file, rendered and written in pieces.
void BM_ExportLargeTapeFile(benchmark::State& state) {
    std::vector<uint8_t> tape(2000000);
    uint32_t x = 1;
    for (uint8_t& b : tape) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("quibel-bench-" + std::to_string(::getpid()) + "-export.wav");
    const int64_t before = peak_rss_kib();
    WavExportOptions o;
    o.rate = 8000;
    o.bits = 8;
    for (auto _ : state) {
        if (tape_wav_export(tape, o, path.string()) != WavError::none) {
            state.SkipWithError("the recording cannot be written");
            break;
        }
    }
    std::error_code ec;
    state.counters["file_MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
    std::filesystem::remove(path, ec);
    state.counters["peak_rss_growth_MB"] = double(peak_rss_kib() - before) / 1024.0;
    state.counters["peak_rss_MB"] = double(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_ExportLargeTapeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
