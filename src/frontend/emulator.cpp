#include "frontend/emulator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <system_error>
#include <type_traits>

#include "core/charset_text.h"
#include "core/tape_deck.h"
#include "debugger/debug_core.h"
#include "debugger/debug_run.h"
#include "frontend/autostart.h"
#include "frontend/basic_listing.h"
#include "frontend/emulator_internal.h"
#include "frontend/firmware_files.h"
#include "frontend/firmware_id.h"
#include "frontend/key_map_file.h"
#include "frontend/machine_files.h"
#include "frontend/machine_state.h"
#include "frontend/output_check.h"
#include "frontend/path_field.h"
#include "frontend/printer_file.h"
#include "frontend/screenshot.h"
#include "frontend/sd_file.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/tape_file.h"
#include "frontend/tape_records.h"
#include "frontend/tape_wav.h"
#include "input/natural_keys.h"
#include "input/pc_keys.h"
#include "machine/system.h"
#include "video/render.h"

namespace quibel {

namespace fs = std::filesystem;

// The host the core reports to: events queued for the facade's host to
// drain. Events that only say "look again" wait at most once in the queue.
class EventQueue final : public Host {
  public:
    void frame_ready() override {
        ++frames;
        if (debug)
            ++debug->frames;
        if (listener)
            listener();
        push_once(EventKind::frame_ready, Media::tape);
    }
    void status_changed() override { push_once(EventKind::status_changed, Media::tape); }
    void media_changed(Media media) override { push_once(EventKind::media_changed, media); }
    void machine_configured() override { push_once(EventKind::machine_configured, Media::tape); }
    void tape_recorded() override { push_once(EventKind::tape_recorded, Media::tape); }
    // The printer's bytes go to the printer file; when it stops taking them
    // that is told once.
    void printer_byte(uint8_t value) override {
        bool stopped = false;
        const FileOutcome r = printer_file_write(printer, startup_folder(), value, stopped);
        if (stopped)
            warning(Warning::printer_failed, printer_file_path(printer, startup_folder()), r);
    }
    // Only the newest stop waits in the queue.
    void debugger_stopped(const DebugStop& stop) override {
        std::erase_if(queue, [](const Event& e) { return e.kind == EventKind::debugger_stopped; });
        Event e;
        e.kind = EventKind::debugger_stopped;
        e.stop = stop;
        queue.push_back(std::move(e));
        if (event_listener)
            event_listener();
    }
    void warning(Warning what, std::string_view detail, const FileOutcome& why) override {
        // The same warning again before the host looked (the ROM writing a
        // whole recording on a protected tape) is told once.
        for (const Event& e : queue)
            if (e.kind == EventKind::warning && e.warning == what && e.detail == detail)
                return;
        Event e;
        e.kind = EventKind::warning;
        e.warning = what;
        e.detail = std::string(detail);
        e.file = why;
        queue.push_back(std::move(e));
        if (event_listener)
            event_listener();
    }

    std::deque<Event> queue;
    PrinterFile printer;
    const Settings* settings = nullptr; // the start-up folder of the printer file
    std::function<void()> listener;
    std::function<void()> event_listener;
    uint64_t frames = 0;
    DebuggerCore* debug = nullptr; // counts the frames since the last hard reset

  private:
    std::string_view startup_folder() const {
        return settings ? std::string_view(settings->quick_folder) : std::string_view();
    }
    void push_once(EventKind kind, Media media) {
        for (const Event& e : queue)
            if (e.kind == kind && e.media == media)
                return;
        Event e;
        e.kind = kind;
        e.media = media;
        queue.push_back(std::move(e));
        if (kind != EventKind::frame_ready && event_listener)
            event_listener();
    }
};

FrontendSystem& emulator_system(Emulator& emulator) {
    return *emulator.sys_;
}

const FrontendSystem& emulator_system(const Emulator& emulator) {
    return *emulator.sys_;
}

static_assert(FILE_PATH_MAX == PATH_SIZE - 1);
static_assert(KEY_MAP_CODE_NONE == PC_KEY_NONE && KEY_MAP_CODE_MASK == PC_KEY_MASK);
static_assert(RECORDING_NAME_LENGTH == K7_NAME_LENGTH);
static_assert(TAPE_COUNTER_BLOCK == TAPE_BLOCK);
static_assert(int(ListingImportError::program_too_large) -
                  int(ListingImportError::no_line_number) ==
              int(BasicError::program_too_large) - int(BasicError::no_line_number));

namespace {

// State images hold the CPU, scheduler and EF9345 records whole: their
// padding starts at zero (which value-initialisation does not promise when
// the memory was used before), so that two machines with the same history
// give the same bytes.
template <class T> void record_clear(T& record) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    new (&record) T;
}

} // namespace

