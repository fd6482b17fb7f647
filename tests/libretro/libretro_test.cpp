// The libretro core driven as a frontend drives it: dlopened, its callbacks
// ours. What it shows and plays is compared with the same machine run
// through the facade in this process (the emulation is deterministic, so
// the pictures are equal pixel for pixel); the facade's screen text then
// says what the picture shows.
#include <libretro-common/libretro.h>

#include <dlfcn.h>
#include <linux/input-event-codes.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/emulator.h"
#include "support/png_read.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace quibel {
namespace {

// Loads the core and plays the frontend for it: the global fe points at a Frontend from which the
// callbacks read options and pad state, and into which they store pictures, sound and messages.
// Core keeps the library's entry points for the whole run, and the LibretroCore fixture sets the
// callbacks and puts retro_init and retro_deinit around a test. Reference runs the same machine
// directly. The two must get the same input at the same frame and run equally many frames, or
// their pictures differ. The last test starts RetroArch as a process and compares its screenshot
// instead.
constexpr int FRAME_SAMPLES = 400;
// Frames a key is held, then released, as a typist does.
constexpr int TAP_FRAMES = 3;

// ---------------------------------------------------------------- the frontend

struct Frontend {
    fs::path system, saves;
    // Core option values by key. A key that is not here is answered with a null value, which
    // leaves the choice to the core.
    std::map<std::string, std::string> options;
    // Set this after changing options while a game runs; the core's next query reads it and clears
    // it.
    bool options_updated = false;
    std::vector<std::string> messages;
    std::vector<uint32_t> picture; // the last frame, rows packed
    unsigned width = 0, height = 0;
    std::vector<int16_t> audio; // the last retro_run's samples
    int audio_batches = 0;
    // Null until the core registers its callback through env. The fixture's tap calls it without a
    // check, so the core must have registered first.
    retro_keyboard_event_t keyboard = nullptr;
    bool memory_map_set = false;
    // Indexed by port and joypad button id; a nonzero value is a pressed button.
    int16_t pad[2][16] = {};
};

// libretro callbacks carry no user pointer, so they find the running test's state here. It must be
// set before the core can call back and stay set until retro_deinit has returned.
Frontend* fe = nullptr;

// Answers the core's requests from fe. False means that a command is not supported, which the core
// has to cope with as it would in a frontend lacking it.
bool RETRO_CALLCONV env(unsigned cmd, void* data) {
    // Static because the core receives bare pointers to these strings, which must outlive the
    // call. A later request for the same folder replaces the text.
    static std::string system_text, saves_text;
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        system_text = fe->system.string();
        *static_cast<const char**>(data) = system_text.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        saves_text = fe->saves.string();
        *static_cast<const char**>(data) = saves_text.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // Other formats are refused because the video callback copies four bytes per pixel.
        return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* var = static_cast<retro_variable*>(data);
        auto it = fe->options.find(var->key);
        // The pointer leads into the map's own string, so it holds until that option is changed or
        // removed.
        var->value = it == fe->options.end() ? nullptr : it->second.c_str();
        return var->value != nullptr;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = fe->options_updated;
        // Cleared once reported, so that a change is announced a single time.
        fe->options_updated = false;
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        // Keeps the function pointer and not the struct, which belongs to the core and may be gone
        // after the call.
        fe->keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        // The text is copied into a std::string, so it can be checked after the core's own buffer
        // is gone.
        fe->messages.push_back(static_cast<retro_message*>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_GET_LANGUAGE:
        *static_cast<unsigned*>(data) = RETRO_LANGUAGE_ENGLISH;
        return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = 2;
        return true;
    // Accepted but not stored: the values the core later reads come from fe->options.
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS:
        fe->memory_map_set = true;
        return true;
    default:
        return false;
    }
}

// The pitch is in bytes and may be larger than width * 4. Copying row by row drops the padding, so
// the result can be compared with Reference::picture directly. Support for repeated frames is not
// granted in env, so data is read without a null check.
void RETRO_CALLCONV video(const void* data, unsigned width, unsigned height, size_t pitch) {
    fe->width = width;
    fe->height = height;
    fe->picture.resize(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&fe->picture[size_t(y) * width], static_cast<const uint8_t*>(data) + y * pitch,
                    width * 4);
}

size_t RETRO_CALLCONV audio_batch(const int16_t* data, size_t frames) {
    // A frame is a left and a right sample, hence twice as many values. The assignment replaces
    // the previous batch, so audio covers a whole run just when the core sends one batch in it.
    fe->audio.assign(data, data + frames * 2);
    ++fe->audio_batches;
    // Tells the core that the whole batch was taken.
    return frames;
}

// Nothing to collect, since tests write the pad state straight into fe, but the core needs a
// function to call.
void RETRO_CALLCONV input_poll() {}

int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    // The limit on id also keeps libretro's request for all buttons as a mask, whose id is 256,
    // outside the array.
    return port < 2 && device == RETRO_DEVICE_JOYPAD && id < 16 ? fe->pad[port][id] : 0;
}

