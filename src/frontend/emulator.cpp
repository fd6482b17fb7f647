/*
 * Puts one class in front of the whole machine: most calls pass the shared FrontendSystem or its
 * core to a function of the core or the file layer and return its answer. The core reports through
 * the event queue, attached on construction and detached on destruction, and the caller drains it
 * with event_next. Settings and media paths live in the FrontendSystem; run_, the natural
 * keyboard, the printer file and the debugger are held beside it. Media calls report failures as
 * FileOutcome, and a successful tape load also looks for symbols beside the file.
 */
#include "frontend/emulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/charset_text.h"
#include "core/event_queue.h"
#include "core/host.h"
#include "core/key_map.h"
#include "core/keys.h"
#include "core/keysim.h"
#include "core/machine.h"
#include "core/natural_keys.h"
#include "core/pc_keys.h"
#include "core/run.h"
#include "core/screen.h"
#include "core/sd_controller.h"
#include "core/tape_deck.h"
#include "frontend/autostart.h"
#include "frontend/basic_listing.h"
#include "frontend/debug_files.h"
#include "frontend/firmware_files.h"
#include "frontend/firmware_id.h"
#include "frontend/frontend_system.h"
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

namespace quibel {

namespace fs = std::filesystem;

// The internal view (frontend/emulator_internal.h).
FrontendSystem& emulator_system(Emulator& emulator) {
    return *emulator.sys_;
}

const FrontendSystem& emulator_system(const Emulator& emulator) {
    return *emulator.sys_;
}

// These constants come in pairs that state one limit twice; the build stops when one is changed
// without the other. FILE_PATH_MAX is one less than PATH_SIZE.
static_assert(FILE_PATH_MAX == PATH_SIZE - 1);
static_assert(RECORDING_NAME_LENGTH == K7_NAME_LENGTH);

// The debugger is built on sys_->core, so sys_ has to exist first. Members are initialised in the
// order the class declares them, whatever the order here, so sys_ must stay declared before
// debugger_.
Emulator::Emulator()
    : sys_(std::make_unique<FrontendSystem>()), debugger_(std::make_unique<Debugger>(sys_->core)),
      events_(std::make_unique<EventQueue>()), printer_(std::make_unique<PrinterFile>()),
      natural_(std::make_unique<NaturalKeyboard>()) {
    FrontendSystem& sys = *sys_;
    // Attached before the defaults and options are applied, so that anything reported from here on
    // has a queue to go to.
    system_host_set(sys.core, events_.get());
    // The printer's bytes go to the printer file; when it stops taking them
    // that is told once.
    events_->printer_listener = [this](uint8_t value) {
        // Looked up for each byte rather than captured once, so a later change of the quick folder
        // counts from the next byte printed.
        const std::string_view folder = sys_->settings.quick_folder;
        bool stopped = false;
        // The warning hangs on `stopped`, not on the outcome: a failed write that does not set it
        // passes without a warning.
        const FileOutcome r = printer_file_write(*printer_, folder, value, stopped);
        if (stopped)
            events_->warning(Warning::printer_failed, printer_file_path(*printer_, folder), r);
    };
    // Comes before the startup folder is set, so that the defaults cannot overwrite the folder.
    // When the current directory cannot be read, the error code form of current_path does not
    // throw and quick_folder keeps its default.
    settings_defaults(sys);
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec)
        startup_folder_set(cwd);
    // The options go back unchanged: the call is made for the work the setter does, not for new
    // values.
    machine_options_set(sys.core, machine_options(sys.core));
}

Emulator::~Emulator() {
    // The core must not report to a queue that is gone.
    system_host_set(sys_->core, nullptr);
}

Debugger& Emulator::debugger() {
    return *debugger_;
}

const Debugger& Emulator::debugger() const {
    return *debugger_;
}

FileOutcome Emulator::debugger_history_write(const std::string& path) const {
    const fs::path keep[] = {sys_->media.tape_path, sys_->media.sd_path};
    // The namespace must be spelled out: inside the class the bare name finds this member and
    // hides the free function. The same holds for the other quibel:: calls whose name is also a
    // member's.
    return quibel::debugger_history_write(*debugger_, path, keep);
}

FileOutcome Emulator::debugger_trace_start(const std::string& path, const TraceOptions& options) {
    const fs::path keep[] = {sys_->media.tape_path, sys_->media.sd_path};
    // The free function stops a running trace before it checks the path, so a refused path also
    // ends the trace that was being written.
    return quibel::debugger_trace_start(*debugger_, path, options, keep);
}