Emulator::Emulator()
    : sys_(std::make_unique<FrontendSystem>()), debugger_(std::make_unique<Debugger>(sys_->core)),
      events_(std::make_unique<EventQueue>()), natural_(std::make_unique<NaturalKeyboard>()) {
    FrontendSystem& sys = *sys_;
    record_clear(sys.core.cpu);
    record_clear(sys.core.sched);
    record_clear(sys.core.video);
    sys.core.host = events_.get();
    events_->settings = &sys.settings;
    debugger_->media_paths_watch(&sys.media.tape_path, &sys.media.sd_path);
    events_->debug = &debugger().core();
    settings_defaults(sys);
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec)
        startup_folder_set(cwd);
    set_line_period(sys.core);
    machine_set_ram_bounds(sys.core);
}

Emulator::~Emulator() {
    // The core must not report to a queue that is gone.
    sys_->core.host = &sys_->core.default_host;
}

Debugger& Emulator::debugger() {
    return *debugger_;
}

const Debugger& Emulator::debugger() const {
    return *debugger_;
}

// ---------------------------------------------------------------- configuration

MachineConfig Emulator::config() const {
    const Settings& s = sys_->settings;
    const MachineOptions& o = sys_->core.options;
    MachineConfig c;
    c.basic_rom = o.basic_rom;
    c.ram_expansion = o.ram_expansion;
    c.clock_khz = o.clock_khz;
    c.vy5040 = o.vy5040_enabled != 0;
    c.sound_volume = s.sound_volume;
    c.language = s.language;
    return c;
}

void Emulator::configure(const MachineConfig& c) {
    Settings& s = sys_->settings;
    MachineOptions& o = sys_->core.options;
    o.basic_rom = BasicRom(std::clamp(int32_t(c.basic_rom), 0, 2));
    o.ram_expansion = RamExpansion(std::clamp(int32_t(c.ram_expansion), 0, 2));
    o.clock_khz = std::clamp(c.clock_khz, 400, 40000);
    o.vy5040_enabled = c.vy5040 ? 1 : 0;
    s.sound_volume = std::clamp(c.sound_volume, 0, 9);
    s.language = Language(std::clamp(int(c.language), 0, 1));
    set_line_period(sys_->core);
    machine_set_ram_bounds(sys_->core);
}

void Emulator::startup_folder_set(const fs::path& folder) {
    std::string text = folder.string();
    if (!text.empty() && text.back() != '/')
        text += '/';
    sys_->settings.quick_folder = text;
}

fs::path Emulator::startup_folder() const {
    return fs::path(sys_->settings.quick_folder);
}

void Emulator::custom_rom_set(const fs::path& file) {
    sys_->settings.custom_rom_file = file.string();
}

bool Emulator::printer_folder_set(const fs::path& folder) {
    events_->printer.folder = folder.string();
    return true;
}

namespace {

// A settings file that is there but cannot be used whole is warned: the
// save keeps it under another name (or leaves it alone when it cannot), and
// the defaults stand for what it held.
bool settings_loaded(FrontendSystem& sys, const SettingsLoadResult& r) {
    if (!r.keep_as.empty())
        sys.core.host->warning(Warning::settings_kept_aside, r.keep_as, r.file);
    else if (!r.file && r.file.error != FileError::missing)
        sys.core.host->warning(Warning::settings_unreadable, settings_file_path(sys), r.file);
    return r.file_valid;
}

} // namespace

bool Emulator::settings_load() {
    const std::string folder = sys_->settings.quick_folder;
    return settings_loaded(*sys_,
                           settings_load_from(*sys_, folder.empty() ? std::string(".") : folder));
}

bool Emulator::settings_load_paths(const AppPaths& paths) {
    return settings_loaded(*sys_, quibel::settings_load_paths(*sys_, paths));
}

FileOutcome Emulator::settings_save() {
    return quibel::settings_save(*sys_);
}

fs::path Emulator::settings_path() const {
    return settings_file_path(*sys_);
}

Settings& Emulator::settings() {
    return sys_->settings;
}

const Settings& Emulator::settings() const {
    return sys_->settings;
}