// The core, loaded once for the whole run (a frontend loads it so too).
struct Core {
    void* handle = nullptr;
// Declares a pointer with the type that libretro.h gives the function. decltype does not evaluate
// its operand, so the test program needs no definition of it to link.
#define QUIBEL_RETRO_FN(name) decltype(&::name) name = nullptr
    QUIBEL_RETRO_FN(retro_set_environment);
    QUIBEL_RETRO_FN(retro_set_video_refresh);
    QUIBEL_RETRO_FN(retro_set_audio_sample_batch);
    QUIBEL_RETRO_FN(retro_set_input_poll);
    QUIBEL_RETRO_FN(retro_set_input_state);
    QUIBEL_RETRO_FN(retro_init);
    QUIBEL_RETRO_FN(retro_deinit);
    QUIBEL_RETRO_FN(retro_get_system_info);
    QUIBEL_RETRO_FN(retro_get_system_av_info);
    QUIBEL_RETRO_FN(retro_load_game);
    QUIBEL_RETRO_FN(retro_unload_game);
    QUIBEL_RETRO_FN(retro_run);
    QUIBEL_RETRO_FN(retro_serialize_size);
    QUIBEL_RETRO_FN(retro_serialize);
    QUIBEL_RETRO_FN(retro_unserialize);
    QUIBEL_RETRO_FN(retro_get_memory_data);
    QUIBEL_RETRO_FN(retro_get_memory_size);
#undef QUIBEL_RETRO_FN

    static Core& get() {
        // Opened on first use and never closed, so the tests share the library's global state.
        // What keeps them apart is the retro_init and retro_deinit around each.
        static Core core = open();
        return core;
    }

  private:
    static Core open() {
        Core c;
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
        // keeps the core's symbols from being used to resolve libraries loaded afterwards.
        c.handle = dlopen(QUIBEL_LIBRETRO_PATH, RTLD_NOW | RTLD_LOCAL);
        if (c.handle == nullptr)
            return c;
        // Takes the pointer type from the field it fills, so the cast cannot disagree with the
        // declaration. The reference that auto& adds to the type has to be removed for the cast.
        auto bind = [&c](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(c.handle, name));
        };
        bind(c.retro_set_environment, "retro_set_environment");
        bind(c.retro_set_video_refresh, "retro_set_video_refresh");
        bind(c.retro_set_audio_sample_batch, "retro_set_audio_sample_batch");
        bind(c.retro_set_input_poll, "retro_set_input_poll");
        bind(c.retro_set_input_state, "retro_set_input_state");
        bind(c.retro_init, "retro_init");
        bind(c.retro_deinit, "retro_deinit");
        bind(c.retro_get_system_info, "retro_get_system_info");
        bind(c.retro_get_system_av_info, "retro_get_system_av_info");
        bind(c.retro_load_game, "retro_load_game");
        bind(c.retro_unload_game, "retro_unload_game");
        bind(c.retro_run, "retro_run");
        bind(c.retro_serialize_size, "retro_serialize_size");
        bind(c.retro_serialize, "retro_serialize");
        bind(c.retro_unserialize, "retro_unserialize");
        bind(c.retro_get_memory_data, "retro_get_memory_data");
        bind(c.retro_get_memory_size, "retro_get_memory_size");
        return c;
    }
};

