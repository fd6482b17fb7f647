// The emulator as its hosts see it: one VG5000 with its peripherals.
//
// A host creates an Emulator, configures it, loads the firmware, resets it,
// then calls `run` for each buffer of sound it needs; between runs it passes
// input in (keys, joysticks, text to type), mounts media and saves files by
// path, reads the frame, and drains the events that tell what happened. The
// emulator shows and asks nothing: dialogs, confirmations, texts in a
// language, menus, full screen and zoom are the host's.
//
// Everything runs on the caller's thread; nothing here is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "core/frame.h"

namespace quibel {

struct System;
class EventQueue;

// The machine is paced by its sound: SAMPLE_RATE samples of 8-bit unsigned
// mono PCM per emulated second, produced BUFFER_SAMPLES at a time.
inline constexpr int SAMPLE_RATE = 20000;
inline constexpr int BUFFER_SAMPLES = 512;
// While paused, a frame_ready event comes every PAUSE_REFRESH_PERIOD + 1
// buffers (the picture of a paused machine still changes with the options).
inline constexpr int PAUSE_REFRESH_PERIOD = 10;
// The sample of a paused machine.
inline constexpr uint8_t PCM_SILENCE = 128;

// One sample from the sound accumulator: s = acc x volume / D, then the low
// 8 bits of (s + bias) / 2 - 128 (192 silent, about 192 + 10 x volume at full
// level). From volume 7 up the full level would pass 255 and wrap to the
// bottom of the range; such samples stay at 255 instead.
inline uint8_t sound_sample(int32_t accumulator, int32_t volume, int32_t divisor, int32_t bias) {
    int32_t s = (accumulator * volume) / divisor;
    s = (s + bias) / 2 - 128;
    if (s >= 0)
        return 255;
    return static_cast<uint8_t>(s & 0xFF);
}

// The machine's configuration, as the options dialog and the settings file
// hold it. ROM, RAM and VY5040 changes take effect at the next hard reset.
struct MachineConfig {
    int32_t basic_rom = 1;     // 0 BASIC 1.0, 1 BASIC 1.1, 2 "quibel.rom" of the current folder
    int32_t ram_expansion = 0; // 0 16K, 1 16K + 16K, 2 16K + 32K
    int32_t clock_khz = 4000;  // 400..40000
    bool vy5040 = false;       // VY5040 SD card controller fitted
    int32_t sound_volume = 4;  // 0..8
    int32_t language = 0;      // 0 French, 1 English: kept in the settings and snapshots
};

// A firmware image the configuration needs and the firmware lacks.
struct MissingFirmware {
    std::string file;   // preferred file name ("basic11.rom")
    std::string detail; // names, size and folders searched, for the message
};

// The tape deck as the host shows it.
struct TapeInfo {
    bool loaded = false;
    std::string path;
    int32_t position = 0; // bytes
    int32_t length = 0;   // bytes
    int32_t capacity = 0; // bytes allocated for it
    bool modified = false;
    bool write_protected = true;
    bool actual_speed = false;
    bool sound_audible = true;
    bool decoded = false;    // decoded from a WAV recording: read only, kept by tape_save_as
    int32_t undecodable = 0; // bytes of that recording that could not be decoded
};

// Outcome of the file commands that choose their own name or may find
// nothing to do.
enum class FileStatus : uint8_t {
    saved,           // written to `path`
    write_failed,    // `path` could not be written
    no_free_number,  // the 99 quick names are all taken; nothing written
    restored,        // the machine was replaced by `path`
    read_failed,     // `path` could not be restored (warned; machine unchanged)
    none_to_restore, // no quick snapshot exists
};

struct FileResult {
    FileStatus status = FileStatus::none_to_restore;
    std::filesystem::path path;
    FileOutcome why; // write_failed, read_failed: the reason
};

// A medium whose changes could not be written back to its file; they stay
// in memory until written elsewhere or discarded.
struct WriteBackFailure {
    Media media = Media::tape;
    std::filesystem::path path;
    FileOutcome why;
};

class Emulator {
  public:
    Emulator();
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // ---- configuration and start
    MachineConfig config() const;
    // Stores the configuration; the clock takes effect at once.
    void configure(const MachineConfig& config);
    // Folder of the settings file, the printer file and quick snapshots and
    // screenshots; the current folder by default.
    void startup_folder_set(const std::filesystem::path& folder);
    std::filesystem::path startup_folder() const;
    // The user ROM (BASIC choice 2) read by the hard reset; "quibel.rom" of
    // the current folder by default.
    void custom_rom_set(const std::filesystem::path& file);
    // Folder of the printer file; empty: the start-up folder.
    bool printer_folder_set(const std::filesystem::path& folder);
    // "quibel.ini" of the start-up folder: false when it was missing, short
    // or of another version (defaults then stand; a first run). A file that
    // is there but cannot be read is warned (Warning::settings_unreadable).
    bool settings_load();
    // Writes it; on failure the old file is kept.
    FileOutcome settings_save();
    // Reads the firmware from the first of `folders` holding each image
    // (empty: roms/ of the current folder, the user's and the installed data
    // folders). True when all four images were found.
    bool firmware_load(std::span<const std::filesystem::path> folders = {});
    // What the firmware search finds in `folders` (empty: the default
    // folders) for the configuration: one line per image with its file,
    // SHA-1 and known name.
    std::string firmware_report(std::span<const std::filesystem::path> folders = {}) const;
    // The images the configuration needs and lacks, in the order BASIC 1.0,
    // BASIC 1.1, character generator, VxDOS.
    std::vector<MissingFirmware> firmware_missing() const;
    // Power off and on (mounts the tape and card again, rewound); each
    // missing image the configuration needs is warned once per firmware load.
    void hard_reset();
    // CTRL+DELTA: back to BASIC with the program kept.
    void program_reset();

