/*
 * Times the emulator's storage paths: an SD block read bit by bit through the port, a very large
 * card image, the tape trap, the list of a tape's files and a snapshot. Each benchmark builds its
 * own FrontendSystem. Those that need media write a file in the temporary folder, mount it and
 * remove it at the end; mounting is timed only for the large card, whose loop mounts and releases
 * it each time.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/tape_deck.h"
#include "frontend/frontend_system.h"
#include "frontend/path_field.h"
#include "frontend/sd_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "frontend/user_file.h"
#include "machine/system.h"

namespace {

using namespace quibel;

// The process id in the name keeps two runs at the same time from sharing a file. The bytes are i
// * 31 modulo 256; as 31 is odd, each stretch of 256 bytes holds every value once.
std::string temp_file(const char* name, size_t size) {
    std::string path = std::filesystem::temp_directory_path() /
                       (std::string("quibel-bench-") + std::to_string(getpid()) + name);
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 31);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// Exchanges one byte with the card, highest bit first. For each bit it samples bit 0 of the port,
// sets the outgoing bit with the clock low, then raises the clock with that bit unchanged. So 0x51
// goes out as 0 1 0 1 0 0 0 1.
uint8_t clock_byte(System& sys, uint8_t v) {
    uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        in = uint8_t(in << 1 | (io_in(sys, PORT_SD) & 1));
        const uint8_t mosi = (v >> bit & 1) ? SD_BIT_MOSI : 0;
        io_out(sys, PORT_SD, mosi);
        io_out(sys, PORT_SD, mosi | SD_BIT_CLOCK);
    }
    return in;
}

// One CMD17 (6 command bytes, 518 answer bytes) at port level.
void BM_SdBlockRead(benchmark::State& state) {
    auto sys = std::make_unique<FrontendSystem>();
    const std::string path = temp_file(".sd", 1 << 20);
    sd_mount(*sys, path);
    unsigned sum = 0;
    for (auto _ : state) {
        // 0x51 is 0x40 plus command number 17. The argument follows, highest byte first:
        // 0x00000C00 is 3072, or 6 * 512.
        for (uint8_t b : {0x51, 0x00, 0x00, 0x0C, 0x00, 0x01})
            clock_byte(sys->core, b);
        for (int i = 0; i < 518; ++i)
            sum += clock_byte(sys->core, 0xFF);
    }
    benchmark::DoNotOptimize(sum);
    // Counts the 512 data bytes of a block, not all 518 bytes clocked in.
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
    std::remove(path.c_str());
}
BENCHMARK(BM_SdBlockRead);

// Resident memory in bytes, from /proc/self/status.
double resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    double kib = 0;
    // Goes through the file word by word until the label, then takes the number after it, which is
    // in units of 1024 bytes. Without that label the result is 0.
    while (status >> key)
        if (key == "VmRSS:" && status >> kib)
            return kib * 1024;
    return 0;
}

// A card image as large as the card allows (a sparse file): mounting it,
// reading a block here and there and writing one. The counter
// rss_growth_MiB is what the process's first such card added to its
// resident memory (the image itself is never read whole).
void BM_SdLargeCardMount(benchmark::State& state) {
    auto sys = std::make_unique<FrontendSystem>();
    const std::string path = std::filesystem::temp_directory_path() /
                             (std::string("quibel-bench-") + std::to_string(getpid()) + "-big.sd");
    const int64_t size = user_file_cap(UserFileKind::sd_image);
    std::ofstream(path).close();
    std::filesystem::resize_file(path, uintmax_t(size));
    unsigned sum = 0;
    auto use_card = [&] {
        sd_mount(*sys, path);
        for (int64_t at = SD_PREFIX; at < SD_PREFIX + size; at += size / 7)
            for (int i = 0; i < 512; ++i)
                sum += sd_card_read(sys->core.sd.card, at + i);
        sd_card_write(sys->core.sd.card, SD_PREFIX + size / 2, 0x5A);
    };
    // Measured once per process: later runs reuse the memory freed.
    static const double grown = [&] {
        const double before = resident_bytes();
        use_card();
        const double after = resident_bytes();
        // Released only after the second reading, so that the growth includes what the mounted
        // card holds.
        sd_card_release(sys->core.sd.card);
        return after - before;
    }();
    for (auto _ : state) {
        use_card();
        sd_card_release(sys->core.sd.card);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rss_growth_MiB"] = grown / (1 << 20);
    std::remove(path.c_str());
}
BENCHMARK(BM_SdLargeCardMount);

void BM_TapeTrapRead(benchmark::State& state) {
    auto sys = std::make_unique<FrontendSystem>();
    const std::string path = temp_file(".k7", 1 << 20);
    tape_mount(*sys, path);
    for (auto _ : state) {
        // Back to the start at the end of the tape, so that the loop can run for more iterations
        // than the file has bytes.
        if (sys->core.tape.position >= sys->core.tape.length)
            sys->core.tape.position = 0;
        tape_trap_read(sys->core);
        benchmark::DoNotOptimize(sys->core.cpu.a);
    }
    // One trap call is counted as one byte.
    state.SetBytesProcessed(int64_t(state.iterations()));
    std::remove(path.c_str());
}
BENCHMARK(BM_TapeTrapRead);

void BM_TapeListFiles(benchmark::State& state) {
    auto sys = std::make_unique<FrontendSystem>();
    // The argument is the file size, 65536 or 4194304 bytes, which shows how the time grows with
    // the tape.
    const std::string path = temp_file(".k7", size_t(state.range(0)));
    tape_mount(*sys, path);
    for (auto _ : state)
        benchmark::DoNotOptimize(tape_list_entries(tape_image(sys->core)));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_TapeListFiles)->Arg(64 << 10)->Arg(4 << 20);

void BM_SnapshotSerialize(benchmark::State& state) {
    auto sys = std::make_unique<FrontendSystem>();
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot_serialize(*sys));
}
BENCHMARK(BM_SnapshotSerialize);

} // namespace

BENCHMARK_MAIN();
