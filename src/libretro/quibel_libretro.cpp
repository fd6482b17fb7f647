// QUIBEL as a libretro core: the emulator's public facade driven by a
// libretro frontend (RetroArch and others). One retro_run is one frame of
// the machine, 20 ms: 400 sound samples at 20 kHz, then the picture.
#include <libretro-common/libretro.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/emulator.h"
#include "frontend/media_open.h"
#include "host/ui_text.h"
#include "libretro/libretro_keys.h"
#include "quibel_version.h"

namespace fs = std::filesystem;
using namespace quibel;

namespace {

// Samples in one frame; it sizes both sound buffers and sets the reported frame rate, 20000 / 400
// = 50 per second.
constexpr int FRAME_SAMPLES = SAMPLE_RATE / 50;
// The size the frontend is told a state takes: the image grows with the
// tape and the text being typed, so some room is kept beyond it.
constexpr size_t STATE_SLACK = 256 * 1024;

// Functions the frontend hands over through the retro_set_* calls. Each stays null until then, and
// log_cb stays null when the frontend offers no log interface, which log_line allows for.
retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
retro_log_printf_t log_cb;

// The state the core keeps between calls. emu is null until retro_load_game builds a machine and
// again after retro_unload_game, and the entry points that need a machine test it first.
struct Core {
    std::unique_ptr<Emulator> emu;
    std::array<uint8_t, FRAME_SAMPLES> pcm{};
    std::array<int16_t, FRAME_SAMPLES * 2> audio{};
    // Copies of the options that the input code reads at each event; options_apply refreshes them.
    // french is set by retro_load_game instead, before options_apply turns it into the machine's
    // language.
    bool natural_keyboard = false;
    bool pad_keys = false;
    bool french = false;
    HostLayout layout = HostLayout::us;
    // Keys the RetroPad holds down as VG5000 keys (pad_keys on).
    std::array<bool, 16> pad_held{};
};

Core core;

void log_line(retro_log_level level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // The text is formatted here because log_cb takes its own variable arguments and cannot
    // receive a va_list. Anything beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (log_cb)
        log_cb(level, "[QUIBEL] %s\n", text);
    else
        std::fprintf(stderr, "[QUIBEL] %s\n", text);
}

// The duration counts displayed frames: the default 300 lasts 6 seconds at 50 per second. The text
// goes to the log through "%s", so a percent sign in a file name is not read as a format.
void message_show(const std::string& text, unsigned frames = 300) {
    log_line(RETRO_LOG_WARN, "%s", text.c_str());
    retro_message msg{text.c_str(), frames};
    if (environ_cb)
        environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE, &msg);
}

// Falls back to the current folder when the frontend has no answer, or gives a null or empty path.
std::string folder_of(unsigned env_query) {
    const char* dir = nullptr;
    if (environ_cb && environ_cb(env_query, &dir) && dir && *dir)
        return dir;
    return ".";
}

// ---------------------------------------------------------------- options

constexpr const char* OPT_BASIC = "quibel_basic";
constexpr const char* OPT_RAM = "quibel_ram";
constexpr const char* OPT_VY5040 = "quibel_vy5040";
constexpr const char* OPT_CLOCK = "quibel_clock";
constexpr const char* OPT_AUTOSTART = "quibel_autostart";
constexpr const char* OPT_NATURAL = "quibel_natural_keyboard";
constexpr const char* OPT_PAD_KEYS = "quibel_pad_keys";
constexpr const char* OPT_VOLUME = "quibel_volume";
constexpr const char* OPT_LAYOUT = "quibel_host_layout";

