// The desktop program paced in real time: the main window on Qt's offscreen
// platform with its own timer, its SDL sound device (SDL's dummy driver by
// default, whose thread takes a period at a time at the device's pace) or
// its steady clock, for a given time, and what it did meanwhile.
//
//   bench_pacing basic|idle|keys [seconds] [low|normal|safe] [sdl|clock] [gaps]
//
// "basic" types and runs a BASIC program that prints and sounds without
// end; "idle" leaves BASIC at its prompt; "keys" presses a key at the
// prompt every 1.5 s, with a device of its own (a thread that takes a
// period at each period's deadline) that notes when each sample left the
// queue, and prints what bench_latency measures in its simulated timeline:
// key to click, key to the echo's picture, how far pictures run ahead of
// their frame's sound. Printed for all: underruns (the device found the
// queue empty), the target's largest value, the emulated speed, the share
// of one core the process used (user and system time over the wall time)
// and the load average; with "gaps", the longest wait of a 1 ms timer of the
// user-interface thread (which pumps), which costs CPU of its own. Not a
// test: it takes the time it is given (bench/pacing_runs.sh runs ten
// minutes idle and loaded).
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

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

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An audio device of its own: a thread that takes a period from the queue
// at each period's deadline, and notes what it took and when.
class PacedDevice final : public SoundDevice {
  public:
    ~PacedDevice() override { stop(); }
    void period_set(SoundOutput& out, int32_t samples) override {
        stop();
        running_ = true;
        thread_ = std::thread([this, &out, samples] { run(out, samples); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // After stop(): what the thread took.
    bench::LatencyLog& log() { return log_; }

  private:
    void run(SoundOutput& out, int32_t period) {
        std::array<uint8_t, BUFFER_SAMPLES> taken{};
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long step = long(period) * 1000000000L / SAMPLE_RATE;
        while (running_) {
            next.tv_nsec += step;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            const uint64_t first = out.read; // moved by this thread only
            const int n = sound_consume(out, taken.data(), period);
            log_.taken(now_us(), first, taken.data(), n);
        }
    }
    std::atomic<bool> running_{false};
    std::thread thread_;
    bench::LatencyLog log_;
};

// Notes each picture the screen paints.
class PaintWatch final : public QObject {
  public:
    PaintWatch(ScreenWidget& screen, bench::LatencyLog& log) : screen_(screen), log_(log) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            log_.presented(now_us(), screen_.image());
        return QObject::eventFilter(o, e);
    }

  private:
    ScreenWidget& screen_;
    bench::LatencyLog& log_;
};

} // namespace

int main(int argc, char** argv) {
    bench::window_environment();
    QApplication app(argc, argv);
    const char* run = argc > 1 ? argv[1] : "basic";
    const bool basic = std::strcmp(run, "basic") == 0;
    const bool keys = std::strcmp(run, "keys") == 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const char* latency_name = argc > 3 ? argv[3] : "normal";
    const bool clock = argc > 4 && std::strcmp(argv[4], "clock") == 0;
    const bool probe_gaps = argc > 5 && std::strcmp(argv[5], "gaps") == 0;
    bench::WindowFolder folder;
    ClockSoundDevice clock_device;
    PacedDevice paced_device;
    SoundDevice* device = nullptr;
    if (keys)
        device = &paced_device;
    else if (clock)
        device = &clock_device;
    std::string error;
    auto w = bench::window_start(device, latency_of(latency_name), true, &error);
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
    // Key presses at the prompt, at random moments 1.5 s apart; the log of
    // the pictures is the UI thread's, the device's its own until it stops.
    constexpr int64_t SPACING_US = 1500000;
    bench::LatencyLog shown;
    PaintWatch watch_paints(w->screen(), shown);
    std::mt19937 rng(777);
    QTimer presses;
    uint64_t offset = emu.samples_run() - out.written;
    if (keys) {
        emu.frame_listener_set([&] {
            shown.frame_finished(emu.frame(), emu.samples_run() - offset);
            w->display_refresh();
        });
        w->screen().installEventFilter(&watch_paints);
        presses.setSingleShot(true);
        QObject::connect(&presses, &QTimer::timeout, [&] {
            shown.presses.push_back({now_us(), out.written});
            w->key_down(Qt::Key_A, bench::X11_KEY_A, false, QStringLiteral("a"));
            QTimer::singleShot(80, [&] { w->key_up(Qt::Key_A, bench::X11_KEY_A, false); });
            presses.start(int(SPACING_US / 1000) + int(rng() % 40));
        });
        presses.start(int(rng() % 40));
    }
    // How long the user-interface thread, which pumps, was away at worst:
    // a 1 ms timer's longest gap, and the gaps longer than 16 ms.
    QTimer gaps;
    gaps.setTimerType(Qt::PreciseTimer);
    int64_t last_gap_check = now_us(), gap_max_us = 0;
    int long_gaps = 0;
    QObject::connect(&gaps, &QTimer::timeout, [&] {
        const int64_t t = now_us();
        gap_max_us = std::max(gap_max_us, t - last_gap_check);
        long_gaps += t - last_gap_check > 16000 ? 1 : 0;
        last_gap_check = t;
    });
    if (probe_gaps)
        gaps.start(1);
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    if (keys) {
        paced_device.stop();
        bench::LatencyLog& log = paced_device.log();
        log.presses = shown.presses;
        log.shown = shown.shown;
        // The last press may have no time left to be seen.
        if (!log.presses.empty())
            log.presses.pop_back();
        const bench::LatencyFigures f = bench::latency_figures(log, SPACING_US);
        std::printf("presses %d (missed %d)\n", f.presses, f.missed);
        std::printf("key_to_sound_ms %.1f (worst %.1f)\n", f.sound_ms, f.sound_worst_ms);
        std::printf("key_to_picture_ms %.1f (worst %.1f)\n", f.picture_ms, f.picture_worst_ms);
        std::printf("picture_after_sound_ms %.1f (%.1f to %.1f)\n", f.apart_ms, f.apart_min_ms,
                    f.apart_max_ms);
        std::printf("frame_ahead_ms %.1f (%.1f to %.1f)\n", f.ahead_ms, f.ahead_min_ms,
                    f.ahead_max_ms);
        std::printf("machine_click_ms %.1f, machine_echo_ms %.1f\n", f.machine_sound_ms,
                    f.machine_picture_ms);
        emu.frame_listener_set([&] { w->display_refresh(); });
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpu_seconds() - cpu_before;
    uint32_t underruns = 0;
    {
        std::lock_guard guard(out.lock);
        underruns = out.underruns - underruns_before;
    }
    const std::string screen = emu.screen_text();
    std::printf("run %s, %d s, latency %s, device %s\n", run, seconds, latency_name,
                keys    ? "a thread of its own"
                : clock ? "steady clock"
                        : (std::string("SDL, ") + std::getenv("SDL_AUDIODRIVER")).c_str());
    std::printf("underruns %u\n", underruns);
    if (probe_gaps)
        std::printf("ui_gap_max_ms %.1f, gaps over 16 ms %d\n", double(gap_max_us) / 1000,
                    long_gaps);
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
