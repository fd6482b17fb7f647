// QUIBEL in a web page: the facade behind a small C interface that the
// page's script calls (quibel.js). Files live in emscripten's in-memory file
// system: the page writes what the user drops there and reads back what the
// machine wrote (tapes, snapshots) to offer it as a download.
//
// Folders: /roms the firmware, /media what the user opened, /out what the
// page saves, /home the emulator's own folder (printer file, user ROM).
#include <emscripten/emscripten.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/emulator.h"
#include "frontend/keyboard_layout.h"
#include "frontend/media_open.h"
#include "host/ui_text.h"
#include "host/value_text.h"

namespace fs = std::filesystem;
using namespace quibel;

namespace {

struct Web {
    std::unique_ptr<Emulator> emu;
    std::vector<uint8_t> pcm;
    std::string text; // the last text handed to the page
    bool autostart = true;
};

Web web;

const char* hand_out(std::string s) {
    web.text = std::move(s);
    return web.text.c_str();
}

} // namespace

extern "C" {

// The language of the machine and of the texts: 0 French, 1 English. The
// warnings keep the page's language whatever a snapshot says.
EMSCRIPTEN_KEEPALIVE void qb_language_set(int language) {
    MachineConfig config = web.emu->config();
    config.language = language == 0 ? Language::french : Language::english;
    web.emu->configure(config);
    ui_text_language_set(config.language);
}

// Creates the machine: language 0 French, 1 English.
EMSCRIPTEN_KEEPALIVE void qb_init(int language) {
    std::error_code ec;
    for (const char* dir : {"/roms", "/media", "/out", "/home"})
        fs::create_directories(dir, ec);
    web.emu = std::make_unique<Emulator>();
    web.emu->startup_folder_set("/home");
    web.emu->printer_folder_set("/home");
    qb_language_set(language);
}

// Identifies a firmware file the page wrote at `path` by its SHA-1 and
// size and copies it into /roms under its usual name. A different image
// already in use for its slot is replaced only when `replace` is set. The
// page gets one line: "ok NAME" (a known dump), "unknown NAME" (used as
// is), "same NAME" (already in use), "ask NAME KNOWN" (another image is in
// use: NAME, and its known name or "unknown"), or "bad size" / "bad read".
EMSCRIPTEN_KEEPALIVE const char* qb_firmware_add(const char* path, int replace) {
    const FirmwareAddResult r = web.emu->firmware_add(
        path, "/roms", replace ? FirmwareReplace::replace : FirmwareReplace::ask);
    const std::string name = r.target.filename().string();
    switch (r.status) {
    case FirmwareAddStatus::added:
        return hand_out(std::string(r.state == FirmwareState::found ? "ok " : "unknown ") + name);
    case FirmwareAddStatus::already_there:
        return hand_out("same " + name);
    case FirmwareAddStatus::replace_asked:
        return hand_out("ask " + r.existing.filename().string() + " " +
                        (r.existing_identified ? r.existing_identified : "unknown"));
    case FirmwareAddStatus::wrong_size:
        return hand_out("bad size");
    default:
        return hand_out("bad read");
    }
}

// Loads /roms; returns the missing images, one file name a line (empty
// when nothing is missing), then restarts the machine.
EMSCRIPTEN_KEEPALIVE const char* qb_firmware_load() {
    const fs::path folders[] = {"/roms"};
    web.emu->firmware_load(folders);
    std::string missing;
    for (const MissingFirmware& m : web.emu->firmware_missing())
        missing += m.file + "\n";
    if (missing.empty())
        web.emu->hard_reset();
    return hand_out(missing);
}

EMSCRIPTEN_KEEPALIVE void qb_hard_reset() {
    web.emu->hard_reset();
}

// Runs the machine for `samples` sound samples (20 kHz); returns their
// 8-bit unsigned PCM.
EMSCRIPTEN_KEEPALIVE const uint8_t* qb_run(int samples) {
    web.pcm.resize(size_t(samples));
    web.emu->run(samples, web.pcm.data());
    return web.pcm.data();
}

// The picture: 0x00RRGGBB pixels; qb_frame_info fills x, y, width, height,
// stride of the view.
EMSCRIPTEN_KEEPALIVE const uint32_t* qb_frame() {
    return web.emu->frame().pixels;
}

EMSCRIPTEN_KEEPALIVE void qb_frame_info(int32_t* out) {
    const FrameView v = web.emu->frame();
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.width;
    out[3] = v.height;
    out[4] = v.stride;
    out[5] = v.bands;
    out[6] = v.band_height;
}

// Per band of rows, a count that moves whenever the band is drawn over
// (null: any row may have changed), so that the page converts only those.
EMSCRIPTEN_KEEPALIVE const uint32_t* qb_frame_bands() {
    return web.emu->frame().band_writes;
}

EMSCRIPTEN_KEEPALIVE uint32_t qb_frames() {
    return uint32_t(web.emu->frames());
}

// A key by its Linux input code (the page maps KeyboardEvent.code), which
// goes through the desktop's own positional key table.
EMSCRIPTEN_KEEPALIVE void qb_key(uint32_t evdev, int released) {
    web.emu->pc_key_event(Emulator::key_map_code_from_evdev(evdev), released != 0);
}

// The natural keyboard: the character a key typed (true when it took it).
EMSCRIPTEN_KEEPALIVE int qb_natural_press(uint32_t host_key, uint32_t code_point) {
    return web.emu->natural_key_press(host_key, code_point) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int qb_natural_release(uint32_t host_key) {
    return web.emu->natural_key_release(host_key) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void qb_natural_set(int on) {
    web.emu->settings().desktop.natural_keyboard = on != 0;
    web.emu->keys_release_all();
    web.emu->natural_keys_clear();
}

// A VG5000 key by name ("RET", "A"...), for the on-screen keyboard.
EMSCRIPTEN_KEEPALIVE void qb_vg_key(const char* name, int released) {
    web.emu->key_event(Emulator::key_find(name), released != 0);
}

// The keyboard's picture: one key a line, "index row x width name".
EMSCRIPTEN_KEEPALIVE const char* qb_keyboard_layout() {
    std::string out;
    for (int i = 0; i < KEYBOARD_CAP_COUNT; ++i) {
        const KeyPlace& k = keyboard_layout[size_t(i)];
        out += std::to_string(i) + " " + std::to_string(k.row) + " " + std::to_string(k.x) + " " +
               std::to_string(k.w) + " " + std::string(Emulator::key_name(i)) + "\n";
    }
    return hand_out(out);
}

// A VG5000 key by index, for the on-screen keyboard.
EMSCRIPTEN_KEEPALIVE void qb_vg_key_index(int index, int released) {
    web.emu->key_event(index, released != 0);
}

EMSCRIPTEN_KEEPALIVE void qb_keys_release_all() {
    web.emu->keys_release_all();
    web.emu->natural_keys_clear();
}

EMSCRIPTEN_KEEPALIVE void qb_joystick(int number, int x, int y, int button) {
    web.emu->joystick_move(number, uint16_t(x), uint16_t(y));
    web.emu->joystick_button(number, button != 0);
}

EMSCRIPTEN_KEEPALIVE void qb_autostart_set(int on) {
    web.autostart = on != 0;
}

// Opens a file the page wrote, as File > Open does. 1 when it opened.
EMSCRIPTEN_KEEPALIVE int qb_open(const char* path) {
    OpenOptions options;
    options.autostart = web.autostart;
    return media_open(*web.emu, path, options) ? 1 : 0;
}

// Types text through the keyboard simulation ("\r" ends a line).
EMSCRIPTEN_KEEPALIVE int qb_type(const char* text) {
    return web.emu->type_text(text) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* qb_screen_text() {
    return hand_out(web.emu->screen_text());
}

// The tape: "loaded position length modified counter name" on one line.
EMSCRIPTEN_KEEPALIVE const char* qb_tape_state() {
    const TapeInfo t = web.emu->tape();
    return hand_out(std::to_string(t.loaded) + " " + std::to_string(t.position) + " " +
                    std::to_string(t.length) + " " + std::to_string(t.modified) + " " +
                    tape_counter_text(web.emu->tape_counter()) + " " + web.emu->tape_file_name());
}

EMSCRIPTEN_KEEPALIVE void qb_tape_seek(int32_t position) {
    web.emu->tape_seek(position);
}

// A new, empty tape that CSAVE can write on.
EMSCRIPTEN_KEEPALIVE int qb_tape_new(const char* path) {
    if (!web.emu->tape_load(path))
        return 0;
    web.emu->tape_write_enable(true);
    return 1;
}

// Writes the tape's bytes as a K7 file at `path`; 1 when written.
EMSCRIPTEN_KEEPALIVE int qb_tape_save(const char* path) {
    return web.emu->tape_save_as(path).ok() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int qb_snapshot_save(const char* path) {
    return web.emu->snapshot_save(path).ok() ? 1 : 0;
}

// The warnings since the last call, one a line, in the page's language. A
// recording the ROM finished goes to the tape's file in the page's file
// system at once (the page offers it as a download).
EMSCRIPTEN_KEEPALIVE const char* qb_events() {
    std::string out;
    Event e;
    while (web.emu->event_next(e)) {
        if (e.kind == EventKind::tape_recorded)
            web.emu->tape_write_back();
        if (e.kind == EventKind::warning)
            out += warning_line(e.warning, e.detail) + "\n";
    }
    return hand_out(out);
}

} // extern "C"
