// Shared set-up of the benchmarks that run the desktop program's main window
// on Qt's offscreen platform: a portable work folder, the window started with
// the firmware of QUIBEL_FIRMWARE_DIR and a given sound device, and the
// pixel hashes that tell one picture from another.
#pragma once

#include "frontend/emulator.h"
#include "host/main_window.h"
#include "host/screen_widget.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quibel::bench {

// Qt's offscreen platform and SDL's dummy audio driver unless the caller's
// environment chose others; call before the application object.
inline void window_environment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// A fresh folder made the current one, with "portable.txt" so that the
// program keeps its settings there, for the life of the object.
class WindowFolder {
  public:
    WindowFolder() {
        QFile marker(dir_.filePath("portable.txt"));
        if (marker.open(QIODevice::WriteOnly))
            marker.close();
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    ~WindowFolder() { QDir::setCurrent(previous_); }
    WindowFolder(const WindowFolder&) = delete;
    WindowFolder& operator=(const WindowFolder&) = delete;

  private:
    QTemporaryDir dir_;
    QString previous_;
};

// The main window with BASIC 1.1 from QUIBEL_FIRMWARE_DIR, paced by
// `device` (null: the SDL device, as the program opens it) at `latency`,
// driven by its own timer or by hand. Null, with the reason in `error`,
// without the ROM.
inline std::unique_ptr<MainWindow> window_start(SoundDevice* device, SoundLatency latency,
                                                bool timer, std::string* error) {
    const char* dir = std::getenv("QUIBEL_FIRMWARE_DIR");
    if (dir == nullptr || *dir == '\0') {
        *error = "QUIBEL_FIRMWARE_DIR is unset: no BASIC ROM to run";
        return nullptr;
    }
    auto w = std::make_unique<MainWindow>();
    StartupOptions options;
    options.firmware_folders = {dir};
    options.sound_device = device;
    options.joysticks = false;
    options.timer = timer;
    w->startup(options);
    for (const MissingFirmware& m : w->emulator().firmware_missing())
        if (m.file == "basic11.rom") {
            *error = "basic11.rom not found in QUIBEL_FIRMWARE_DIR";
            return nullptr;
        }
    DesktopOptions& desktop = w->emulator().settings().desktop;
    desktop.sound_latency = latency;
    desktop.natural_keyboard = false;
    w->sound_latency_apply();
    return w;
}

// FNV-1a over the colours of every pixel (the frame buffer's unused top byte
// and the image's opaque one left out), so that a frame and the image made
// from it hash alike.
inline uint64_t pixels_hash(const uint32_t* pixels, int width, int height, int stride) {
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            h ^= pixels[size_t(y) * size_t(stride) + size_t(x)] & 0xFFFFFFu;
            h *= 1099511628211ull;
        }
    return h;
}

inline uint64_t frame_hash(const FrameView& f) {
    return pixels_hash(f.pixels, f.frame_width, f.frame_height, f.stride);
}

inline uint64_t image_hash(const QImage& image) {
    if (image.isNull())
        return 0;
    return pixels_hash(reinterpret_cast<const uint32_t*>(image.constBits()), image.width(),
                       image.height(), int(image.bytesPerLine() / 4));
}

// Evdev code of the key A (the X11 code is this plus 8).
inline constexpr uint32_t EVDEV_KEY_A = 30;
inline constexpr uint32_t X11_KEY_A = EVDEV_KEY_A + 8;

// What a run of the window did, in microseconds of its clock, for the
// figures of key presses at the BASIC prompt: the device's takes from the
// sound queue, the loud samples (the ROM's key click) among them, the
// presses, and the pictures the window presented with the stamp of the
// frame each came from.
struct LatencyLog {
    struct Take {
        int64_t at_us;
        uint64_t first; // index of the first sample taken
        int count;
    };
    struct Press {
        int64_t at_us;
        uint64_t entered; // samples written when the press came
    };
    struct Shown {
        int64_t at_us;
        uint64_t hash;
        uint64_t stamp; // samples run when that picture was finished
    };
    std::vector<Take> takes;
    std::vector<uint64_t> onsets; // loud samples after a quiet one
    std::vector<Press> presses;
    std::vector<Shown> shown;
    // The stamps at which the machine finished a frame of each picture
    // after a different one; pictures are presented in the order of their
    // frames, so the one shown is the first change after the last shown.
    std::unordered_map<uint64_t, std::vector<uint64_t>> change_stamps;
    uint64_t last_frame = 0;
    uint64_t last_shown_stamp = 0;
    bool loud = false;

    // Device side: `count` samples taken from index `first`.
    void taken(int64_t at_us, uint64_t first, const uint8_t* samples, int count) {
        takes.push_back({at_us, first, count});
        for (int i = 0; i < count; ++i) {
            const bool l = samples[i] > 200;
            if (l && !loud)
                onsets.push_back(first + uint64_t(i));
            loud = l;
        }
    }
    void frame_finished(const FrameView& frame, uint64_t stamp) {
        const uint64_t h = frame_hash(frame);
        if (h != last_frame)
            change_stamps[h].push_back(stamp);
        last_frame = h;
    }
    void presented(int64_t at_us, const QImage& image) {
        const uint64_t h = image_hash(image);
        if (!shown.empty() && shown.back().hash == h)
            return;
        uint64_t stamp = UINT64_MAX;
        if (const auto it = change_stamps.find(h); it != change_stamps.end()) {
            const auto next =
                std::upper_bound(it->second.begin(), it->second.end(), last_shown_stamp);
            stamp = next != it->second.end() ? *next : it->second.back();
            last_shown_stamp = stamp;
        }
        shown.push_back({at_us, h, stamp});
    }