// ---------------------------------------------------------------- configuration

MachineConfig Emulator::config() const {
    // The configuration is gathered from two places: ROM, RAM, clock and VY5040 come from the
    // core's machine options, volume and language from the settings. configure() splits them again
    // the same way.
    const Settings& s = sys_->settings;
    const MachineOptions& o = machine_options(sys_->core);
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
    // Starts from a fresh MachineOptions, not from the current ones: an option that MachineConfig
    // does not carry is not brought over from the running machine. A new option that should
    // survive configure() needs a field in MachineConfig too.
    MachineOptions o;
    o.basic_rom = c.basic_rom;
    o.ram_expansion = c.ram_expansion;
    o.clock_khz = c.clock_khz;
    o.vy5040_enabled = c.vy5040 ? 1 : 0;
    machine_options_set(sys_->core, o);
    // Out-of-range values are pulled to the nearest limit rather than refused: a volume of -5
    // becomes 0.
    s.sound_volume = std::clamp(c.sound_volume, 0, SOUND_VOLUME_MAX);
    // Clamped as an integer before the cast back, so a stray value such as 7 becomes 1 and not an
    // enumerator that does not exist. A third language needs the upper limit raised.
    s.language = Language(std::clamp(int(c.language), 0, 1));
}

void Emulator::startup_folder_set(const fs::path& folder) {
    std::string text = folder.string();
    // The folder is kept with its final slash: "/tmp" becomes "/tmp/" and "/" stays as it is.
    // Empty stays empty instead of turning into the root directory; settings_load reads it as ".".
    if (!text.empty() && text.back() != '/')
        text += '/';
    sys_->settings.quick_folder = text;
}

fs::path Emulator::startup_folder() const {
    // The path comes back with the final slash added by startup_folder_set, so its filename() is
    // empty and it does not compare equal to the same folder written without one.
    return fs::path(sys_->settings.quick_folder);
}

void Emulator::custom_rom_set(const fs::path& file) {
    sys_->settings.custom_rom_file = file.string();
}

bool Emulator::printer_folder_set(const fs::path& folder) {
    printer_->folder = folder.string();
    return true;
}

namespace {

// A settings file that is there but cannot be used whole is warned: the
// save keeps it under another name (or leaves it alone when it cannot), and
// the defaults stand for what it held.
bool settings_loaded(FrontendSystem& sys, const SettingsLoadResult& r) {
    // At most one warning is given, and the file kept aside goes first. A missing settings file is
    // no fault, as there is none before the first save, so it gives no warning.
    if (!r.keep_as.empty())
        host_of(sys).warning(Warning::settings_kept_aside, r.keep_as, r.file);
    else if (!r.file && r.file.error != FileError::missing)
        host_of(sys).warning(Warning::settings_unreadable, settings_file_path(sys), r.file);
    // Validity is answered apart from the warnings: a missing file can give false without a word.
    return r.file_valid;
}

} // namespace

bool Emulator::settings_load() {
    // Taken as a copy because the load fills the same Settings that hold quick_folder; the folder
    // handed over must not change under it.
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
    // No folders given means the default search, not a search of nothing.
    if (folders.empty())
        return firmware_load_default(sys_->core);
    return quibel::firmware_load(sys_->core, folders);
}

std::string Emulator::firmware_report(std::span<const fs::path> folders) const {
    std::vector<fs::path> searched(folders.begin(), folders.end());
    // Follows firmware_load in replacing an empty list by the default folders, here worked out
    // from the current directory or "." when that cannot be read. The list is kept because the
    // report names the folders searched. firmware_survey below passes an empty list on as it is.
    if (searched.empty()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        searched = firmware_default_folders(ec ? fs::path(".") : cwd);
    }
    return firmware_report_text(quibel::firmware_survey(machine_options(sys_->core), searched),
                                searched);
}

FirmwareReport Emulator::firmware_survey(std::span<const fs::path> folders) const {
    return quibel::firmware_survey(machine_options(sys_->core), folders);
}

FirmwareAddResult Emulator::firmware_add(const fs::path& file, const fs::path& roms_folder,
                                         FirmwareReplace mode,
                                         std::span<const fs::path> folders) const {
    return quibel::firmware_add(file, roms_folder, machine_options(sys_->core), mode, folders);
}

std::vector<fs::path> Emulator::firmware_default_folders(const fs::path& startup) {
    return quibel::firmware_default_folders(startup);
}