bool Emulator::firmware_load(std::span<const fs::path> folders) {
    if (folders.empty())
        return firmware_load_default(sys_->core);
    return quibel::firmware_load(sys_->core, folders);
}

std::string Emulator::firmware_report(std::span<const fs::path> folders) const {
    std::vector<fs::path> searched(folders.begin(), folders.end());
    if (searched.empty()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        searched = firmware_default_folders(ec ? fs::path(".") : cwd);
    }
    return firmware_report_text(quibel::firmware_survey(sys_->core.options, searched), searched);
}

FirmwareReport Emulator::firmware_survey(std::span<const fs::path> folders) const {
    return quibel::firmware_survey(sys_->core.options, folders);
}

FirmwareAddResult Emulator::firmware_add(const fs::path& file, const fs::path& roms_folder,
                                         FirmwareReplace mode,
                                         std::span<const fs::path> folders) const {
    return quibel::firmware_add(file, roms_folder, sys_->core.options, mode, folders);
}

std::vector<fs::path> Emulator::firmware_default_folders(const fs::path& startup) {
    return quibel::firmware_default_folders(startup);
}

std::vector<MissingFirmware> Emulator::firmware_missing() const {
    const Firmware& fw = sys_->core.firmware;
    const MachineOptions& st = sys_->core.options;
    struct Need {
        bool needed, present;
        const char* file;
    };
    const Need needs[FIRMWARE_IMAGES] = {
        {st.basic_rom == BasicRom::basic_10, fw.has_basic10, "basic10.rom"},
        {st.basic_rom == BasicRom::basic_11, fw.has_basic11, "basic11.rom"},
        {true, fw.has_charset, "ef9345-charset.rom"},
        {st.vy5040_enabled != 0, fw.has_vxdos, "vxdos.rom"},
    };
    std::vector<MissingFirmware> missing;
    for (int i = 0; i < FIRMWARE_IMAGES; ++i)
        if (needs[i].needed && !needs[i].present)
            missing.push_back({needs[i].file, fw.missing_detail[size_t(i)]});
    return missing;
}

void Emulator::hard_reset() {
    hard_reset_with_files(*sys_);
    debug_counters_reset(debugger().core(), sys_->core);
}

void Emulator::program_reset() {
    quibel::program_reset(sys_->core);
}

// ---------------------------------------------------------------- running

void Emulator::run(int samples, uint8_t* pcm_out) {
    FrontendSystem& sys = *sys_;
    key_queue_poll(sys.core);
    while (samples > 0) {
        const int n = std::min(samples, BUFFER_SAMPLES);
        const DebuggerCore& debug = *sys.core.debug;
        const int32_t clock = std::max<int32_t>(sys.core.options.clock_khz, 400);
        const int32_t cycles = clock / 20; // per sample
        // Samples of emulated time this slice: the tape's pause in writing
        // follows the machine, which a pause or the debugger holds.
        int32_t emulated = 0;
        if (sys.core.keysim.sim_state == SIM_TYPING && !debug.stopped) {
            // Typing runs the machine itself, up to the ROM's key scan (with
            // the breaks checked while the debugger watches).
            const uint64_t before = sys.core.sched.elapsed;
            sim_tick(sys.core, debug_run_wanted(debug) ? debug_run_to : scheduler_run_to);
            emulated = int32_t(std::min<uint64_t>(
                (sys.core.sched.elapsed - before) / uint64_t(cycles), uint64_t(TAPE_WRITE_PAUSE)));
            if (pcm_out != nullptr)
                std::memset(pcm_out, PCM_SILENCE, size_t(n));
        } else if (paused_ || debug.stopped) {
            if (pcm_out != nullptr)
                std::memset(pcm_out, PCM_SILENCE, size_t(n));
            if (--pause_refresh_countdown_ < 0) {
                sys.core.host->frame_ready();
                pause_refresh_countdown_ = PAUSE_REFRESH_PERIOD;
            }
        } else {
            const int32_t divisor = clock / 400;
            const int32_t volume = sys.settings.sound_volume;
            std::array<int32_t, BUFFER_SAMPLES> sound;
            // With breaks set the debugger's run checks them; it may stop
            // the machine within the buffer, which is silent from there.
            int ran = n;
            if (debug_run_wanted(debug))
                ran = debug_run_samples(sys.core, cycles, n, sound.data());
            else
                scheduler_run_samples(sys.core, cycles, n, sound.data());
            if (pcm_out != nullptr && ran > 0) {
                // Runs of equal accumulators (silence, a steady level) are
                // the usual case: convert each value once.
                int32_t last = sound[0];
                uint8_t sample = sound_sample(last, volume, divisor, 128);
                for (int i = 0; i < ran; ++i) {
                    if (sound[size_t(i)] != last) {
                        last = sound[size_t(i)];
                        sample = sound_sample(last, volume, divisor, 128);
                    }
                    pcm_out[i] = sample;
                }
            }
            if (pcm_out != nullptr && ran < n)
                std::memset(pcm_out + ran, PCM_SILENCE, size_t(n - ran));
            emulated = ran;
        }
        tape_tick(sys.core, emulated);
        if (pcm_out != nullptr)
            pcm_out += n;
        samples -= n;
        samples_run_ += uint64_t(n);
    }
}