// ---------------------------------------------------------------- the same machine

// The machine the core should be: the facade, configured as the core's
// default options configure it.
struct Reference {
    Emulator emu;
    // One byte per sample here, where the core delivers 16-bit stereo. The facade needs the buffer
    // to run, but its sound is not compared.
    std::vector<uint8_t> pcm = std::vector<uint8_t>(FRAME_SAMPLES);

    Reference(const fs::path& firmware, const fs::path& saves) {
        emu.startup_folder_set(saves);
        emu.printer_folder_set(saves);
        // These values must stay equal to the core's option defaults; a differing clock or
        // language would show up as a picture difference and not as a configuration error.
        MachineConfig config = emu.config();
        config.basic_rom = BasicRom::basic_11;
        config.ram_expansion = RamExpansion::none;
        config.clock_khz = 4000;
        config.sound_volume = 4;
        config.language = Language::english;
        emu.configure(config);
        const fs::path folders[] = {firmware};
        emu.firmware_load(folders);
        // Reset comes last, so that the machine starts from the firmware just loaded and the
        // settings just made.
        emu.hard_reset();
    }
    // One step of 400 samples at 20000 Hz is 1/50 second, the same span as one retro_run.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            emu.run(FRAME_SAMPLES, pcm.data());
    }
    std::vector<uint32_t> picture() const {
        const FrameView v = emu.frame();
        std::vector<uint32_t> out;
        for (int y = 0; y < v.height; ++y) {
            // The visible frame is a window in a larger buffer, and stride counts pixels. With x
            // 8, y 10 and a stride of 400, its first row would start at pixel 4008.
            const uint32_t* row = v.pixels + size_t(v.y + y) * size_t(v.stride) + size_t(v.x);
            // Rows are appended without gaps, the layout the video callback produces too.
            out.insert(out.end(), row, row + v.width);
        }
        return out;
    }
};

class LibretroCore : public ::testing::Test {
  protected:
    void SetUp() override {
        // When this fails, GoogleTest skips the test body but still runs TearDown, which therefore
        // checks the handle before it calls into the core.
        ASSERT_NE(core().handle, nullptr) << dlerror();
        frontend_.system = dir_ / "system";
        frontend_.saves = dir_ / "saves";
        fs::create_directories(frontend_.system / "quibel");
        fs::create_directories(frontend_.saves);
        // Set before the callbacks are handed over, because the core may call env from within
        // retro_set_environment.
        fe = &frontend_;
        core().retro_set_environment(env);
        core().retro_set_video_refresh(video);
        core().retro_set_audio_sample_batch(audio_batch);
        core().retro_set_input_poll(input_poll);
        core().retro_set_input_state(input_state);
        core().retro_init();
    }
    void TearDown() override {
        // A game is unloaded before the core is shut down, and fe is cleared after both, since
        // either call may still reach the callbacks.
        if (loaded_)
            core().retro_unload_game();
        if (core().handle)
            core().retro_deinit();
        fe = nullptr;
    }
    static Core& core() { return Core::get(); }

    // The firmware in the system folder's quibel/, as a user puts it.
    void firmware_install(const fs::path& firmware) {
        for (const char* name : {"basic11.rom", "ef9345-charset.rom"})
            fs::copy_file(firmware / name, frontend_.system / "quibel" / name);
    }
    bool load(const fs::path& content = {}) {
        const std::string path = content.string();
        // Data and size stay empty because the core asks for a full path and opens the file
        // itself. The path string lives just for the duration of this function.
        retro_game_info game{path.c_str(), nullptr, 0, nullptr};
        // A null game asks the core to start without content, which it declares it can do through
        // SET_SUPPORT_NO_GAME.
        loaded_ = core().retro_load_game(content.empty() ? nullptr : &game);
        return loaded_;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            core().retro_run();
    }
    // A key of a US keyboard, held for TAP_FRAMES and released as long.
    void tap(unsigned retro_key, uint32_t character = 0) {
        // A tap takes six frames in total, three down and three up. A Reference that is to match
        // must get its press and release at the same frames.
        frontend_.keyboard(true, retro_key, character, 0);
        frames(TAP_FRAMES);
        frontend_.keyboard(false, retro_key, character, 0);
        frames(TAP_FRAMES);
    }