std::vector<MissingFirmware> Emulator::firmware_missing() const {
    // Indexed by FirmwareImage, so the names must stand in the order of its enumerators. Raising
    // FIRMWARE_IMAGES without adding a name still compiles and leaves a null pointer at the end.
    static constexpr const char* files[FIRMWARE_IMAGES] = {"basic10.rom", "basic11.rom",
                                                           "ef9345-charset.rom", "vxdos.rom"};
    const System& core = sys_->core;
    std::vector<MissingFirmware> missing;
    for (int i = 0; i < FIRMWARE_IMAGES; ++i) {
        const FirmwareImage image = FirmwareImage(i);
        // Need is judged by the machine's present options, so the answer can change after
        // configure(). An absent image that the machine does not need is left out.
        if (firmware_needed(core, image) && !firmware_present(core, image))
            missing.push_back({files[i], std::string(firmware_missing_detail(core, image))});
    }
    return missing;
}

void Emulator::hard_reset() {
    hard_reset_with_files(*sys_);
}

void Emulator::program_reset() {
    quibel::program_reset(sys_->core);
}

// ---------------------------------------------------------------- running

void Emulator::run(int samples, uint8_t* pcm_out) {
    // run_ carries the state of the run from one call to the next and is part of what state_save
    // stores. The volume is read at each call, so a new setting is heard from the next block of
    // samples.
    machine_run(sys_->core, run_, samples, pcm_out, sys_->settings.sound_volume);
}

// ---------------------------------------------------------------- events

bool Emulator::event_next(Event& event) {
    // The tape's path is filled in as the event is taken, not as it is raised, so it is the path
    // held at that moment. A detail already present is kept.
    if (!quibel::event_next(*events_, event))
        return false;
    // The core knows no path: a full tape is named by its file.
    if (event.kind == EventKind::warning && event.warning == Warning::tape_full &&
        event.detail.empty())
        event.detail = sys_->media.tape_path;
    return true;
}

void Emulator::frame_listener_set(std::function<void()> listener) {
    events_->frame_listener = std::move(listener);
}

void Emulator::event_listener_set(std::function<void()> listener) {
    events_->event_listener = std::move(listener);
}

uint64_t Emulator::frames() const {
    return screen_frames(sys_->core);
}

// ---------------------------------------------------------------- screen

FrameView Emulator::frame() const {
    return screen_frame(sys_->core);
}

std::string Emulator::screen_text() const {
    return quibel::screen_text(sys_->core);
}

void Emulator::screen_redraw() {
    redraw_screen(sys_->core);
}

