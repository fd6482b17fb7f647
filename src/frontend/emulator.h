// The emulator as its hosts see it: one VG5000 with its peripherals, the
// frontend library's facade over the machine core. The machine takes bytes
// and does no file I/O; this facade reads and writes the files it needs.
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

#include "frontend/library.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/debugger.h"
#include "core/events.h"
#include "core/frame.h"
#include "core/keys.h"
#include "core/machine_options.h"
#include "core/run.h"
#include "core/tape_deck.h"
#include "frontend/basic_listing.h"
#include "frontend/firmware_report.h"
#include "frontend/paths.h"
#include "frontend/settings.h"
#include "frontend/tape_records.h"
#include "frontend/wav_error.h"

namespace quibel {

struct FrontendSystem;
struct NaturalKeyboard;
struct PrinterFile;
class EventQueue;

// The machine's configuration, as the options dialog and the settings file
// hold it. ROM, RAM and VY5040 changes take effect at the next hard reset.
struct MachineConfig {
    BasicRom basic_rom = BasicRom::basic_11; // user: "quibel.rom" of the current folder
    RamExpansion ram_expansion = RamExpansion::none;
    int32_t clock_khz = 4000; // 400..40000
    bool vy5040 = false;      // VY5040 SD card controller fitted
    int32_t sound_volume = 4; // 0..8; the options dialog can set 9, which the settings file drops
    Language language = Language::french; // kept in the settings and snapshots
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
    // Why the tape's file is never written (a restored snapshot named a file
    // that is not a K7 the user chose): read only, kept by tape_save_as. Ok
    // for every other tape.
    FileOutcome file_refused;
};

// A WAV recording decoded into tape bytes (Emulator::tape_decode_wav).
struct WavTape {
    std::vector<uint8_t> bytes;
    int32_t undecodable = 0; // bytes that could not be decoded (zeros there)
    bool cancelled = false;  // the progress callback said stop
    FileOutcome file;        // why there is no tape: the file's reason, or bad_content
};

// Longest path the settings and snapshots keep (a 260-byte field with its
// terminating zero). A longer one is used all the same, left out of those
// files and warned when chosen (Warning::path_too_long).
inline constexpr int FILE_PATH_MAX = 259;

// The tape options of the options dialog.
struct TapeOptions {
    bool sound_audible = true;
    bool write_protected = true;
    bool actual_speed = false;
};

// Key map codes are the core's (core/keys.h): 9-bit PC set-1 scan codes,
// plus 0x100 for an extended (E0-prefixed) key, as the key map file stores
// them; PC_KEY_NONE (0) is no key. The tape counter's unit is TAPE_BLOCK
// (core/tape_deck.h); the SD card's counter's:
inline constexpr int32_t SD_COUNTER_BLOCK = 1024;

// A medium as the status bar shows it.
struct MediaStatus {
    bool mounted = false;
    int32_t position = 0;   // bytes: the tape's position, the card's address
    int32_t length = 0;     // bytes: the tape's length, the card's capacity
    bool read_only = false; // the tape refuses writes (a card always takes them)
    std::string name;       // the file's name, without its folder
};

// A BASIC recording's name on tape holds at most this many characters.
inline constexpr int RECORDING_NAME_LENGTH = 6;

// A BASIC program of the tape: the recording's name as text (its accented
// letters in UTF-8, its other unprintable bytes '?') and the program as
// stored from 0x49FC.
struct TapeProgram {
    std::string name;
    std::vector<uint8_t> program;
};

// Why a listing could not be made into a tape recording.
enum class ListingImportError : uint8_t {
    none,
    listing_unreadable, // the listing file could not be read
    tape_unreadable,    // the K7 image to append to could not be read
    tape_write_failed,  // the K7 image could not be written
    not_basic,          // the listing is not a BASIC program: `basic` says where and why
};

struct ListingImport {
    ListingImportError error = ListingImportError::none;
    BasicProblem basic; // not_basic: the listing's error, line and column
    FileOutcome why;    // the file errors: the reason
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