    test::TempDir dir_;
    Frontend frontend_;
    bool loaded_ = false;
};

TEST_F(LibretroCore, DescribesItselfAsTheFrontendNeedsIt) {
    retro_system_info info{};
    core().retro_get_system_info(&info);
    EXPECT_STREQ(info.library_name, "QUIBEL");
    EXPECT_STREQ(info.valid_extensions, "k7|wav|mrx|bas|txt|sd");
    EXPECT_TRUE(info.need_fullpath);
    retro_system_av_info av{};
    core().retro_get_system_av_info(&av);
    EXPECT_DOUBLE_EQ(av.timing.fps, 50.0);
    // 20000 samples a second at 50 frames a second are the 400 samples in FRAME_SAMPLES.
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 20000.0);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 336.0f / 270.0f);
}

TEST_F(LibretroCore, MissingFirmwareFailsTheLoadWithAMessage) {
    // The fixture creates the system folder's quibel/ but leaves it empty, so the load cannot find
    // its ROM.
    EXPECT_FALSE(load());
    // Must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(frontend_.messages.empty());
    EXPECT_NE(frontend_.messages.back().find("basic11.rom"), std::string::npos)
        << frontend_.messages.back();
    EXPECT_NE(frontend_.messages.back().find("quibel/"), std::string::npos);
}

TEST_F(LibretroCore, BootsToBasicAsTheFacadeDoesWithAFrameOfSoundPerRun) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    ASSERT_TRUE(load());
    EXPECT_TRUE(frontend_.memory_map_set);
    EXPECT_EQ(core().retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), size_t(0x4000));
    // Sets aside batches that may have arrived during loading, so that 150 runs must give exactly
    // 150.
    frontend_.audio_batches = 0;
    frames(150);
    EXPECT_EQ(frontend_.audio_batches, 150);
    // 400 stereo frames, so 800 values from the last run.
    EXPECT_EQ(frontend_.audio.size(), size_t(2 * FRAME_SAMPLES));

    Reference ref(firmware, dir_ / "ref");
    ref.frames(150);
    // Two blank screens would also be equal. The prompt in the facade's text shows that the
    // compared picture is BASIC's.
    EXPECT_NE(ref.emu.screen_text().find("Ok"), std::string::npos);
    EXPECT_EQ(frontend_.picture, ref.picture());
    // Together with the equal pixel count above, an equal width means an equal height as well.
    EXPECT_EQ(frontend_.width, unsigned(ref.emu.frame().width));
}