void Emulator::monochrome_set(bool on) {
    screen_monochrome_set(sys_->core, on);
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

void Emulator::pc_key_event(int32_t key_map_code, bool released) {
    quibel::pc_key_event(sys_->core, static_cast<uint32_t>(key_map_code), released);
}

void Emulator::keys_release_all() {
    quibel::keys_release_all(sys_->core);
}

bool Emulator::natural_key_press(uint32_t host_key, uint32_t code_point) {
    // natural_ is the memory shared by press, release and clear. A release brings no character,
    // only host_key, so it must use the same host_key as its press.
    return quibel::natural_key_press(sys_->core, *natural_, host_key, code_point);
}

bool Emulator::natural_key_release(uint32_t host_key) {
    return quibel::natural_key_release(sys_->core, *natural_, host_key);
}

void Emulator::natural_keys_clear() {
    quibel::natural_keys_clear(*natural_);
}

std::string_view Emulator::key_name(int key) {
    // Checked before the cast to size_t, where -1 would become a huge index. An unknown key gives
    // an empty name, not an error.
    if (key < 0 || key >= KEY_COUNT)
        return {};
    return vg_key_table[size_t(key)].name;
}

std::string Emulator::key_shifted_text(int key) {
    if (key < 0 || key >= KEY_COUNT)
        return {};
    // The code the key types with shift held; 0 means it types nothing, and the text is then
    // empty.
    const uint8_t code = key_typed_code(key, true);
    if (code == 0)
        return {};
    std::string text;
    // A code with a Unicode letter of its own is written as UTF-8, so the text can be longer than
    // one byte: £ is U+00A3 and takes the two bytes C2 A3. Other codes are taken as the character
    // itself.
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
    // A key number out of range reads as a key with no code, so callers need no check of their
    // own.
    if (key < 0 || key >= KEY_COUNT)
        return PC_KEY_NONE;
    return key_map_codes(sys_->core)[size_t(key)];
}

int Emulator::key_map_holder(int32_t code) const {
    const std::span<const int32_t> map = key_map_codes(sys_->core);
    // Searches the map backwards, from code to key. The index in the map is the key number: a
    // match in the third entry gives 2. If several keys hold the code, the lowest number wins, and
    // -1 means that none does.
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
    if (!sim_load_clipboard(sys_->core, text) || !sim_start(sys_->core)) {
        // Reached when the text cannot be loaded or when it gives nothing to start; stopping in
        // both cases means that false leaves the simulation idle, with no rest of the former text
        // still being typed.
        sim_stop(sys_->core);
        return false;
    }
    return true;
}

bool Emulator::typing() const {
    return sim_typing(sys_->core);
}

void Emulator::type_stop() {
    sim_stop(sys_->core);
}

std::string Emulator::type_file() const {
    return sys_->settings.text_file_path;
}

bool Emulator::type_file_set(const fs::path& path) {
    if (!path_store(*events_, sys_->settings.text_file_path, path.string()))
        return false;
    // The path is already stored, so the answer is dropped; the call is made for the warning about
    // a name too long.
    path_fits_field(*events_, path.string());
    return true;
}

FileOutcome Emulator::type_file_start() {
    // The text being typed is replaced either way; a file that gives
    // nothing to type leaves the simulation idle.
    const FileOutcome r = sim_load_file(*sys_);
    // The outcome returned speaks of the file alone. A file that is read but cannot be started as
    // typing still returns success, and typing() tells whether anything is being typed.
    if (!r || !sim_start(sys_->core))
        sim_stop(sys_->core);
    return r;
}

void Emulator::type_speed_set(bool per_keystroke) {
    sim_speed_set(sys_->core, per_keystroke);
}

// ---------------------------------------------------------------- media

namespace {

// A medium's new file: a name too long for the settings and snapshots is
// said once, when chosen.
FileOutcome chosen(System& sys, const fs::path& path, FileOutcome r) {
    // By the time this runs, the operation has been carried out, since `r` is its result. The
    // check only warns: a long name does not turn a success into a failure, and a failed operation
    // gets no warning about its name.
    if (r)
        path_fits_field(system_host(sys), path.string());
    return r;
}

// A tape just loaded brings the symbols of the program beside it.
FileOutcome with_symbols(Debugger& debugger, const fs::path& path, FileOutcome r) {
    // Having no symbol file is normal, so the answer is dropped and the tape's own outcome is
    // returned. For "game.k7" the search begins with "game.sym" in the same folder.
    if (r)
        debugger_symbols_load_beside(debugger, path.string());
    return r;
}

} // namespace

FileOutcome Emulator::tape_load(const fs::path& path) {
    // Runs from the inside out: the tape is loaded, then its name is checked, then the symbols are
    // looked for. The two outer steps do nothing when the load fails.
    return with_symbols(debugger(), path,
                        chosen(sys_->core, path, quibel::tape_load(*sys_, path.string())));
}

bool Emulator::tape_file_is_recording(const fs::path& path) {
    return tape_file_is_wav(path.string());
}

WavTape Emulator::tape_decode_wav(const fs::path& path,
                                  const std::function<bool(double)>& progress) {
    // Decoding uses no member of the emulator: the result waits in the WavTape until
    // tape_load_decoded or tape_mount_decoded puts it in the deck.
    WavTape out;
    WavImport imp;
    const WavError e = tape_wav_decode_file(path.string(), -1, imp, progress, &out.file);
    // Cancelling is kept apart from file errors and leaves `file` as it was, so whoever takes the
    // result has to look at both.
    out.cancelled = e == WavError::cancelled;
    if (e == WavError::none) {
        out.bytes = std::move(imp.decoded.bytes);
        // Only the number of bad places is kept. They do not make the decoding fail: the bytes are
        // handed over with the count beside them.
        out.undecodable = int32_t(imp.decoded.bad.size());
    } else if (out.file.ok() && !out.cancelled) {
        // The file was read but its signal could not be turned into a tape. Without this, `file`
        // would still say success. A failure already in `file` is more exact and is not replaced.
        out.file = file_outcome(e == WavError::no_memory   ? FileError::no_memory
                                : e == WavError::too_large ? FileError::too_large
                                                           : FileError::bad_content);
    }
    return out;
}

FileOutcome Emulator::tape_load_decoded(const fs::path& path, WavTape& tape) {
    // Both refusals come before the deck is touched, so a failed or cancelled decoding leaves the
    // present tape in place.
    if (!tape.file)
        return tape.file;
    if (tape.cancelled)
        return file_outcome(FileError::other);
    // The bytes are moved out, not copied: after this call `tape` no longer holds them, even when
    // the load fails, and it must be decoded again for another try.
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
    // Takes the bytes away from `tape`, as tape_load_decoded does.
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
    // Answers none for a file that cannot be read or does not start with "RIFF" as well, so none
    // does not mean that the file is a good WAV. The size is tested first because memcmp reads
    // four bytes.
    if (tape_file_read(path.string(), file) != WavError::none || file.size() < 4 ||
        std::memcmp(file.data(), "RIFF", 4) != 0)
        return WavError::none;
    WavView view;
    // Only the verdict matters; the view points into the local buffer and is dropped with it.
    return wav_parse(file, view);
}

void Emulator::tape_seek(int32_t position) {
    quibel::tape_seek(sys_->core, position);
}

void Emulator::tape_write_enable(bool on) {
    // A decoded recording stays read only (its file is a WAV), and so does a
    // tape whose file must not be written.
    TapeState t = quibel::tape_state(sys_->core);
    // Any one of the three reasons protects the tape. With `on` true a decoded tape stays
    // protected, while an ordinary one whose writes are not refused becomes writable; with `on`
    // false the tape is protected in every case.
    t.write_protected = !on || t.decoded || t.writes_refused;
    quibel::tape_state_set(sys_->core, t);
    events_->status_changed();
}

void Emulator::tape_options_set(const TapeOptions& o) {
    // The state is read, changed and set back whole, so the position and the other fields keep
    // their values.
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
    // Integer division: position TAPE_BLOCK - 1 still shows 0 and TAPE_BLOCK shows 1.
    return tape_state(sys_->core).position / TAPE_BLOCK;
}

std::string Emulator::tape_file_name() const {
    return quibel::tape_file_name(*sys_);
}

std::string Emulator::tape_autostart_command() const {
    return tape_autostart(quibel::tape_image(sys_->core)).command;
}

std::vector<TapeProgram> Emulator::tape_programs() const {
    std::vector<TapeProgram> programs;
    // One copy of the tape serves both the search and the reading, as the recordings give offsets
    // into these bytes.
    const std::vector<uint8_t> tape = tape_bytes();
    for (const TapeRecording& r : tape_recordings(tape)) {
        // Recordings of another type are passed over, and so are BASIC ones without data, marked
        // by a negative offset.
        if (r.type != K7_TYPE_BASIC || r.data_offset < 0)
            continue;
        const auto data = recording_data(tape, r);
        // Each program gets a vector of its own because `tape` ends with this function.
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
    // The listing is read, the target checked and the text tokenized before the deck or the image
    // is touched, so a failure in those steps leaves both as they were. `error` names the step
    // that failed; `why` gives the file reason and `basic` the place in the text.
    ListingImport out;
    std::vector<uint8_t> text;
    if (tape_file_read(listing.string(), text, K7_MAX_FILE_SIZE, &out.why) != WavError::none) {
        out.error = ListingImportError::listing_unreadable;
        return out;
    }
    // The first check keeps the image from being written over the listing itself. The second runs
    // only when the first passes, so `why` keeps the first reason found.
    out.why = output_check_inputs(k7, listing);
    if (out.why)
        out.why = output_check_k7(k7);
    if (!out.why) {
        out.error = ListingImportError::tape_write_failed;
        return out;
    }
    std::vector<uint8_t> program;
    out.basic = basic_tokenize(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), program);
    if (out.basic.error != BasicError::none) {
        out.error = ListingImportError::not_basic;
        return out;
    }
    // Appended to the image when it exists; the tape in the deck is let go
    // first so that its own changes are written back before.
    if (media_path(Media::tape) == k7)
        tape_unload();
    // Stays empty when there is no image yet, and the new file then holds this recording alone. An
    // image that exists but cannot be read stops the import, as writing would lose its recordings.
    std::vector<uint8_t> tape;
    std::error_code ec;
    if (fs::exists(k7, ec) &&
        tape_file_read(k7.string(), tape, K7_MAX_FILE_SIZE, &out.why) != WavError::none) {
        out.error = ListingImportError::tape_unreadable;
        return out;
    }
    // Marked to load at 0x49FC, where BASIC keeps its program.
    const std::vector<uint8_t> rec =
        tape_make_recording(K7_TYPE_BASIC, std::string(name), BASIC_PROGRAM_START, program);
    tape.insert(tape.end(), rec.begin(), rec.end());
    if (tape_file_write(k7.string(), tape, &out.why) != WavError::none) {
        out.error = ListingImportError::tape_write_failed;
        return out;
    }
    // The image just written goes into the deck, in place of any tape still there. The outcome is
    // not passed on: `out` speaks of the import, which is already on disk.
    tape_load(k7);
    return out;
}

TapeInfo Emulator::tape() const {
    const TapeState t = quibel::tape_state(sys_->core);
    TapeInfo info;
    info.loaded = t.loaded;
    // Taken from the media whether a tape is loaded or not, so `loaded` has to be read with it;
    // media_path gives an empty path when no tape is in the deck.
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
    // The mounted tape's own file is refused as a target, as the WAV would replace it.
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
        // Gives the size needed and the size allowed. Each sample takes bits / 8 bytes: a signal
        // 1000 samples long at 16 bits needs the header and 2000 bytes.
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
    // The RAM as the Z80 sees it, from 0x4000: the pointers are in its
    // first 16 KB.
    const std::span<const uint8_t> ram = machine_ram(sys_->core);
    constexpr uint32_t base = 0x4000;
    // Reads a little-endian word by its machine address: the bytes FC 49 give 0x49FC. The pointer
    // at 0x488E is thus found at offset 0x88E of the RAM.
    auto word = [&ram](uint32_t at) { return uint32_t(ram[at - base] | ram[at + 1 - base] << 8); };
    const uint32_t start = word(0x488E), end = word(0x49D8);
    // The pointers are plain RAM that any program can overwrite, so they are checked before use.
    // The order matters with unsigned numbers: once start is at or above base and end above start,
    // end - base cannot wrap. The end is exclusive: 0x49FC to 0x49FE gives two bytes.
    if (start < base || end <= start || end - base > ram.size())
        return {};
    return std::vector<uint8_t>(ram.begin() + (start - base), ram.begin() + (end - base));
}

bool Emulator::program_unsaved() const {
    // An empty program is its end mark alone: a zero link word.
    const std::vector<uint8_t> memory = program_bytes();
    // The size is tested first because the two bytes of the link word are read next. Nothing in
    // memory means nothing to lose, so the answer is false.
    if (memory.size() < 2 || (memory[0] == 0 && memory[1] == 0))
        return false;
    // Saved means found byte for byte among the programs of the tape now in the deck. One changed
    // byte, or a copy that is only on another tape, counts as unsaved.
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
    // The tape's presence is a flag in the core, while the card has none here and counts as
    // mounted when its path is not empty.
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
    // For a card the address stands where a tape gives its position, and the protection is given
    // as false.
    return {true, sd.address, sd.capacity, false, path_file_name(files.sd_path)};
}

std::vector<WriteBackFailure> Emulator::write_back() {
    std::vector<WriteBackFailure> failed;
    // The card is tried even when the tape fails, so the list can hold none, one or both. Each
    // entry names the medium and its file, which lets the caller offer media_save_as or
    // media_discard for it.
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
    // Matched name by name, so the two enums may number their values differently. There is no
    // default: a status added to SnapshotStatus needs a case here, or `status` keeps its initial
    // value.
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
    // The picture has to be drawn again from the restored state. A failed restore returns above
    // without a redraw.
    redraw_screen(sys_->core);
    return {};
}

std::vector<uint8_t> Emulator::state_save() const {
    return machine_state_save(*sys_, run_);
}

size_t Emulator::state_size() const {
    return machine_state_size(*sys_);
}

size_t Emulator::state_save(std::span<uint8_t> out) const {
    // Writes into the caller's buffer; state_size tells how large to make it.
    return machine_state_save(*sys_, run_, out);
}

std::span<uint8_t> Emulator::ram() {
    // A view of the machine's memory, not a copy: writing through it changes what the machine
    // sees.
    return machine_ram(sys_->core);
}

FileOutcome Emulator::state_load(std::span<const uint8_t> image) {
    // Loaded into a local first, so that a refused image leaves run_ as it was and the machine
    // goes on with its own run state.
    RunState run{};
    if (FileOutcome r = machine_state_load(*sys_, image, run); !r)
        return r;
    run_ = run;
    events_->status_changed();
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
    // Any status other than saved or no free number is told as a failed write, with the reason in
    // `why`.
    out.status = r.status == ScreenshotStatus::saved            ? FileStatus::saved
                 : r.status == ScreenshotStatus::no_free_number ? FileStatus::no_free_number
                                                                : FileStatus::write_failed;
    return out;
}

} // namespace quibel