// ---------------------------------------------------------------- events

bool Emulator::event_next(Event& event) {
    if (events_->queue.empty())
        return false;
    event = std::move(events_->queue.front());
    events_->queue.pop_front();
    // The core knows no path: a full tape is named by its file.
    if (event.kind == EventKind::warning && event.warning == Warning::tape_full &&
        event.detail.empty())
        event.detail = sys_->media.tape_path;
    return true;
}

void Emulator::frame_listener_set(std::function<void()> listener) {
    events_->listener = std::move(listener);
}

void Emulator::event_listener_set(std::function<void()> listener) {
    events_->event_listener = std::move(listener);
}

uint64_t Emulator::frames() const {
    return events_->frames;
}

// ---------------------------------------------------------------- screen

FrameView Emulator::frame() const {
    return screen_frame(sys_->core);
}

std::string Emulator::screen_text() const {
    return quibel::screen_text(sys_->core.video);
}

void Emulator::screen_redraw() {
    redraw_screen(sys_->core);
}

void Emulator::monochrome_set(bool on) {
    sys_->core.video.force_mono = on ? 1 : 0;
}

// ---------------------------------------------------------------- input

int Emulator::key_find(std::string_view name) {
    return vg_key_find(name);
}

Emulator::CharKey Emulator::key_for_char(uint32_t code_point) {
    const KeyStroke stroke = key_stroke_for_char(code_point);
    return {stroke.key, stroke.shift};
}

void Emulator::key_event(int key, bool released) {
    quibel::key_event(sys_->core, key, released);
}

void Emulator::x11_key_event(uint32_t native_scan_code, bool released) {
    pc_key_event(sys_->core, static_cast<uint32_t>(pc_key_from_x11(native_scan_code)), released);
}

void Emulator::keys_release_all() {
    quibel::keys_release_all(sys_->core);
}

bool Emulator::natural_key_press(uint32_t host_key, uint32_t code_point) {
    return quibel::natural_key_press(sys_->core, *natural_, host_key, code_point);
}

bool Emulator::natural_key_release(uint32_t host_key) {
    return quibel::natural_key_release(sys_->core, *natural_, host_key);
}

void Emulator::natural_keys_clear() {
    quibel::natural_keys_clear(*natural_);
}

std::string_view Emulator::key_name(int key) {
    if (key < 0 || key >= KEY_COUNT)
        return {};
    return vg_key_table[size_t(key)].name;
}

std::string Emulator::key_shifted_text(int key) {
    if (key < 0 || key >= KEY_COUNT)
        return {};
    const uint8_t code = key_typed_code(key, true);
    if (code == 0)
        return {};
    std::string text;
    if (const char32_t letter = basic_char_unicode(code); letter != 0)
        utf8_put(text, letter); // £
    else
        text.push_back(char(code));
    return text;
}

int32_t Emulator::key_map_code_from_evdev(uint32_t evdev_code) {
    return pc_key_from_evdev(evdev_code);
}

int32_t Emulator::key_map_code_from_x11(uint32_t x11_keycode) {
    return pc_key_from_x11(x11_keycode);
}

std::string_view Emulator::key_map_code_name(int32_t code) {
    return pc_key_name(code);
}

uint8_t Emulator::key_matrix_code(int key) {
    if (key < 0 || key >= KEY_COUNT)
        return 0;
    return vg_key_table[size_t(key)].code;
}

int32_t Emulator::key_map_code(int key) const {
    if (key < 0 || key >= KEY_COUNT)
        return KEY_MAP_CODE_NONE;
    return sys_->core.keymap.code[size_t(key)];
}