// Table the frontend shows, and from which options_declare builds the older form. The keys and
// values are what options_apply reads back, so a change here needs the same change there and in
// the French table. An empty entry ends the table, and a null pair ends each list of values.
retro_core_option_v2_definition options_en[] = {
    {OPT_BASIC,
     "BASIC version (restart)",
     nullptr,
     "The machine's ROM, from the next reset.",
     nullptr,
     nullptr,
     {{"1.1", "BASIC 1.1"}, {"1.0", "BASIC 1.0"}, {nullptr, nullptr}},
     "1.1"},
    {OPT_RAM,
     "RAM (restart)",
     nullptr,
     "16 KB, or with the 16 KB or 32 KB expansion.",
     nullptr,
     nullptr,
     {{"16", "16 KB"}, {"32", "16 + 16 KB"}, {"48", "16 + 32 KB"}, {nullptr, nullptr}},
     "16"},
    {OPT_VY5040,
     "VY5040 SD card controller (restart)",
     nullptr,
     "Needs vxdos.rom in the system folder.",
     nullptr,
     nullptr,
     {{"disabled", "Off"}, {"enabled", "On"}, {nullptr, nullptr}},
     "disabled"},
    {OPT_CLOCK,
     "Z80 clock",
     nullptr,
     "4 MHz is the machine's own.",
     nullptr,
     nullptr,
     {{"4000", "4 MHz"},
      {"8000", "8 MHz"},
      {"16000", "16 MHz"},
      {"40000", "40 MHz"},
      {"2000", "2 MHz"},
      {"400", "0.4 MHz"},
      {nullptr, nullptr}},
     "4000"},
    {OPT_AUTOSTART,
     "Start tapes automatically",
     nullptr,
     "A tape given as content is loaded and run (CLOAD and RUN, or CLOADM).",
     nullptr,
     nullptr,
     {{"enabled", "On"}, {"disabled", "Off"}, {nullptr, nullptr}},
     "enabled"},
    {OPT_NATURAL,
     "Natural keyboard",
     nullptr,
     "Keys type the character they show, instead of the VG5000 key at their place.",
     nullptr,
     nullptr,
     {{"disabled", "Off"}, {"enabled", "On"}, {nullptr, nullptr}},
     "disabled"},
    {OPT_PAD_KEYS,
     "RetroPad as keys",
     nullptr,
     "RetroPad 1: the cross as the arrow keys, A as RETURN, B as SPACE (for games that read the "
     "keyboard) instead of joystick 1.",
     nullptr,
     nullptr,
     {{"disabled", "Off"}, {"enabled", "On"}, {nullptr, nullptr}},
     "disabled"},
    {OPT_VOLUME,
     "Sound volume",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {{"0", nullptr},
      {"1", nullptr},
      {"2", nullptr},
      {"3", nullptr},
      {"4", nullptr},
      {"5", nullptr},
      {"6", nullptr},
      {"7", nullptr},
      {"8", nullptr},
      {nullptr, nullptr}},
     "4"},
    {OPT_LAYOUT,
     "Your keyboard",
     nullptr,
     "The layout of your own keyboard, so that each of its keys is the VG5000 key at the same "
     "place.",
     nullptr,
     nullptr,
     {{"us", "QWERTY (US, UK...)"}, {"azerty", "AZERTY (French)"}, {nullptr, nullptr}},
     "us"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

// Only the texts differ from the English table. Defaults are null here, and the clock and volume
// lists are empty, because the English table supplies them.
retro_core_option_v2_definition options_fr[] = {
    {OPT_BASIC,
     "Version du BASIC (redémarrage)",
     nullptr,
     "La ROM de la machine, au prochain reset.",
     nullptr,
     nullptr,
     {{"1.1", "BASIC 1.1"}, {"1.0", "BASIC 1.0"}, {nullptr, nullptr}},
     nullptr},
    {OPT_RAM,
     "Mémoire (redémarrage)",
     nullptr,
     "16 Ko, ou avec l'extension de 16 Ko ou 32 Ko.",
     nullptr,
     nullptr,
     {{"16", "16 Ko"}, {"32", "16 + 16 Ko"}, {"48", "16 + 32 Ko"}, {nullptr, nullptr}},
     nullptr},
    {OPT_VY5040,
     "Contrôleur de carte SD VY5040 (redémarrage)",
     nullptr,
     "Demande vxdos.rom dans le dossier système.",
     nullptr,
     nullptr,
     {{"disabled", "Non"}, {"enabled", "Oui"}, {nullptr, nullptr}},
     nullptr},
    {OPT_CLOCK,
     "Horloge du Z80",
     nullptr,
     "4 MHz est celle de la machine.",
     nullptr,
     nullptr,
     {{nullptr, nullptr}},
     nullptr},
    {OPT_AUTOSTART,
     "Démarrer les cassettes automatiquement",
     nullptr,
     "Une cassette donnée comme contenu est chargée et lancée (CLOAD et RUN, ou CLOADM).",
     nullptr,
     nullptr,
     {{"enabled", "Oui"}, {"disabled", "Non"}, {nullptr, nullptr}},
     nullptr},
    {OPT_NATURAL,
     "Clavier naturel",
     nullptr,
     "Les touches tapent le caractère qu'elles portent, au lieu de la touche du VG5000 à leur "
     "place.",
     nullptr,
     nullptr,
     {{"disabled", "Non"}, {"enabled", "Oui"}, {nullptr, nullptr}},
     nullptr},
    {OPT_PAD_KEYS,
     "RetroPad en touches",
     nullptr,
     "RetroPad 1 : la croix comme les flèches, A comme RETURN, B comme ESPACE (pour les jeux qui "
     "lisent le clavier) au lieu du joystick 1.",
     nullptr,
     nullptr,
     {{"disabled", "Non"}, {"enabled", "Oui"}, {nullptr, nullptr}},
     nullptr},
    {OPT_VOLUME,
     "Volume du son",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {{nullptr, nullptr}},
     nullptr},
    {OPT_LAYOUT,
     "Votre clavier",
     nullptr,
     "La disposition de votre clavier, pour que chacune de ses touches soit la touche du VG5000 à "
     "la même place.",
     nullptr,
     nullptr,
     {{"us", "QWERTY (US, UK...)"}, {"azerty", "AZERTY (français)"}, {nullptr, nullptr}},
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 options_v2_en{nullptr, options_en};
retro_core_options_v2 options_v2_fr{nullptr, options_fr};

void options_declare() {
    unsigned version = 0;
    if (environ_cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2) {
        retro_core_options_v2_intl intl{&options_v2_en, &options_v2_fr};
        unsigned language = RETRO_LANGUAGE_ENGLISH;
        environ_cb(RETRO_ENVIRONMENT_GET_LANGUAGE, &language);
        intl.local = language == RETRO_LANGUAGE_FRENCH ? &options_v2_fr : nullptr;
        if (environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, &intl))
            return;
    }
    // Older frontends: "Description; default|other|..." per option.
    static std::vector<std::string> texts;
    // Static, so the strings and the pointers to them outlive this call; they are cleared first
    // because the frontend may set its environment more than once.
    static std::vector<retro_variable> vars;
    texts.clear();
    vars.clear();
    for (const retro_core_option_v2_definition* d = options_en; d->key; ++d) {
        // The default is put first, which is how this format marks it, and is then left out of the
        // rest. RAM gives "RAM (restart); 16|32|48" and the volume "Sound volume;
        // 4|0|1|2|3|5|6|7|8".
        std::string t = std::string(d->desc) + "; " + d->default_value;
        for (const retro_core_option_value* v = d->values; v->value; ++v)
            if (std::strcmp(v->value, d->default_value) != 0)
                t += std::string("|") + v->value;
        texts.push_back(t);
    }
    // A second pass, once texts has stopped growing: a reallocation during the first would leave
    // the c_str pointers of short strings dangling.
    int i = 0;
    for (const retro_core_option_v2_definition* d = options_en; d->key; ++d)
        vars.push_back({d->key, texts[size_t(i++)].c_str()});
    vars.push_back({nullptr, nullptr});
    environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, vars.data());
}

// The value is copied into a string, so callers do not depend on how long the frontend keeps its
// pointer. The fallbacks passed by options_apply repeat the table's defaults.
std::string option(const char* key, const char* fallback) {
    retro_variable var{key, nullptr};
    if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var) && var.value)
        return var.value;
    return fallback;
}