    // When sample `index` left the queue; -1 when it has not.
    int64_t taken_at(uint64_t index) const {
        const auto it = std::upper_bound(takes.begin(), takes.end(), index,
                                         [](uint64_t i, const Take& t) { return i < t.first; });
        if (it == takes.begin())
            return -1;
        const Take& t = *(it - 1);
        return index < t.first + uint64_t(t.count) ? t.at_us : -1;
    }
};

struct LatencyFigures {
    int presses = 0, missed = 0;
    double sound_ms = 0, sound_worst_ms = 0;
    double picture_ms = 0, picture_worst_ms = 0;
    // The echo's picture after the click's sound (negative: before it).
    double apart_ms = 0, apart_min_ms = 0, apart_max_ms = 0;
    // How long before the sound of its frame's last sample leaves the queue
    // each picture is presented (negative: after it).
    double ahead_ms = 0, ahead_min_ms = 0, ahead_max_ms = 0;
    // Emulated time from the press reaching the machine to its click, and
    // to the end of the first frame showing its echo: the machine's share.
    double machine_sound_ms = 0, machine_picture_ms = 0;
};

// Each press is followed by `spacing_us` without another; the echo is the
// picture presented from 700 ms after the press to the next press, the
// first presentation of it after the press is when it was seen.
inline LatencyFigures latency_figures(const LatencyLog& log, int64_t spacing_us) {
    LatencyFigures f;
    f.apart_min_ms = f.ahead_min_ms = std::numeric_limits<double>::max();
    f.apart_max_ms = f.ahead_max_ms = std::numeric_limits<double>::lowest();
    for (const LatencyLog::Press& p : log.presses) {
        const auto onset = std::lower_bound(log.onsets.begin(), log.onsets.end(), p.entered);
        const int64_t heard = onset != log.onsets.end() && *onset < p.entered + SAMPLE_RATE / 2
                                  ? log.taken_at(*onset)
                                  : -1;
        const int64_t settled = p.at_us + 700000, next = p.at_us + spacing_us;
        std::vector<uint64_t> echo;
        for (size_t i = 0; i < log.shown.size(); ++i) {
            const LatencyLog::Shown& s = log.shown[i];
            const bool showing_at_settled =
                s.at_us < settled &&
                (i + 1 == log.shown.size() || log.shown[i + 1].at_us >= settled);
            if ((s.at_us >= settled && s.at_us < next) || showing_at_settled)
                echo.push_back(s.hash);
        }
        int64_t seen = -1;
        uint64_t seen_stamp = 0;
        for (const LatencyLog::Shown& s : log.shown)
            if (s.at_us >= p.at_us && s.at_us < settled &&
                std::find(echo.begin(), echo.end(), s.hash) != echo.end()) {
                seen = s.at_us;
                seen_stamp = s.stamp;
                break;
            }
        if (heard < 0 || seen < 0) {
            ++f.missed;
            continue;
        }
        ++f.presses;
        const double sound = double(heard - p.at_us) / 1000,
                     picture = double(seen - p.at_us) / 1000;
        f.sound_ms += sound;
        f.picture_ms += picture;
        f.sound_worst_ms = std::max(f.sound_worst_ms, sound);
        f.picture_worst_ms = std::max(f.picture_worst_ms, picture);
        f.apart_ms += picture - sound;
        f.apart_min_ms = std::min(f.apart_min_ms, picture - sound);
        f.apart_max_ms = std::max(f.apart_max_ms, picture - sound);
        f.machine_sound_ms += double(*onset - p.entered) * 1000 / SAMPLE_RATE;
        f.machine_picture_ms += double(seen_stamp - p.entered) * 1000 / SAMPLE_RATE;
    }
    if (f.presses > 0) {
        f.sound_ms /= f.presses;
        f.picture_ms /= f.presses;
        f.apart_ms /= f.presses;
        f.machine_sound_ms /= f.presses;
        f.machine_picture_ms /= f.presses;
    }
    int frames = 0;
    for (const LatencyLog::Shown& s : log.shown) {
        if (s.stamp == UINT64_MAX || s.stamp == 0)
            continue;
        const int64_t end_heard = log.taken_at(s.stamp - 1);
        if (end_heard < 0)
            continue;
        const double ahead = double(end_heard - s.at_us) / 1000;
        ++frames;
        f.ahead_ms += ahead;
        f.ahead_min_ms = std::min(f.ahead_min_ms, ahead);
        f.ahead_max_ms = std::max(f.ahead_max_ms, ahead);
    }
    if (frames > 0)
        f.ahead_ms /= frames;
    else
        f.ahead_min_ms = f.ahead_max_ms = 0;
    if (f.presses == 0)
        f.apart_min_ms = f.apart_max_ms = 0;
    return f;
}

} // namespace quibel::bench