int Emulator::key_map_holder(int32_t code) const {
    const auto& map = sys_->core.keymap.code;
    const auto holder = std::find(map.begin(), map.end(), code);
    return holder == map.end() ? -1 : int(holder - map.begin());
}

bool Emulator::key_map_assign(int key, uint32_t key_field, bool take_from_holder) {
    return quibel::key_map_assign(sys_->core, key, key_field, take_from_holder);
}

FileOutcome Emulator::key_map_save() {
    return quibel::key_map_save(*sys_);
}

FileOutcome Emulator::key_map_set_default() {
    return quibel::key_map_set_default(*sys_);
}

void Emulator::joystick_move(int number, uint16_t x, uint16_t y) {
    quibel::joystick_move(sys_->core, number, x, y);
}

void Emulator::joystick_button(int number, bool pressed) {
    quibel::joystick_button(sys_->core, number, pressed);
}

bool Emulator::type_text(std::string_view text) {
    // A new text replaces the one being typed, even when it is empty.
    if (!sim_load_clipboard(sys_->core, text)) {
        sim_stop(sys_->core);
        return false;
    }
    sim_start(sys_->core);
    return true;
}

bool Emulator::typing() const {
    return sys_->core.keysim.sim_state == SIM_TYPING;
}

void Emulator::type_stop() {
    sim_stop(sys_->core);
}

std::string Emulator::type_file() const {
    return sys_->settings.text_file_path;
}

bool Emulator::type_file_set(const fs::path& path) {
    if (!path_store(*sys_->core.host, sys_->settings.text_file_path, path.string()))
        return false;
    path_fits_field(*sys_->core.host, path.string());
    return true;
}

FileOutcome Emulator::type_file_start() {
    // The text being typed is replaced either way; a file that gives
    // nothing to type leaves the simulation idle.
    const FileOutcome r = sim_load_file(*sys_);
    if (r && !sys_->core.keysim.text.empty())
        sim_start(sys_->core);
    else
        sim_stop(sys_->core);
    return r;
}

void Emulator::type_speed_set(bool per_keystroke) {
    sys_->core.keysim.chars_per_tick = per_keystroke ? SIM_CHARS_PER_KEYSTROKE : SIM_CHARS_PER_LINE;
}

// ---------------------------------------------------------------- media

namespace {

// A medium's new file: a name too long for the settings and snapshots is
// said once, when chosen.
FileOutcome chosen(System& sys, const fs::path& path, FileOutcome r) {
    if (r)
        path_fits_field(*sys.host, path.string());
    return r;
}

// A tape just loaded brings the symbols of the program beside it.
FileOutcome with_symbols(Debugger& debugger, const fs::path& path, FileOutcome r) {
    if (r)
        debug_symbols_beside(debugger.core(), path.string(), nullptr, nullptr);
    return r;
}

} // namespace

FileOutcome Emulator::tape_load(const fs::path& path) {
    return with_symbols(debugger(), path,
                        chosen(sys_->core, path, quibel::tape_load(*sys_, path.string())));
}

bool Emulator::tape_file_is_recording(const fs::path& path) {
    return tape_file_is_wav(path.string());
}

WavTape Emulator::tape_decode_wav(const fs::path& path,
                                  const std::function<bool(double)>& progress) {
    WavTape out;
    WavImport imp;
    const WavError e = tape_wav_decode_file(path.string(), -1, imp, progress, &out.file);
    out.cancelled = e == WavError::cancelled;
    if (e == WavError::none) {
        out.bytes = std::move(imp.decoded.bytes);
        out.undecodable = int32_t(imp.decoded.bad.size());
    } else if (out.file.ok() && !out.cancelled) {
        out.file = file_outcome(e == WavError::no_memory   ? FileError::no_memory
                                : e == WavError::too_large ? FileError::too_large
                                                           : FileError::bad_content);
    }
    return out;
}

FileOutcome Emulator::tape_load_decoded(const fs::path& path, WavTape& tape) {
    if (!tape.file)
        return tape.file;
    if (tape.cancelled)
        return file_outcome(FileError::other);
    DecodedTape decoded{std::move(tape.bytes), tape.undecodable};
    return with_symbols(debugger(), path, quibel::tape_load(*sys_, path.string(), &decoded));
}

FileOutcome Emulator::tape_mount(const fs::path& path) {
    return with_symbols(debugger(), path,
                        chosen(sys_->core, path, quibel::tape_mount(*sys_, path.string())));
}