    // The debugger service (core/debugger.h).
    Debugger& debugger();
    const Debugger& debugger() const;
    // The debugger's outputs (frontend/debug_files.h), never written over
    // the mounted tape's or card's file.
    FileOutcome debugger_history_write(const std::string& path) const;
    FileOutcome debugger_trace_start(const std::string& path, const TraceOptions& options);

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
    // "quibel.ini" of the start-up folder: false when it was missing, empty,
    // short or of another version (defaults then stand; a first run). A
    // file that is there but cannot be used whole (unreadable, too large,
    // of another version, damaged) is warned
    // (Warning::settings_kept_aside): the save moves it to
    // "quibel.ini.bad" first, and writes nothing when it cannot.
    bool settings_load();
    // The desktop program's start-up: the settings file from the config
    // folder of `paths`, quick snapshots and the printer file in its data
    // folder, quick screenshots in its pictures folder. False and warned
    // as above.
    bool settings_load_paths(const AppPaths& paths);
    // Writes it; on failure the old file is kept and the reason returned,
    // for the host to say (the settings are then lost at exit).
    FileOutcome settings_save();
    // The file settings_save writes.
    std::filesystem::path settings_path() const;
    // The settings record: the desktop's options, window position, zoom,
    // display mode and recent files live there (frontend/settings.h), for
    // the host to read and change; settings_save writes them, snapshots keep
    // the zoom and the display mode.
    Settings& settings();
    const Settings& settings() const;
    // Reads the firmware from the first of `folders` holding each image
    // (empty: roms/ of the current folder, the user's and the installed data
    // folders). True when all four images were found.
    bool firmware_load(std::span<const std::filesystem::path> folders = {});
    // What the firmware search finds in `folders` (empty: the default
    // folders) for the configuration: one line per image with its file,
    // SHA-1 and known name.
    std::string firmware_report(std::span<const std::filesystem::path> folders = {}) const;
    // What the firmware search finds in each of `folders`, and which images
    // the configuration needs.
    FirmwareReport firmware_survey(std::span<const std::filesystem::path> folders) const;
    // Checks `file` by its size and SHA-1 and copies it into `roms_folder`
    // (created when needed) under the canonical name of its slot. A known
    // dump goes to its slot; an unknown 16 KB image to BASIC 1.0 when its
    // name says so ("10", "1.0"), else to BASIC 1.1 unless the configuration
    // chooses BASIC 1.0. A usable image in use for the slot (found in
    // `folders` or `roms_folder`) is never replaced unless `mode` says so:
    // the result is replace_asked, naming it; a replaced file is first
    // copied aside (`kept`).
    FirmwareAddResult firmware_add(const std::filesystem::path& file,
                                   const std::filesystem::path& roms_folder,
                                   FirmwareReplace mode = FirmwareReplace::ask,
                                   std::span<const std::filesystem::path> folders = {}) const;
    // The default firmware folders, in search order: roms/ of `startup`,
    // the user's data folder, the installed data folder.
    static std::vector<std::filesystem::path>
    firmware_default_folders(const std::filesystem::path& startup);
    // The images the configuration needs and lacks, in the order BASIC 1.0,
    // BASIC 1.1, character generator, VxDOS.
    std::vector<MissingFirmware> firmware_missing() const;
    // Power off and on (mounts the tape and card again, rewound); each
    // missing image the configuration needs is warned once per firmware load.
    void hard_reset();
    // CTRL+DELTA: back to BASIC with the program kept.
    void program_reset();

    // ---- running
    // Runs `samples` samples of emulated time at the configured volume and
    // writes them to `pcm_out` when it is not null: the core's machine_run
    // (core/run.h), which says what each buffer does.
    void run(int samples, uint8_t* pcm_out = nullptr);
    // Emulated time run so far, in samples.
    uint64_t samples_run() const { return run_.samples_run; }
    // The processor pause: this is its one owner.
    bool paused() const { return run_.paused != 0; }
    void pause_set(bool on) { run_.paused = on ? 1 : 0; }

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
    // The screen as 25 lines of UTF-8 text, one per display row, each ended
    // by '\n': accented letters as themselves, '.' for what has no text form.
    std::string screen_text() const;
    // Draws every row again (after a change of palette or options).
    void screen_redraw();
    // F1: black and white while held.
    void monochrome_set(bool on);