    // ---- running
    // Runs `samples` samples of emulated time, at most BUFFER_SAMPLES at a
    // time as the sound output does, and writes them to `pcm_out` when it
    // is not null. Per buffer: while a text is being typed, one typing step
    // (silent buffer); while paused, silence (and a frame every 11th
    // buffer); otherwise one scheduler slice of clock/20 cycles per sample,
    // none while the tape holds the machine.
    void run(int samples, uint8_t* pcm_out = nullptr);
    // Emulated time run so far, in samples.
    uint64_t samples_run() const { return samples_run_; }
    // The processor pause: this is its one owner.
    bool paused() const { return paused_; }
    void pause_set(bool on) { paused_ = on; }

    // ---- events
    // Takes the oldest pending event; false when none is left.
    bool event_next(Event& event);
    // Called at once when a frame is finished, before the next one draws
    // over it (the frame_ready event comes later, when the host drains).
    void frame_listener_set(std::function<void()> listener);
    // Called when any other event is queued, so that a host with an event
    // loop can drain soon (a warning raised inside a run or a command).
    void event_listener_set(std::function<void()> listener);
    // Frames finished so far.
    uint64_t frames() const;

    // ---- screen
    FrameView frame() const;
    // The screen as 25 lines of text, one per display row, each ended by '\n'.
    std::string screen_text() const;
    // Draws every row again (after a change of palette or options).
    void redraw();
    // F1: black and white while held.
    void monochrome_set(bool on);
    // The display-mode word of snapshots: the host keeps it up to date and
    // reads it after a restore (which does not switch the window).
    bool full_screen() const;
    void full_screen_set(bool on);
    // Zoom in percent of 336 x 270, kept in the settings and snapshots.
    int32_t zoom_width() const;
    int32_t zoom_height() const;
    void zoom_set(int32_t width_pct, int32_t height_pct);

    // ---- input
    // VG5000 key number by its name ("RET", "A", "MAJ GAUCHE"...), -1 when
    // none has it.
    static int key_find(std::string_view name);
    void key_event(int key, bool released);
    // A PC key by its X11 key code (evdev + 8), through the key map.
    void x11_key_event(uint32_t native_scan_code, bool released);
    void keys_release_all();
    void joystick_move(int number, uint16_t x, uint16_t y);
    void joystick_button(int number, bool pressed);
    // Types `text` (UTF-8 or Windows-1252) through the ROM's keyboard
    // routine; false when there is nothing to type.
    bool type_text(std::string_view text);
    bool typing() const;
    void type_stop();