FileOutcome Emulator::tape_mount_decoded(const fs::path& path, WavTape& tape) {
    if (!tape.file)
        return tape.file;
    if (tape.cancelled)
        return file_outcome(FileError::other);
    DecodedTape decoded{std::move(tape.bytes), tape.undecodable};
    return with_symbols(
        debugger(), path,
        chosen(sys_->core, path, quibel::tape_mount(*sys_, path.string(), &decoded)));
}

fs::path Emulator::tape_recording_defer() {
    return quibel::tape_recording_defer(*sys_);
}

FileOutcome Emulator::tape_unload() {
    return quibel::tape_unload(*sys_);
}

FileOutcome Emulator::tape_write_back() {
    return quibel::tape_write_back(*sys_);
}

WavError Emulator::tape_wav_problem(const fs::path& path) {
    std::vector<uint8_t> file;
    if (tape_file_read(path.string(), file) != WavError::none || file.size() < 4 ||
        std::memcmp(file.data(), "RIFF", 4) != 0)
        return WavError::none;
    WavView view;
    return wav_parse(file, view);
}

void Emulator::tape_seek(int32_t position) {
    quibel::tape_seek(sys_->core, position);
}

void Emulator::tape_write_enable(bool on) {
    // A decoded recording stays read only (its file is a WAV), and so does a
    // tape whose file must not be written.
    TapeState t = quibel::tape_state(sys_->core);
    t.write_protected = !on || t.decoded || t.writes_refused;
    quibel::tape_state_set(sys_->core, t);
    sys_->core.host->status_changed();
}

void Emulator::tape_options_set(const TapeOptions& o) {
    TapeState t = quibel::tape_state(sys_->core);
    t.sound_audible = o.sound_audible;
    t.write_protected = o.write_protected;
    t.actual_speed = o.actual_speed;
    quibel::tape_state_set(sys_->core, t);
}

int32_t Emulator::tape_position() const {
    return quibel::tape_state(sys_->core).position;
}

int32_t Emulator::tape_counter() const {
    return tape_state(sys_->core).position / TAPE_COUNTER_BLOCK;
}

std::string Emulator::tape_file_name() const {
    return quibel::tape_file_name(*sys_);
}

std::string Emulator::tape_autostart_command() const {
    return tape_autostart(quibel::tape_image(sys_->core)).command;
}

std::vector<TapeProgram> Emulator::tape_programs() const {
    std::vector<TapeProgram> programs;
    const std::vector<uint8_t> tape = tape_bytes();
    for (const TapeRecording& r : tape_recordings(tape)) {
        if (r.type != K7_TYPE_BASIC || r.data_offset < 0)
            continue;
        const auto data = recording_data(tape, r);
        programs.push_back({machine_text(r.name), std::vector<uint8_t>(data.begin(), data.end())});
    }
    return programs;
}

bool Emulator::program_listing_save(std::span<const uint8_t> program, const fs::path& path) {
    const std::string text = basic_detokenize(program);
    return tape_file_write(path.string(),
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                    text.size())) == WavError::none;
}

ListingImport Emulator::tape_import_listing(const fs::path& listing, std::string_view name,
                                            const fs::path& k7) {
    ListingImport out;
    std::vector<uint8_t> text;
    if (tape_file_read(listing.string(), text, K7_MAX_FILE_SIZE, &out.why) != WavError::none) {
        out.error = ListingImportError::listing_unreadable;
        return out;
    }
    out.why = output_check_inputs(k7, listing);
    if (out.why)
        out.why = output_check_k7(k7);
    if (!out.why) {
        out.error = ListingImportError::tape_write_failed;
        return out;
    }
    std::vector<uint8_t> program;
    const BasicProblem p = basic_tokenize(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), program);
    if (p.error != BasicError::none) {
        out.error = ListingImportError(int(ListingImportError::no_line_number) + int(p.error) -
                                       int(BasicError::no_line_number));
        out.line = p.line;
        out.column = p.column;
        return out;
    }
    // Appended to the image when it exists; the tape in the deck is let go
    // first so that its own changes are written back before.
    if (media_path(Media::tape) == k7)
        tape_unload();
    std::vector<uint8_t> tape;
    std::error_code ec;
    if (fs::exists(k7, ec) &&
        tape_file_read(k7.string(), tape, K7_MAX_FILE_SIZE, &out.why) != WavError::none) {
        out.error = ListingImportError::tape_unreadable;
        return out;
    }
    const std::vector<uint8_t> rec =
        tape_make_recording(K7_TYPE_BASIC, std::string(name), BASIC_PROGRAM_START, program);
    tape.insert(tape.end(), rec.begin(), rec.end());
    if (tape_file_write(k7.string(), tape, &out.why) != WavError::none) {
        out.error = ListingImportError::tape_write_failed;
        return out;
    }
    tape_load(k7);
    return out;
}