TEST_F(LibretroCore, KeysTypeIntoBasicByPlaceAndAsCharacters) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    ASSERT_TRUE(load());
    Reference ref(firmware, dir_ / "ref");
    frames(150);
    ref.frames(150);
    // By place: letters, digits, the space and RETURN where a US keyboard
    // has them; the VG5000's "+" is where the US "=" is.
    struct Key {
        unsigned retro;
        uint32_t evdev;
    };
    // Spells PRINT 55+5 and RETURN, so BASIC answers 60.
    const Key by_place[] = {
        {RETROK_p, KEY_P}, {RETROK_r, KEY_R},         {RETROK_i, KEY_I},
        {RETROK_n, KEY_N}, {RETROK_t, KEY_T},         {RETROK_SPACE, KEY_SPACE},
        {RETROK_5, KEY_5}, {RETROK_5, KEY_5},         {RETROK_EQUALS, KEY_EQUAL},
        {RETROK_5, KEY_5}, {RETROK_RETURN, KEY_ENTER}};
    for (const Key& k : by_place) {
        tap(k.retro);
        // The facade gets the evdev code of the same place on the keyboard, and then the same
        // three frames down and three up that tap gives the core.
        ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(k.evdev), false);
        ref.frames(TAP_FRAMES);
        ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(k.evdev), true);
        ref.frames(TAP_FRAMES);
    }
    // Half a second for BASIC to work out and print the answer, given to both machines alike.
    frames(25);
    ref.frames(25);
    EXPECT_NE(ref.emu.screen_text().find("\n  60"), std::string::npos) << ref.emu.screen_text();
    EXPECT_EQ(frontend_.picture, ref.picture());

    // As characters, with the natural keyboard: a quote needs the machine's
    // SHIFT, which the core adds.
    frontend_.options["quibel_natural_keyboard"] = "enabled";
    // The core learns of the change when it next asks, so one frame is run below before the typing
    // starts.
    frontend_.options_updated = true;
    DesktopOptions desk = ref.emu.settings().desktop;
    desk.natural_keyboard = true;
    ref.emu.settings().desktop = desk;
    // The facade is switched over by hand, with held keys and natural key state cleared, before it
    // runs the frame in which the core sees the new option.
    ref.emu.keys_release_all();
    ref.emu.natural_keys_clear();
    ref.emu.configure(ref.emu.config());
    frames(1);
    ref.frames(1);
    for (char c : std::string("PRINT \"QZ\"\r")) {
        // libretro's key codes for these characters are their ASCII values, with letters in lower
        // case. The upper-case form travels separately as the character.
        const unsigned retro = c == '\r' ? unsigned(RETROK_RETURN) : unsigned(std::tolower(c));
        tap(retro, c == '\r' ? 0 : uint32_t(c));
        // RETURN carries no character, so with the natural keyboard on it still goes by place.
        if (c == '\r') {
            ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(KEY_ENTER), false);
            ref.frames(TAP_FRAMES);
            ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(KEY_ENTER), true);
        } else {
            // The key code names the held key and the character says what to type; the release
            // below needs just the code.
            ref.emu.natural_key_press(retro, uint32_t(c));
            ref.frames(TAP_FRAMES);
            ref.emu.natural_key_release(retro);
        }
        ref.frames(TAP_FRAMES);
    }
    frames(25);
    ref.frames(25);
    EXPECT_NE(ref.emu.screen_text().find("\n QZ"), std::string::npos) << ref.emu.screen_text();
    EXPECT_EQ(frontend_.picture, ref.picture());
}

TEST_F(LibretroCore, AnAzertyKeyboardGoesByPlaceToo) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    // Set before the load, so the core finds it when it first reads its options and no update flag
    // is needed.
    frontend_.options["quibel_host_layout"] = "azerty";
    ASSERT_TRUE(load());
    Reference ref(firmware, dir_ / "ref");
    frames(150);
    ref.frames(150);
    // On an AZERTY keyboard the frontend names the key at the US Q place
    // "a", the one at W "z", the one at ";" "m": the VG5000's A, Z and M,
    // which stand at those places.
    const std::pair<unsigned, uint32_t> keys[] = {
        {RETROK_a, KEY_Q}, {RETROK_z, KEY_W}, {RETROK_m, KEY_SEMICOLON}};
    for (const auto& [retro, evdev] : keys) {
        tap(retro);
        ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(evdev), false);
        ref.frames(TAP_FRAMES);
        ref.emu.pc_key_event(Emulator::key_map_code_from_evdev(evdev), true);
        ref.frames(TAP_FRAMES);
    }
    frames(10);
    ref.frames(10);
    EXPECT_NE(ref.emu.screen_text().find("AZM"), std::string::npos) << ref.emu.screen_text();
    EXPECT_EQ(frontend_.picture, ref.picture());
}