    // ---- media
    // "Load tape" with the file the user chose: the mounted tape is written
    // back and unloaded, a missing file is created empty, the tape comes up
    // write-protected; a file that cannot be read is warned. A WAV
    // recording is decoded and mounted read only (undecodable bytes warned).
    // A mounted tape whose changes cannot be written back stays (warned with
    // the reason) and the load fails with that reason.
    FileOutcome tape_load(const std::filesystem::path& path);
    // Mounts the file as at start-up, keeping the tape options; a read
    // failure is not warned (the caller reports it).
    FileOutcome tape_mount(const std::filesystem::path& path);
    // Fails (the tape staying, warned) when its changes cannot be written back.
    FileOutcome tape_unload();
    void tape_seek(int32_t position);
    void tape_write_enable(bool on);
    TapeInfo tape() const;
    // Recordings on the tape: "%04d : %s\t%02x" (offset / 500, name, type).
    std::vector<std::string> tape_list() const;
    // "Save tape as K7": the tape's bytes to `path`, which becomes the
    // tape's file (a decoded recording becomes a tape that can be written).
    FileOutcome tape_save_as(const std::filesystem::path& path);
    // The tape as the signal BASIC writes, as a WAV file: `rate` 8000 to
    // 96000 Hz, 8 or 16 bits, 1200 bit/s or (fast) 2400 bit/s.
    bool tape_export_wav(const std::filesystem::path& path, int32_t rate = 44100, int32_t bits = 16,
                         bool fast = false);
    // The tape's bytes as they stand.
    std::vector<uint8_t> tape_bytes() const;
    // The BASIC program in memory as stored from 0x49FC to its end
    // (empty when the pointers make no sense).
    std::vector<uint8_t> program_bytes() const;
    // "Load .sd file" with the file the user chose (created empty when
    // missing); the card in place is written back first (and stays, warned,
    // when it cannot be). A file that cannot be read is warned.
    FileOutcome sd_load(const std::filesystem::path& path);
    FileOutcome sd_unload();
    bool media_mounted(Media media) const;
    // The file of the medium; empty when nothing is mounted.
    std::filesystem::path media_path(Media media) const;
    // The settings' file of the medium that the last hard reset could not
    // find (warned then): kept in the settings and tried again at every
    // hard reset until found or replaced. Empty when none.
    std::filesystem::path media_missing(Media media) const;
    // Status bar texts: "%04d/%04d (R) name" for the tape, "%04d/%04d name"
    // for the card; empty when nothing is mounted.
    std::string media_status_text(Media media) const;
    // Shut-down: writes back a modified tape and a modified card. Returns
    // the media that could not be written (their changes kept), for the host
    // to retry, save elsewhere or discard.
    std::vector<WriteBackFailure> write_back();
    // Writes the medium to another file, which becomes its file.
    FileOutcome media_save_as(Media media, const std::filesystem::path& path);
    // Forgets the medium's changes that were not written back.
    void media_discard(Media media);

    // ---- files
    FileOutcome snapshot_save(const std::filesystem::path& path);
    // Replaces the machine by the snapshot and draws its screen; a file
    // that cannot be restored is warned and changes nothing.
    FileOutcome snapshot_restore(const std::filesystem::path& path);
    // F11 / F8: quibel01.mrx..quibel99.mrx in the start-up folder.
    FileResult snapshot_quick_save();
    FileResult snapshot_quick_restore();
    FileOutcome screenshot_save(const std::filesystem::path& path);
    // F12: quibel01.bmp..quibel99.bmp in the start-up folder.
    FileResult screenshot_quick();

  private:
    friend System& emulator_system(Emulator& emulator);
    friend const System& emulator_system(const Emulator& emulator);

    std::unique_ptr<System> sys_;
    std::unique_ptr<EventQueue> events_;
    uint64_t samples_run_ = 0;
    bool paused_ = false;
    int pause_refresh_countdown_ = 0;
};

} // namespace quibel