// The machine's configuration from the options; ROM, RAM and VY5040 take
// effect at the next hard reset.
void options_apply(Emulator& emu) {
    // Starting from the present configuration keeps the fields no option covers.
    MachineConfig config = emu.config();
    config.basic_rom = option(OPT_BASIC, "1.1") == "1.0" ? BasicRom::basic_10 : BasicRom::basic_11;
    const std::string ram = option(OPT_RAM, "16");
    config.ram_expansion = ram == "48"   ? RamExpansion::plus_32k
                           : ram == "32" ? RamExpansion::plus_16k
                                         : RamExpansion::none;
    config.vy5040 = option(OPT_VY5040, "disabled") == "enabled";
    // atoi gives 0 for a text that is no number, which the clamp raises to 400, the slowest clock
    // on offer; the volume would become 0.
    config.clock_khz = std::clamp(std::atoi(option(OPT_CLOCK, "4000").c_str()), 400, 40000);
    config.sound_volume = std::clamp(std::atoi(option(OPT_VOLUME, "4").c_str()), 0, 8);
    config.language = core.french ? Language::french : Language::english;
    emu.configure(config);
    ui_text_language_set(config.language);
    DesktopOptions& desk = emu.settings().desktop;
    desk.tape_autostart = option(OPT_AUTOSTART, "enabled") == "enabled";
    const bool natural = option(OPT_NATURAL, "disabled") == "enabled";
    // A key pressed in one mode might not be matched with its release in the other, and would stay
    // down. The releases must be sent first, as clearing the strokes sends none.
    if (natural != core.natural_keyboard) {
        emu.keys_release_all();
        emu.natural_keys_clear();
    }
    core.natural_keyboard = natural;
    desk.natural_keyboard = natural;
    core.pad_keys = option(OPT_PAD_KEYS, "disabled") == "enabled";
    core.layout = option(OPT_LAYOUT, "us") == "azerty" ? HostLayout::azerty : HostLayout::us;
}