    // ---- input
    // VG5000 key number by its name ("RET", "A", "MAJ GAUCHE"...), -1 when
    // none has it.
    static int key_find(std::string_view name);
    // The VG5000 key and SHIFT state that type a character (a Unicode code
    // point) in BASIC, as its keyboard routine decodes the keys; key -1 for
    // control characters and characters the keyboard lacks.
    struct CharKey {
        int key = -1;
        bool shift = false;
    };
    static CharKey key_for_char(uint32_t code_point);
    // A VG5000 key pressed or released. A change the emulated program has
    // not read yet holds the ones after it back: a tap shorter than its
    // keyboard scan is still seen, in order.
    void key_event(int key, bool released);
    // A PC key by its key map code (key_map_code_from_evdev or _x11 give
    // it from a host's key code), through the key map; PC_KEY_NONE
    // does nothing.
    void pc_key_event(int32_t key_map_code, bool released);
    void keys_release_all();
    // The natural keyboard: a host key (its non-zero code) that produced
    // the character `code_point` presses the VG5000 key, with or without
    // SHIFT, that types it. False, with nothing pressed, when no key types
    // it. The release lets go of what the press took.
    bool natural_key_press(uint32_t host_key, uint32_t code_point);
    // False when `host_key` pressed nothing.
    bool natural_key_release(uint32_t host_key);
    // Forgets the keys held through the natural keyboard.
    void natural_keys_clear();
    // The key's name on its cap ("RET", "A"...), and the character it types
    // with SHIFT as UTF-8 (empty for keys that type none).
    static std::string_view key_name(int key);
    static std::string key_shifted_text(int key);
    // Key map codes of Linux key codes (PC_KEY_NONE for keys without
    // a set-1 scan code), and the English name of a code by its US legend
    // (empty when it has none; bits above the 9 of the code are ignored).
    static int32_t key_map_code_from_evdev(uint32_t evdev_code);
    static int32_t key_map_code_from_x11(uint32_t x11_keycode);
    static std::string_view key_map_code_name(int32_t code);
    // The key's place in the machine: row * 16 + bit for the matrix keys,
    // 0xFF for DELTA, 0x80 + n for the joysticks' (as the key map window
    // shows it).
    static uint8_t key_matrix_code(int key);

    // ---- key map
    // The PC key assigned to the VG5000 key, and the key that holds `code`
    // (-1 when none does).
    int32_t key_map_code(int key) const;
    int key_map_holder(int32_t code) const;
    // `key_field` (masked to 9 bits) becomes the PC key of `key`. When a key
    // already holds it, the host has asked the user first: with
    // `take_from_holder` that key loses it, without it nothing changes.
    // True when assigned; the change is live at once.
    bool key_map_assign(int key, uint32_t key_field, bool take_from_holder);
    // Writes the key map file "quibel.key" beside the settings.
    FileOutcome key_map_save();
    // The default map, and the key map file deleted.
    FileOutcome key_map_set_default();
    void joystick_move(int number, uint16_t x, uint16_t y);
    void joystick_button(int number, bool pressed);
    // Types `text` (UTF-8; a text that is not valid UTF-8 is read as
    // Windows-1252, as the earlier Windows program's files are) through the
    // ROM's keyboard routine, in place of any text being typed; false, and
    // typing stopped, when there is nothing to type.
    bool type_text(std::string_view text);
    bool typing() const;
    void type_stop();
    // The keyboard simulation's text file, kept in the settings (a path
    // longer than FILE_PATH_MAX is warned: it is not kept there); false for
    // a name holding a NUL.
    std::string type_file() const;
    bool type_file_set(const std::filesystem::path& path);
    // Types the text file in place of any text being typed: a file that
    // cannot be read types nothing (typing() is false) and says why.
    FileOutcome type_file_start();
    // One character per typing step, or (the default) a line.
    void type_speed_set(bool per_keystroke);

