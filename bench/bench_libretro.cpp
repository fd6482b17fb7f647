// The libretro core's frame time, dlopened and driven as a frontend drives
// it: one iteration is one retro_run (20 ms of the machine), picture and
// sound delivered to callbacks that take them and do nothing else.
//   BM_LibretroFrame/idle: BASIC 1.1 at its prompt.
//   BM_LibretroFrame/busy: a BASIC loop printing line after line.
//   BM_LibretroFrame/busy_run_ahead: the same, one frame of run-ahead: each
//     iteration saves a state, runs a frame, loads the state back and runs
//     the frame again (two frames and a save state's round trip).
// The firmware comes from QUIBEL_FIRMWARE_DIR (the core's system folder).
#include <libretro-common/libretro.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

std::string system_dir, save_dir;

bool RETRO_CALLCONV env(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = system_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *static_cast<const char**>(data) = save_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return true;
    default:
        return false;
    }
}
void RETRO_CALLCONV video(const void* data, unsigned, unsigned, size_t) {
    benchmark::DoNotOptimize(data);
}
size_t RETRO_CALLCONV audio(const int16_t*, size_t frames) {
    return frames;
}
void RETRO_CALLCONV poll() {}
int16_t RETRO_CALLCONV input(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

template <class F> F symbol(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

void BM_LibretroFrame(benchmark::State& state, bool busy, bool run_ahead) {
    const char* firmware = std::getenv("QUIBEL_FIRMWARE_DIR");
    if (firmware == nullptr) {
        state.SkipWithError("QUIBEL_FIRMWARE_DIR is not set");
        return;
    }
    void* h = dlopen(QUIBEL_LIBRETRO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        state.SkipWithError(dlerror());
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("quibel-bench-libretro-" + std::to_string(getpid()));
    fs::create_directories(dir);
    system_dir = firmware;
    save_dir = dir.string();
    symbol<decltype(&retro_set_environment)>(h, "retro_set_environment")(env);
    symbol<decltype(&retro_set_video_refresh)>(h, "retro_set_video_refresh")(video);
    symbol<decltype(&retro_set_audio_sample_batch)>(h, "retro_set_audio_sample_batch")(audio);
    symbol<decltype(&retro_set_input_poll)>(h, "retro_set_input_poll")(poll);
    symbol<decltype(&retro_set_input_state)>(h, "retro_set_input_state")(input);
    symbol<decltype(&retro_init)>(h, "retro_init")();
    std::string content;
    if (busy) {
        content = (dir / "busy.bas").string();
        std::FILE* f = std::fopen(content.c_str(), "wb");
        std::fputs("10 PRINT \"QUIBEL\";I:I=I+1:GOTO 10\r\nRUN\r\n", f);
        std::fclose(f);
    }
    retro_game_info game{content.c_str(), nullptr, 0, nullptr};
    if (!symbol<decltype(&retro_load_game)>(h, "retro_load_game")(busy ? &game : nullptr)) {
        state.SkipWithError("retro_load_game failed");
        return;
    }
    auto run = symbol<decltype(&retro_run)>(h, "retro_run");
    for (int i = 0; i < 500; ++i) // BASIC up, the program typed and running
        run();
    auto size = symbol<decltype(&retro_serialize_size)>(h, "retro_serialize_size");
    auto save = symbol<decltype(&retro_serialize)>(h, "retro_serialize");
    auto load = symbol<decltype(&retro_unserialize)>(h, "retro_unserialize");
    std::vector<uint8_t> image(run_ahead ? size() : 0);
    for (auto _ : state) {
        if (run_ahead && !save(image.data(), image.size())) {
            state.SkipWithError("retro_serialize failed");
            break;
        }
        run();
        if (run_ahead) {
            if (!load(image.data(), image.size())) {
                state.SkipWithError("retro_unserialize failed");
                break;
            }
            run();
        }
    }
    // Emulated 20 ms per iteration: the speed-up over real time.
    state.counters["emulated_s_per_s"] =
        benchmark::Counter(double(state.iterations()) * 0.02, benchmark::Counter::kIsRate);
    symbol<decltype(&retro_unload_game)>(h, "retro_unload_game")();
    symbol<decltype(&retro_deinit)>(h, "retro_deinit")();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK_CAPTURE(BM_LibretroFrame, idle, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibretroFrame, busy, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibretroFrame, busy_run_ahead, true, true)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