TapeInfo Emulator::tape() const {
    const TapeState t = quibel::tape_state(sys_->core);
    TapeInfo info;
    info.loaded = t.loaded;
    info.path = sys_->media.tape_path;
    info.position = t.position;
    info.length = t.length;
    info.capacity = t.capacity;
    info.modified = t.modified;
    info.write_protected = t.write_protected;
    info.actual_speed = t.actual_speed;
    info.sound_audible = t.sound_audible;
    info.decoded = t.decoded;
    info.undecodable = t.undecodable;
    info.file_refused = sys_->media.tape_refused;
    return info;
}

std::vector<TapeListEntry> Emulator::tape_list() const {
    return tape_list_entries(quibel::tape_image(sys_->core));
}

FileOutcome Emulator::tape_save_as(const fs::path& path) {
    return chosen(sys_->core, path, quibel::tape_save_as(*sys_, path.string()));
}

FileOutcome Emulator::tape_export_wav(const fs::path& path, int32_t rate, int32_t bits, bool fast) {
    const std::span<const uint8_t> tape = quibel::tape_image(sys_->core);
    if (tape.empty())
        return file_outcome(FileError::missing);
    if (FileOutcome own = output_check_inputs(path, fs::path(sys_->media.tape_path)); !own)
        return own;
    WavExportOptions o;
    o.rate = rate;
    o.bits = bits;
    o.speed = fast ? TapeSpeed::fast : TapeSpeed::slow;
    FileOutcome why;
    switch (tape_wav_export(tape, o, path.string(), &why)) {
    case WavError::none:
        return {};
    case WavError::unwritable:
        return why;
    case WavError::too_large:
        return file_outcome(FileError::too_large,
                            WAV_HEADER_SIZE + tape_signal_length(tape, rate, o.speed) * (bits / 8),
                            WAV_HEADER_SIZE + int64_t(WAV_MAX_DATA_SIZE));
    case WavError::no_memory:
        return file_outcome_from_errno(ENOMEM);
    default:
        return file_outcome(FileError::bad_content);
    }
}

std::vector<uint8_t> Emulator::tape_bytes() const {
    const std::span<const uint8_t> tape = quibel::tape_image(sys_->core);
    return std::vector<uint8_t>(tape.begin(), tape.end());
}

std::vector<uint8_t> Emulator::program_bytes() const {
    // BASIC's own pointers: start of the program (0x488E), its end (0x49D8).
    FrontendSystem& sys = *sys_;
    auto word = [&sys](uint16_t at) {
        return uint16_t(bus_read(sys.core, at) | bus_read(sys.core, uint16_t(at + 1)) << 8);
    };
    const uint16_t start = word(0x488E), end = word(0x49D8);
    if (start < RAM_START || end <= start || end - 1 > sys.core.machine.ram_top)
        return {};
    std::vector<uint8_t> out;
    for (uint32_t a = start; a < end; ++a)
        out.push_back(bus_read(sys.core, uint16_t(a)));
    return out;
}

bool Emulator::program_unsaved() const {
    // An empty program is its end mark alone: a zero link word.
    const std::vector<uint8_t> memory = program_bytes();
    if (memory.size() < 2 || (memory[0] == 0 && memory[1] == 0))
        return false;
    for (const TapeProgram& p : tape_programs())
        if (p.program == memory)
            return false;
    return true;
}

FileOutcome Emulator::sd_load(const fs::path& path) {
    return chosen(sys_->core, path, sd_load_file(*sys_, path.string()));
}

FileOutcome Emulator::sd_unload() {
    return quibel::sd_unload(*sys_);
}

bool Emulator::media_mounted(Media media) const {
    return media == Media::tape ? quibel::tape_state(sys_->core).loaded
                                : !sys_->media.sd_path.empty();
}

fs::path Emulator::media_path(Media media) const {
    if (media == Media::tape)
        return quibel::tape_state(sys_->core).loaded ? fs::path(sys_->media.tape_path) : fs::path();
    return fs::path(sys_->media.sd_path);
}