// ---------------------------------------------------------------- input

void RETRO_CALLCONV keyboard_event(bool down, unsigned keycode, uint32_t character,
                                   uint16_t /*modifiers*/) {
    // The callback is registered before the emulator exists and may still come after it is gone.
    if (!core.emu)
        return;
    const uint32_t evdev = libretro_key_to_evdev(keycode, core.layout);
    if (core.natural_keyboard) {
        // The character typed, with the machine's SHIFT as needed; keys
        // without one (RETURN, arrows...) go by their place.
        if (down && character >= 0x20 && core.emu->natural_key_press(keycode, character))
            return;
        // A release refused here belongs to a key not held as a natural stroke, such as one
        // pressed by its place, and goes on to the code below.
        if (!down && core.emu->natural_key_release(keycode))
            return;
    }
    if (evdev != 0)
        core.emu->pc_key_event(Emulator::key_map_code_from_evdev(evdev), !down);
}

struct PadKey {
    unsigned button;
    const char* key;
};

// The index of an entry here is also its index in core.pad_held, whose 16 places limit the length
// of this table.
constexpr PadKey PAD_KEYS[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, "HAUT"},     {RETRO_DEVICE_ID_JOYPAD_DOWN, "BAS"},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, "GAUCHE"}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, "DROITE"},
    {RETRO_DEVICE_ID_JOYPAD_A, "RET"},       {RETRO_DEVICE_ID_JOYPAD_B, "ESPACE"},
};