// A K7 holding `10 PRINT "TAPE OK"`, made as a user of the desktop would.
fs::path tape_with_program(const fs::path& firmware, const fs::path& dir) {
    const fs::path listing = dir / "prog.bas";
    {
        std::FILE* f = std::fopen(listing.c_str(), "wb");
        std::fputs("10 PRINT \"TAPE OK\"\r\n", f);
        std::fclose(f);
    }
    Reference maker(firmware, dir);
    const fs::path k7 = dir / "prog.k7";
    EXPECT_EQ(maker.emu.tape_import_listing(listing, "PROG", k7).error, ListingImportError::none);
    // The tape is taken out before its path is handed on, and a failure to do so shows here rather
    // than in the test that loads it.
    EXPECT_TRUE(maker.emu.tape_unload());
    return k7;
}

TEST_F(LibretroCore, ATapeGivenAsContentLoadsAndRunsItself) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    fs::create_directories(dir_ / "content");
    const fs::path k7 = tape_with_program(firmware, dir_ / "content");
    ASSERT_TRUE(load(k7));
    // 900 frames are 18 seconds, time for the start command to be typed, the tape to load and the
    // program to print.
    frames(900);

    Reference ref(firmware, dir_ / "ref");
    // Repeats on the facade what the core does with a tape given as content: tape in, writing
    // enabled, reset, then the start command typed. It has to be complete before the first frame,
    // or the two machines run out of step.
    ASSERT_TRUE(ref.emu.tape_load(k7));
    ref.emu.tape_write_enable(true);
    ref.emu.hard_reset();
    ref.emu.type_text(ref.emu.tape_autostart_command());
    ref.frames(900);
    EXPECT_NE(ref.emu.screen_text().find("TAPE OK"), std::string::npos) << ref.emu.screen_text();
    EXPECT_EQ(frontend_.picture, ref.picture());
}

TEST_F(LibretroCore, ARecordingIsCopiedIntoTheSaveFolderToBeWrittenOn) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    fs::create_directories(dir_ / "content");
    const fs::path k7 = tape_with_program(firmware, dir_ / "content");
    Reference maker(firmware, dir_ / "content");
    ASSERT_TRUE(maker.emu.tape_load(k7));
    const fs::path wav = dir_ / "content" / "game.wav";
    ASSERT_TRUE(maker.emu.tape_export_wav(wav));
    // Read before the core sees the recording, to be compared with the file after the core is done
    // with it.
    const std::vector<uint8_t> recording = test::read_file(wav);
    ASSERT_TRUE(load(wav));
    // The copy is the tape, writable; the recording stays as it was.
    EXPECT_TRUE(fs::is_regular_file(frontend_.saves / "quibel" / "game.k7"));
    frames(900);
    // Unloaded here so that the core has let go of the tape before the files are compared.
    // Clearing loaded_ keeps TearDown from unloading a second time.
    core().retro_unload_game();
    loaded_ = false;
    EXPECT_EQ(test::read_file(wav), recording);
    // The tape went from K7 to WAV and back, and has to come out byte for byte the same.
    EXPECT_EQ(test::read_file(frontend_.saves / "quibel" / "game.k7"), test::read_file(k7));
}