    // ---- media
    // "Load tape" with the file the user chose: the mounted tape is written
    // back and unloaded, a missing file is created empty and comes up
    // writable, a tape that exists write-protected; a file that cannot be
    // read is warned. A WAV
    // recording is decoded and mounted read only (undecodable bytes warned).
    // A mounted tape whose changes cannot be written back stays (warned with
    // the reason) and the load fails with that reason.
    FileOutcome tape_load(const std::filesystem::path& path);
    // True when the file at `path` is a WAV recording (starts with RIFF).
    static bool tape_file_is_recording(const std::filesystem::path& path);
    // Decodes the WAV recording at `path` in time linear in its size and
    // with bounded memory. It touches no emulator, so that a host may run it
    // on a thread of its own; `progress` (on that thread) is told the part
    // done, 0 to 1, now and then, and cancels by returning false.
    static WavTape tape_decode_wav(const std::filesystem::path& path,
                                   const std::function<bool(double done)>& progress = {});
    // tape_load of the WAV recording at `path` that tape_decode_wav gave
    // (its bytes are moved out of `tape`).
    FileOutcome tape_load_decoded(const std::filesystem::path& path, WavTape& tape);
    // Mounts the file as at start-up, keeping the tape options; a read
    // failure is not warned (the caller reports it).
    FileOutcome tape_mount(const std::filesystem::path& path);
    // tape_mount of the WAV recording at `path` that tape_decode_wav gave
    // (its bytes are moved out of `tape`).
    FileOutcome tape_mount_decoded(const std::filesystem::path& path, WavTape& tape);
    // Before the first hard reset: when the tape the settings name is a WAV
    // recording, which takes seconds to decode when long, it is taken out
    // of the deck (the tape options stay) and its path returned, for the
    // host to decode it away from its window (tape_decode_wav) and mount it
    // then (tape_mount_decoded). Empty, and nothing changed, otherwise.
    std::filesystem::path tape_recording_defer();
    // Fails (the tape staying, warned) when its changes cannot be written back.
    FileOutcome tape_unload();
    // Writes a modified tape to its file now, as the tape_recorded event
    // asks; a failure is warned (Warning::tape_write_back_failed) and the
    // changes stay. Ok when there was nothing to write.
    FileOutcome tape_write_back();
    // Why a file that starts as a WAV recording cannot be read as one
    // (wav_error_text words it in English, as quibel-tape does); none when
    // it reads, or is no WAV file.
    static WavError tape_wav_problem(const std::filesystem::path& path);
    void tape_seek(int32_t position);
    void tape_write_enable(bool on);
    // The options dialog's tape options, stored as given: unlike
    // tape_write_enable, this does not keep a decoded recording read only
    // (its file, a WAV, is never written over in any case).
    void tape_options_set(const TapeOptions& options);
    TapeInfo tape() const;
    int32_t tape_position() const;
    // The tape window's counter (the position in TAPE_BLOCK
    // blocks) and the mounted file's name (empty when none).
    int32_t tape_counter() const;
    std::string tape_file_name() const;
    // The command that loads and runs the mounted tape's first recording
    // ("CLOAD" then "RUN" for a BASIC program, "CLOADM" for memory; "\r"
    // ends each line), empty when it holds none.
    std::string tape_autostart_command() const;
    // The BASIC recordings of the tape that have their data.
    std::vector<TapeProgram> tape_programs() const;
    // A BASIC program as a UTF-8 listing in `path`; false when it cannot be
    // written.
    static bool program_listing_save(std::span<const uint8_t> program,
                                     const std::filesystem::path& path);
    // The listing at `listing` as a BASIC recording named `name` (at most
    // RECORDING_NAME_LENGTH characters), appended to the K7 image `k7`
    // (created when new), which is then loaded. The mounted tape, when it is
    // that image, is unloaded first so that its changes are written before.
    // A K7 that is the listing itself or a WAV recording is refused
    // (tape_write_failed, with the reason).
    ListingImport tape_import_listing(const std::filesystem::path& listing, std::string_view name,
                                      const std::filesystem::path& k7);
    // The recordings of the tape's list (tape_list_entries), in offset
    // order; none when no tape is mounted.
    std::vector<TapeListEntry> tape_list() const;
    // "Save tape as K7": the tape's bytes to `path`, which becomes the
    // tape's file (a decoded recording becomes a tape that can be written).
    FileOutcome tape_save_as(const std::filesystem::path& path);
    // The tape as the signal BASIC writes, as a WAV file: `rate` 8000 to
    // 96000 Hz (16000 or more at 2400 bit/s), 8 or 16 bits, 1200 bit/s or
    // (fast) 2400 bit/s. Never written over the mounted tape's own file.
    // Written as it is rendered (memory bounded whatever the tape), its size
    // checked first: a WAV file holds at most 4 GiB (too_large, the size and
    // that limit). Fails with the reason (missing: no tape; bad_content:
    // options out of range), the old file then left as it was.
    FileOutcome tape_export_wav(const std::filesystem::path& path, int32_t rate = 44100,
                                int32_t bits = 16, bool fast = false);
    // The tape's bytes as they stand.
    std::vector<uint8_t> tape_bytes() const;
    // The BASIC program in memory as stored from 0x49FC to its end
    // (empty when the pointers make no sense).
    std::vector<uint8_t> program_bytes() const;
    // True when BASIC holds a program of at least one line that no BASIC
    // recording of the mounted tape holds: a reset would lose it.
    bool program_unsaved() const;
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
    // The medium as the status bar shows it; not mounted when nothing is.
    MediaStatus media_status(Media media) const;
    // Shut-down: writes back a modified tape and a modified card. Returns
    // the media that could not be written (their changes kept), for the host
    // to retry, save elsewhere or discard.
    std::vector<WriteBackFailure> write_back();
    // Writes the medium to another file, which becomes its file.
    FileOutcome media_save_as(Media media, const std::filesystem::path& path);
    // The medium's changes not written back are given up, as a host's
    // "Discard" asks: the medium is read again from its file (the tape's
    // position kept within it), or unloaded when the file cannot give it
    // back (unreadable, a WAV recording, a file a snapshot's tape was
    // refused). Nothing of them is written afterwards.
    void media_discard(Media media);

