/*
 * Times the tape converters in memory: decoding a WAV recording, encoding a tape as WAV and
 * tokenizing a BASIC listing. Both WAV benchmarks start from the same generated tape, so the
 * decoder works on what the encoder made of it. Inputs are prepared before the timed loops, while
 * each iteration gets a fresh output object, whose allocations are therefore part of the time.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frontend/basic_listing.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"

namespace {

using namespace quibel;

// Nine recordings of 6000 bytes: just over ten minutes at 1200 bit/s.
std::vector<uint8_t> ten_minute_tape() {
    std::vector<uint8_t> tape;
    for (int r = 0; r < 9; ++r) {
        std::vector<uint8_t> data(6000);
        // The recording number shifts the pattern, so the nine differ: byte 10 of recording 1 is
        // 370 + 11 = 381, stored as 125.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 37 + size_t(r) * 11);
        const auto rec = tape_make_recording('M', "PART" + std::to_string(r), 0x5000, data);
        tape.insert(tape.end(), rec.begin(), rec.end());
    }
    return tape;
}

// Encoded on the first call and kept until the process ends, so that repeated runs of the
// benchmark share one recording.
const std::vector<uint8_t>& ten_minute_wav() {
    static const std::vector<uint8_t> wav = [] {
        std::vector<uint8_t> out;
        tape_wav_encode(ten_minute_tape(), WavExportOptions{}, out);
        return out;
    }();
    return wav;
}

void BM_DecodeTenMinuteWav(benchmark::State& state) {
    const std::vector<uint8_t>& wav = ten_minute_wav();
    WavView view;
    wav_parse(wav, view);
    const double seconds = double(view.frames) / view.rate;
    size_t bytes = 0;
    for (auto _ : state) {
        WavImport imp;
        tape_wav_decode(wav, -1, imp);
        bytes = imp.decoded.bytes.size();
        benchmark::DoNotOptimize(imp.decoded.bytes.data());
    }
    // Compares the byte count of the last iteration with the tape's, once the timing is over.
    if (bytes != ten_minute_tape().size())
        state.SkipWithError("the recording did not decode to its tape");
    state.counters["recording_s"] = seconds;
    // Seconds of recording decoded per second of measured time: 600 s decoded in 0.5 s would give
    // 1200.
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    // The rate is in bytes of WAV data, not of decoded tape.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wav.size()));
}
BENCHMARK(BM_DecodeTenMinuteWav)->Unit(benchmark::kMillisecond);

void BM_ExportTenMinuteWav(benchmark::State& state) {
    const std::vector<uint8_t> tape = ten_minute_tape();
    for (auto _ : state) {
        std::vector<uint8_t> out;
        tape_wav_encode(tape, WavExportOptions{}, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ExportTenMinuteWav)->Unit(benchmark::kMillisecond);

void BM_TokenizeListing(benchmark::State& state) {
    std::string text;
    for (int line = 10; line < 10000; line += 10)
        text += std::to_string(line) + " FOR I=1 TO 10:PRINT \"LINE\";I:GOSUB 1000:NEXT I\n";
    for (auto _ : state) {
        std::vector<uint8_t> program;
        basic_tokenize(text, program);
        benchmark::DoNotOptimize(program.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizeListing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