TEST_F(LibretroCore, AStateLoadedBackReplaysTheSameFramesAndSound) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
    firmware_install(firmware);
    ASSERT_TRUE(load());
    frames(150);
    // Types PRINT PI and RETURN, so that the state is taken from a machine that has been used and
    // not from a freshly started one.
    for (unsigned k : {RETROK_p, RETROK_r, RETROK_i, RETROK_n, RETROK_t, RETROK_SPACE, RETROK_p,
                       RETROK_i, RETROK_RETURN})
        tap(k);
    // Asked after the load and the typing, and the buffer is made exactly this long, since the
    // core states here how much it will write.
    const size_t size = core().retro_serialize_size();
    std::vector<uint8_t> state(size);
    ASSERT_TRUE(core().retro_serialize(state.data(), state.size()));
    // Runs 60 frames with the first pad held left and keeps a copy of each picture and sound
    // batch. Both recordings must get the same input, or they would differ for reasons unrelated
    // to the state.
    auto record = [this](std::vector<std::vector<uint32_t>>& pictures,
                         std::vector<std::vector<int16_t>>& sound) {
        frontend_.pad[0][RETRO_DEVICE_ID_JOYPAD_LEFT] = 1;
        for (int i = 0; i < 60; ++i) {
            frames(1);
            pictures.push_back(frontend_.picture);
            sound.push_back(frontend_.audio);
        }
        frontend_.pad[0][RETRO_DEVICE_ID_JOYPAD_LEFT] = 0;
    };
    std::vector<std::vector<uint32_t>> first_pictures, second_pictures;
    std::vector<std::vector<int16_t>> first_sound, second_sound;
    record(first_pictures, first_sound);
    // Takes the machine back to where the first recording began. Something missing from the state
    // would make the second one drift away.
    ASSERT_TRUE(core().retro_unserialize(state.data(), state.size()));
    record(second_pictures, second_sound);
    // Compared as a plain truth value, so a failure does not print 60 pictures.
    EXPECT_TRUE(first_pictures == second_pictures);
    EXPECT_TRUE(first_sound == second_sound);

    // A damaged state is refused and changes nothing.
    std::vector<uint8_t> bad = state;
    // Flips the eight bits of one byte and leaves the length right, so the core has to notice the
    // damage from the contents. The second call below gives it a cut state of three bytes.
    bad[10] ^= 0xFF;
    EXPECT_FALSE(core().retro_unserialize(bad.data(), bad.size()));
    EXPECT_FALSE(core().retro_unserialize(state.data(), 3));
}

