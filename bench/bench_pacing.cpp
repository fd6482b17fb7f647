// The desktop program paced in real time: the main window on Qt's offscreen
// platform with its own timer, its SDL sound device (SDL's dummy driver by
// default, whose thread takes a period at a time at the device's pace) or
// its steady clock, for a given time, and what it did meanwhile.
//
//   bench_pacing basic|idle [seconds] [low|normal|safe] [sdl|clock]
//
// "basic" types and runs a BASIC program that prints and sounds without
// end; "idle" leaves BASIC at its prompt. Printed: underruns (the device
// found the queue empty), the target's largest value, the emulated speed,
// the share of one core the process used (user and system time over the
// wall time) and the load average. Not a test: it takes the time it is
// given (bench/pacing_runs.sh runs ten minutes idle and loaded).
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace quibel;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

SoundLatency latency_of(const char* name) {
    if (std::strcmp(name, "low") == 0)
        return SoundLatency::low;
    if (std::strcmp(name, "safe") == 0)
        return SoundLatency::safe;
    return SoundLatency::normal;
}

constexpr const char* PROGRAM = "10 PRINT \"HELLO\";I:I=I+1:SOUND 50,5:GOTO 10\rRUN\r";

} // namespace

int main(int argc, char** argv) {
    bench::window_environment();
    QApplication app(argc, argv);
    const bool basic = argc < 2 || std::strcmp(argv[1], "idle") != 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const char* latency_name = argc > 3 ? argv[3] : "normal";
    const bool clock = argc > 4 && std::strcmp(argv[4], "clock") == 0;
    bench::WindowFolder folder;
    ClockSoundDevice clock_device;
    std::string error;
    auto w = bench::window_start(clock ? &clock_device : nullptr, latency_of(latency_name), true,
                                 &error);
    if (!w) {
        std::fprintf(stderr, "bench_pacing: %s\n", error.c_str());
        return 1;
    }
    Emulator& emu = w->emulator();
    SoundOutput& out = w->sound();

    // To the prompt (and through the typing of the program) before counting.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (basic) {
        emu.type_text(PROGRAM);
        while (emu.typing() || wait.elapsed() < 4000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    uint32_t underruns_before = 0;
    {
        std::lock_guard guard(out.lock);
        underruns_before = out.underruns;
    }
    int32_t target_max = out.target;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { target_max = std::max(target_max, out.target); });
    watch.start(100);
    const std::string load_before = load_average();
    const uint64_t samples_before = emu.samples_run();
    const double cpu_before = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpu_seconds() - cpu_before;
    uint32_t underruns = 0;
    {
        std::lock_guard guard(out.lock);
        underruns = out.underruns - underruns_before;
    }
    const std::string screen = emu.screen_text();
    std::printf("run %s, %d s, latency %s, device %s (%s)\n", basic ? "basic" : "idle", seconds,
                latency_name, clock ? "steady clock" : "SDL",
                clock ? "-" : std::getenv("SDL_AUDIODRIVER"));
    std::printf("underruns %u\n", underruns);
    std::printf("target_max_ms %.1f (base %.1f)\n", double(target_max) * 1000 / SAMPLE_RATE,
                double(sound_latency_profile(latency_of(latency_name)).target_base) * 1000 /
                    SAMPLE_RATE);
    std::printf("speed %.4f (emulated s per s)\n",
                double(emu.samples_run() - samples_before) / SAMPLE_RATE / elapsed);
    std::printf("cpu_percent_of_a_core %.2f\n", cpu * 100 / elapsed);
    std::printf("load_average before %s, after %s\n", load_before.c_str(), load_average().c_str());
    std::printf("program_running %s\n",
                !basic || screen.find("HELLO") != std::string::npos ? "yes" : "no");
    return 0;
}