void input_read(Emulator& emu) {
    // The frontend refreshes its input state when polled, so this precedes the reads below.
    input_poll_cb();
    for (unsigned port = 0; port < 2; ++port) {
        auto held = [port](unsigned id) {
            return input_state_cb(port, RETRO_DEVICE_JOYPAD, 0, id) != 0;
        };
        if (port == 0 && core.pad_keys) {
            for (size_t i = 0; i < std::size(PAD_KEYS); ++i) {
                const bool now = held(PAD_KEYS[i].button);
                // Only a change sends an event: a button held for three frames gives one press
                // and, later, one release.
                if (now != core.pad_held[i])
                    emu.key_event(Emulator::key_find(PAD_KEYS[i].key), !now);
                core.pad_held[i] = now;
            }
            continue;
        }
        // A digital cross becomes an axis at one of three points: 0, the centre 32767, or 65535.
        // With opposite directions held together, left wins over right, and up over down below.
        const uint16_t x = held(RETRO_DEVICE_ID_JOYPAD_LEFT)    ? 0
                           : held(RETRO_DEVICE_ID_JOYPAD_RIGHT) ? 65535
                                                                : 32767;
        const uint16_t y = held(RETRO_DEVICE_ID_JOYPAD_UP)     ? 0
                           : held(RETRO_DEVICE_ID_JOYPAD_DOWN) ? 65535
                                                               : 32767;
        emu.joystick_move(int(port), x, y);
        emu.joystick_button(int(port), held(RETRO_DEVICE_ID_JOYPAD_B) ||
                                           held(RETRO_DEVICE_ID_JOYPAD_A) ||
                                           held(RETRO_DEVICE_ID_JOYPAD_Y));
    }
}

// ---------------------------------------------------------------- media

void events_drain(Emulator& emu) {
    Event e;
    // Empties the whole queue. It runs after each frame and after calls that may queue events
    // outside a frame, such as a reset or a restored state.
    while (emu.event_next(e)) {
        // A CSAVE goes to its file as soon as the ROM has written it.
        if (e.kind == EventKind::tape_recorded)
            emu.tape_write_back();
        // A state or snapshot restored brings its language.
        if (e.kind == EventKind::machine_configured)
            ui_text_language_set(emu.config().language);
        if (e.kind == EventKind::warning)
            message_show(warning_line(e.warning, e.detail));
    }
}

// Called at unload, while the emulator still holds its media; each file that fails gets its own
// message.
void write_back(Emulator& emu) {
    for (const WriteBackFailure& f : emu.write_back())
        message_show(std::string(core.french ? "Non réécrit : " : "Not written back: ") +
                     f.path.string());
}

} // namespace

// ---------------------------------------------------------------- the API

extern "C" {

RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

// The frontend makes this call before retro_init, so the options and the ability to start without
// content are declared here.
RETRO_API void retro_set_environment(retro_environment_t cb) {
    environ_cb = cb;
    retro_log_callback logging{};
    if (cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging))
        log_cb = logging.log;
    bool no_game = true;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    options_declare();
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) {
    video_cb = cb;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
    audio_batch_cb = cb;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) {
    input_poll_cb = cb;
}
RETRO_API void retro_set_input_state(retro_input_state_t cb) {
    input_state_cb = cb;
}
RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_init(void) {}