bool on_path(const char* program) {
    // command -v is built into the shell and exits with 0 when it finds the program. The name goes
    // in unquoted, so pass plain program names.
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// RetroArch itself, under Xvfb with the null audio driver, shows BASIC's
// screen: its screenshot after N frames is the facade's frame of that
// moment, scaled to RetroArch's viewport.
TEST(RetroArch, ShowsTheBasicScreenOfTheCore) {
    QUIBEL_REQUIRE_FIRMWARE(firmware);
#ifdef QUIBEL_SANITIZED
    GTEST_SKIP() << "a core built with the sanitizers loads only into a sanitized program";
#endif
    for (const char* program : {"retroarch", "xvfb-run", "dbus-run-session"})
        if (!on_path(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    test::TempDir dir;
    fs::create_directories(dir / "system" / "quibel");
    for (const char* name : {"basic11.rom", "ef9345-charset.rom"})
        fs::copy_file(firmware / name, dir / "system" / "quibel" / name);
    const fs::path config = dir / "retroarch.cfg";
    const std::string core_dir = fs::path(QUIBEL_LIBRETRO_PATH).parent_path().string();
    {
        std::FILE* f = std::fopen(config.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Smoothing is off and neither font nor widgets are drawn, because the comparison below
        // expects unblended pixels with nothing on top of them. The arguments fill the system,
        // savefile, savestate and screenshot folders in that order, then the core's folder twice.
        std::fprintf(f,
                     "system_directory = \"%s\"\nsavefile_directory = \"%s\"\n"
                     "savestate_directory = \"%s\"\nscreenshot_directory = \"%s\"\n"
                     "audio_driver = \"null\"\naudio_enable = \"false\"\nvideo_driver = \"gl\"\n"
                     "video_smooth = \"false\"\nvideo_vsync = \"false\"\n"
                     "pause_nonactive = \"false\"\nconfig_save_on_exit = \"false\"\n"
                     "menu_driver = \"rgui\"\nvideo_font_enable = \"false\"\n"
                     "menu_enable_widgets = \"false\"\n"
                     // The core's own folder holds its info file, which says
                     // that its states are deterministic: rewind and
                     // run-ahead then run on it.
                     "libretro_directory = \"%s\"\nlibretro_info_path = \"%s\"\n"
                     "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n"
                     "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                     "run_ahead_secondary_instance = \"false\"\n",
                     (dir / "system").c_str(), dir.path().c_str(), dir.path().c_str(),
                     dir.path().c_str(), core_dir.c_str(), core_dir.c_str());
        std::fclose(f);
    }
    // Used for RetroArch's frame limit and for the reference alike; 200 frames are four seconds of
    // machine time.
    constexpr int FRAMES = 200;
    const fs::path shot = dir / "shot.png";
    // RetroArch needs a D-Bus session (its GameMode support aborts without
    // one) and a display; Mesa gives it OpenGL under Xvfb.
    const std::string command =
        "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() + "' XDG_RUNTIME_DIR='" +
        dir.path().string() +
        "' timeout 120 dbus-run-session -- xvfb-run -a -s '-screen 0 1280x800x24' retroarch "
        "--verbose --config '" +
        config.string() + "' -L '" QUIBEL_LIBRETRO_PATH "' --max-frames=" + std::to_string(FRAMES) +
        " --max-frames-ss --max-frames-ss-path='" + shot.string() + "' > '" +
        (dir / "retroarch.log").string() + "' 2>&1";
    // timeout ends a hanging RetroArch after 120 seconds with a nonzero status, so a hang fails
    // here too.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> log_bytes = test::read_file(dir / "retroarch.log");
    const std::string log(log_bytes.begin(), log_bytes.end());
    // Shows that rewind really started with this core. If it had not, the screenshot could still
    // match and the states would go untested.
    EXPECT_NE(log.find("Initializing rewind buffer"), std::string::npos) << log;
    EXPECT_EQ(log.find("unavailable"), std::string::npos) << log;
    test::PngPicture png;
    ASSERT_TRUE(test::png_read(test::read_file(shot), png));
    const std::vector<uint8_t> rgb = test::png_rgb(png);

    Reference ref(firmware, dir / "ref");
    ref.frames(FRAMES);
    ASSERT_NE(ref.emu.screen_text().find("Ok"), std::string::npos);
    // The view points into the reference's own frame, while picture below is a packed copy that is
    // indexed by v.width and not by the stride.
    const FrameView v = ref.emu.frame();
    const std::vector<uint32_t> picture = ref.picture();
    // Each pixel of the screenshot against the frame's pixel under it; the
    // cursor may blink between the two, nothing else may differ.
    size_t differ = 0;
    for (uint32_t y = 0; y < png.height; ++y)
        for (uint32_t x = 0; x < png.width; ++x) {
            // Finds the frame pixel under a screenshot pixel by multiplying first and dividing
            // after: with a frame 270 rows high and a screenshot of 540, row 101 falls on frame
            // row 50.
            const uint32_t p =
                picture[size_t(y * uint32_t(v.height) / png.height) * size_t(v.width) +
                        size_t(x * uint32_t(v.width) / png.width)];
            const uint8_t* q = &rgb[(size_t(y) * png.width + x) * 3];
            // Adds up the distances in red, green and blue. Up to 48 in total, such as 16 in each,
            // passes as a rounding difference in the scaling.
            const int d = std::abs(int(q[0]) - int(p >> 16 & 0xFF)) +
                          std::abs(int(q[1]) - int(p >> 8 & 0xFF)) +
                          std::abs(int(q[2]) - int(p & 0xFF));
            differ += d > 48;
        }
    // One character cell (8 dots of 3 pixels, 10 lines) at RetroArch's scale.
    const size_t cell =
        size_t(24 * png.width / uint32_t(v.width)) * (10 * png.height / uint32_t(v.height));
    // The allowance grows with the screenshot: at the frame's own size it is 24 * 10 = 240 pixels,
    // and at twice the size 48 * 20 = 960.
    EXPECT_LE(differ, cell) << differ << " of " << png.width << " x " << png.height
                            << " pixels differ";
    // A dot is three frame pixels wide, so a narrower screenshot would skip dots. This also fails
    // an empty picture, for which the loop above would find no difference.
    EXPECT_GE(png.width, uint32_t(v.width) / 3);
}

} // namespace
} // namespace quibel