    // ---- files
    FileOutcome snapshot_save(const std::filesystem::path& path);
    // Replaces the machine by the snapshot and draws its screen; a file
    // that cannot be restored is warned and changes nothing. A modified tape
    // is written back first; when it cannot be, the restore is refused with
    // that reason (the tape stays, warned): a host asks the user first
    // (write_back). The snapshot's tape is written back later only over a K7
    // that loses nothing by it; any other file leaves it read only, warned
    // (Warning::snapshot_tape_read_only, or snapshot_tape_kept when it holds
    // changes, which stay in memory for tape_save_as).
    FileOutcome snapshot_restore(const std::filesystem::path& path);
    // The whole machine as bytes in memory, exactly (save states, rewind,
    // run-ahead, netplay): state_load of state_save's image, then the same
    // input, gives the same frames and sound byte for byte. The SD card's
    // contents are not part of it. A refused image changes nothing.
    std::vector<uint8_t> state_save() const;
    // The image's size now (it grows with the tape), and the image written
    // into `out` without allocating, as a frontend saving every frame
    // needs: the bytes written, or 0 (nothing written) when `out` is short.
    size_t state_size() const;
    size_t state_save(std::span<uint8_t> out) const;
    FileOutcome state_load(std::span<const uint8_t> image);
    // The RAM as the Z80 sees it from 0x4000 (the 16 KB of the base machine,
    // then the expansion up to the RAM top), for cheats and achievements.
    std::span<uint8_t> ram();
    // F11 / F8: quibel01.mrx..quibel99.mrx in the start-up folder.
    FileResult snapshot_quick_save();
    FileResult snapshot_quick_restore();
    // The file snapshot_quick_restore would restore now; empty when none.
    std::filesystem::path snapshot_quick_restore_path() const;
    FileOutcome screenshot_save(const std::filesystem::path& path);
    // F12: quibel01.bmp..quibel99.bmp in the start-up folder.
    FileResult screenshot_quick();

  private:
    friend FrontendSystem& emulator_system(Emulator& emulator);
    friend const FrontendSystem& emulator_system(const Emulator& emulator);

    std::unique_ptr<FrontendSystem> sys_;
    std::unique_ptr<Debugger> debugger_;
    std::unique_ptr<EventQueue> events_;
    std::unique_ptr<PrinterFile> printer_;
    std::unique_ptr<NaturalKeyboard> natural_;
    RunState run_;
};

} // namespace quibel