fs::path Emulator::media_missing(Media media) const {
    const MediaFiles& m = sys_->media;
    return fs::path(media == Media::tape ? m.tape_missing_path : m.sd_missing_path);
}

MediaStatus Emulator::media_status(Media media) const {
    const MediaFiles& files = sys_->media;
    if (media == Media::tape) {
        const TapeState t = tape_state(sys_->core);
        if (!t.loaded)
            return {};
        return {true, t.position, t.length, t.write_protected, path_file_name(files.tape_path)};
    }
    if (files.sd_path.empty())
        return {};
    const SdState sd = sd_state(sys_->core);
    return {true, sd.address, sd.capacity, false, path_file_name(files.sd_path)};
}

std::vector<WriteBackFailure> Emulator::write_back() {
    std::vector<WriteBackFailure> failed;
    if (FileOutcome r = tape_exit(*sys_); !r)
        failed.push_back({Media::tape, sys_->media.tape_path, r});
    if (FileOutcome r = sd_exit(*sys_); !r)
        failed.push_back({Media::sd, sys_->media.sd_path, r});
    return failed;
}

FileOutcome Emulator::media_save_as(Media media, const fs::path& path) {
    return chosen(sys_->core, path,
                  media == Media::tape ? quibel::tape_save_as(*sys_, path.string())
                                       : sd_save_as(*sys_, path.string()));
}

void Emulator::media_discard(Media media) {
    if (media == Media::tape)
        tape_discard(*sys_);
    else
        sd_discard(*sys_);
}

// ---------------------------------------------------------------- files

namespace {

FileResult file_result(SnapshotResult r) {
    FileResult out;
    out.path = r.path;
    out.why = r.file;
    switch (r.status) {
    case SnapshotStatus::saved:
        out.status = FileStatus::saved;
        break;
    case SnapshotStatus::write_failed:
        out.status = FileStatus::write_failed;
        break;
    case SnapshotStatus::no_free_number:
        out.status = FileStatus::no_free_number;
        break;
    case SnapshotStatus::restored:
        out.status = FileStatus::restored;
        break;
    case SnapshotStatus::read_failed:
        out.status = FileStatus::read_failed;
        break;
    case SnapshotStatus::none_to_restore:
        out.status = FileStatus::none_to_restore;
        break;
    }
    return out;
}

} // namespace

FileOutcome Emulator::snapshot_save(const fs::path& path) {
    return snapshot_write(*sys_, path.string());
}

FileOutcome Emulator::snapshot_restore(const fs::path& path) {
    if (FileOutcome r = snapshot_read(*sys_, path.string()); !r)
        return r;
    redraw_screen(sys_->core);
    return {};
}

std::vector<uint8_t> Emulator::state_save() const {
    const FacadeRunState run{samples_run_, pause_refresh_countdown_, uint8_t(paused_)};
    return machine_state_save(*sys_, run);
}

std::span<uint8_t> Emulator::ram() {
    Machine& m = sys_->core.machine;
    return {m.memory.data() + RAM_START, size_t(m.ram_top - 0x3FFF)};
}

FileOutcome Emulator::state_load(std::span<const uint8_t> image) {
    FacadeRunState run{};
    if (FileOutcome r = machine_state_load(*sys_, image, run); !r)
        return r;
    samples_run_ = run.samples_run;
    pause_refresh_countdown_ = run.pause_refresh_countdown;
    paused_ = run.paused != 0;
    sys_->core.host->status_changed();
    return {};
}

FileResult Emulator::snapshot_quick_save() {
    return file_result(quibel::snapshot_quick_save(*sys_));
}

FileResult Emulator::snapshot_quick_restore() {
    return file_result(quibel::snapshot_quick_restore(*sys_));
}

fs::path Emulator::snapshot_quick_restore_path() const {
    return quibel::snapshot_quick_restore_path(*sys_);
}

FileOutcome Emulator::screenshot_save(const fs::path& path) {
    return screenshot_write(frame(), path.string());
}

FileResult Emulator::screenshot_quick() {
    const ScreenshotResult r = quibel::screenshot_quick(frame(), sys_->settings);
    FileResult out;
    out.path = r.path;
    out.why = r.file;
    out.status = r.status == ScreenshotStatus::saved            ? FileStatus::saved
                 : r.status == ScreenshotStatus::no_free_number ? FileStatus::no_free_number
                                                                : FileStatus::write_failed;
    return out;
}

} // namespace quibel