RETRO_API void retro_deinit(void) {
    // Replaces the whole state, the emulator included, without writing media back; that is done by
    // retro_unload_game, which has to come first.
    core = Core{};
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = retro_system_info{};
    info->library_name = "QUIBEL";
    info->library_version = QUIBEL_VERSION;
    info->valid_extensions = "k7|wav|mrx|bas|txt|sd";
    // Asks for a path instead of the file's bytes, as media_open works on the path and a recording
    // may be written back to it.
    info->need_fullpath = true;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    *info = retro_system_av_info{};
    int width = FRAME_WIDTH, height = FRAME_HEIGHT;
    if (core.emu) {
        const FrameView v = core.emu->frame();
        width = v.width;
        height = v.height;
    }
    info->geometry.base_width = unsigned(width);
    info->geometry.base_height = unsigned(height);
    info->geometry.max_width = FRAME_WIDTH;
    info->geometry.max_height = FRAME_HEIGHT;
    // The picture is shown as 336 x 270 square pixels would show it.
    info->geometry.aspect_ratio = 336.0f / 270.0f;
    info->timing.fps = double(SAMPLE_RATE) / FRAME_SAMPLES;
    info->timing.sample_rate = SAMPLE_RATE;
}

// Builds the machine in a fixed order: folders, options, firmware, hard reset, then content. The
// hard reset makes the ROM and RAM options effective, so it follows options_apply. Each failure
// once the emulator exists destroys it again, so the other entry points find no machine.
RETRO_API bool retro_load_game(const retro_game_info* game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        log_line(RETRO_LOG_ERROR, "the frontend does not take XRGB8888 pictures");
        return false;
    }
    retro_keyboard_callback keyboard{keyboard_event};
    environ_cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    unsigned language = RETRO_LANGUAGE_ENGLISH;
    environ_cb(RETRO_ENVIRONMENT_GET_LANGUAGE, &language);
    core.french = language == RETRO_LANGUAGE_FRENCH;

    const fs::path system = fs::path(folder_of(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY));
    const fs::path saves = fs::path(folder_of(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY)) / "quibel";
    core.emu = std::make_unique<Emulator>();
    Emulator& emu = *core.emu;
    std::error_code ec;
    fs::create_directories(saves, ec);
    // The printer file and the user ROM live in the save folder.
    emu.startup_folder_set(saves);
    emu.printer_folder_set(saves);
    options_apply(emu);
    const fs::path folders[] = {system / "quibel", system};
    emu.firmware_load(folders);
    const std::vector<MissingFirmware> missing = emu.firmware_missing();
    if (!missing.empty()) {
        std::string names;
        for (const MissingFirmware& m : missing)
            names += (names.empty() ? "" : ", ") + m.file;
        message_show(std::string(core.french
                                     ? "Firmware absent du dossier système quibel/ : "
                                     : "Firmware missing from the system folder quibel/: ") +
                         names,
                     600);
        core.emu.reset();
        return false;
    }
    emu.hard_reset();
    bool ok = true;
    // Without content the machine simply starts after its reset; retro_set_environment announced
    // that this is supported.
    if (game && game->path) {
        // CSAVE writes on the tape, or on a copy in the save folder when the
        // content cannot be written.
        OpenOptions open;
        open.autostart = emu.settings().desktop.tape_autostart;
        open.tape_copy_folder = saves;
        ok = media_open(emu, fs::path(game->path), open);
    }
    // Comes before the test of ok, so warnings queued while opening are shown even when the
    // emulator is about to be destroyed.
    events_drain(emu);
    if (!ok) {
        message_show(
            std::string(core.french ? "Contenu illisible : " : "Cannot open the content: ") +
            (game && game->path ? game->path : ""));
        core.emu.reset();
        return false;
    }

    // Cheats and achievements: the RAM where the Z80 sees it.
    static retro_memory_descriptor descriptors[1];
    static retro_memory_map map;
    const std::span<uint8_t> ram = emu.ram();
    descriptors[0] = retro_memory_descriptor{};
    descriptors[0].flags = RETRO_MEMDESC_SYSTEM_RAM;
    descriptors[0].ptr = ram.data();
    // Z80 address of the first RAM byte: address 0x47FE is byte 0x7FE of ram.
    descriptors[0].start = 0x4000;
    descriptors[0].len = ram.size();
    map.descriptors = descriptors;
    map.num_descriptors = 1;
    environ_cb(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

RETRO_API void retro_unload_game(void) {
    if (core.emu) {
        // Needs the emulator, so it precedes the reset below; events it leaves in the queue are
        // handled by the drain that follows.
        write_back(*core.emu);
        events_drain(*core.emu);
    }
    core.emu.reset();
}

RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_PAL;
}

RETRO_API void retro_reset(void) {
    if (core.emu) {
        // A hard reset, so options marked as needing a restart take effect here.
        core.emu->hard_reset();
        events_drain(*core.emu);
    }
}

RETRO_API void retro_run(void) {
    if (!core.emu)
        return;
    Emulator& emu = *core.emu;
    bool updated = false;
    if (environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated)
        options_apply(emu);
    input_read(emu);
    emu.run(FRAME_SAMPLES, core.pcm.data());
    events_drain(emu);
    for (int i = 0; i < FRAME_SAMPLES; ++i) {
        // Moves silence to 0 and stretches 8 bits to 16: a sample one step above silence becomes
        // 256, one step below -256.
        const int16_t s = int16_t((int(core.pcm[size_t(i)]) - PCM_SILENCE) * 256);
        // Mono sound copied to both sides: sample 3 goes to places 6 and 7.
        core.audio[size_t(2 * i)] = s;
        core.audio[size_t(2 * i + 1)] = s;
    }
    const FrameView v = emu.frame();
    // stride counts pixels while the callback wants bytes between rows, hence the size of a 32-bit
    // pixel as a factor. The pointer skips y rows and x pixels to the first visible one.
    video_cb(v.pixels + size_t(v.y) * size_t(v.stride) + size_t(v.x), unsigned(v.width),
             unsigned(v.height), size_t(v.stride) * sizeof(uint32_t));
    audio_batch_cb(core.audio.data(), FRAME_SAMPLES);
}

// A state is its length (4 bytes, little-endian), the machine's image, and
// zeros up to the size the frontend was told.
RETRO_API size_t retro_serialize_size(void) {
    if (!core.emu)
        return 0;
    const size_t now = core.emu->state_size() + 4;
    // Rounds up to the next multiple of 262144 above the present size: 100000 gives 262144, and
    // 262144 gives 524288. The reported size thus changes only when the image reaches another
    // multiple.
    return (now + STATE_SLACK) / STATE_SLACK * STATE_SLACK;
}

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!core.emu || size < 4)
        return false;
    auto* out = static_cast<uint8_t*>(data);
    // The image goes after the 4 bytes kept for its length, which is known only once it is
    // written; 0 means it failed.
    const size_t n = core.emu->state_save({out + 4, size - 4});
    if (n == 0)
        return false;
    // Low byte first: 70000, or 0x11170, is stored as 70 11 01 00 in hexadecimal.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(uint32_t(n) >> (8 * i));
    // Clears the rest, so the padding does not depend on what the buffer held before.
    std::memset(out + 4 + n, 0, size - 4 - n);
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!core.emu || size < 4)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    // The casts come before the shifts, as a byte would otherwise be promoted to a signed int and
    // the top one could overflow.
    const uint32_t n =
        uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    // size is at least 4 here, so the subtraction cannot wrap; a length larger than the buffer is
    // refused before the image is read.
    if (n > size - 4)
        return false;
    const bool ok = core.emu->state_load({in + 4, n}).ok();
    // Lets a restored language reach the interface at once, and shows queued warnings even when
    // loading failed.
    events_drain(*core.emu);
    return ok;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

// The same RAM as in the memory map, for frontends that ask by id; this and retro_get_memory_size
// must accept the same ids.
RETRO_API void* retro_get_memory_data(unsigned id) {
    if (core.emu && id == RETRO_MEMORY_SYSTEM_RAM)
        return core.emu->ram().data();
    return nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    if (core.emu && id == RETRO_MEMORY_SYSTEM_RAM)
        return core.emu->ram().size();
    return 0;
}

} // extern "C"
