#include "frontend/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/debugger_values.h"
#include "core/machine.h"
#include "core/tape_deck.h"
#include "frontend/frontend_system.h"
#include "frontend/paths.h"
#include "frontend/user_file.h"

namespace quibel {

namespace {

constexpr int STRING_COUNT = 3;

// Header offsets.
constexpr int OFS_VERSION = 0, OFS_LANGUAGE = 1, OFS_ROM = 2, OFS_RAM = 3, OFS_CLOCK = 4,
              OFS_FLAGS = 6, OFS_ZOOM_W = 7, OFS_ZOOM_H = 9, OFS_VOLUME = 11, OFS_WINDOW_X = 12,
              OFS_WINDOW_Y = 14, OFS_BREAKPOINT = 16, OFS_DUMP = 18, OFS_LOAD = 20, OFS_FILL = 22,
              OFS_WINDOW = 23;

constexpr uint8_t FLAG_WRITE_PROTECTED = 0x01, FLAG_SOUND_AUDIBLE = 0x02, FLAG_ACTUAL_SPEED = 0x04,
                  FLAG_VY5040 = 0x08;
// Options added since: bits 4 to 7, which files of earlier versions hold as
// 0, so that 0 means each option's default (and a file of defaults stays
// byte for byte what it was).
constexpr uint8_t FLAG_QUICK_SCREENSHOT_BMP = 0x10, FLAG_NO_TAPE_AUTOSTART = 0x20,
                  FLAG_NATURAL_KEYBOARD = 0x40, FLAG_NO_TAPE_SPEED_UP = 0x80;
// The desktop window's byte (23, reserved before, so 0 in older files):
// bit 0 the position in bytes 12-15 is known, bits 1-2 the picture scaling
// (3 reads as the default), bit 3 scanlines, bit 4 pause in background,
// bits 5-6 the sound latency (0 normal, 1 low, 2 safe; 3 reads as the
// default); bit 7 written 0.
constexpr uint8_t WINDOW_POSITION_KNOWN = 0x01, WINDOW_SCALING_SHIFT = 1,
                  WINDOW_SCALING_MASK = 0x06, WINDOW_SCANLINES = 0x08,
                  WINDOW_PAUSE_IN_BACKGROUND = 0x10, WINDOW_LATENCY_SHIFT = 5,
                  WINDOW_LATENCY_MASK = 0x60;
constexpr int PICTURE_SCALING_COUNT = 3;
constexpr int SOUND_LATENCY_COUNT = 3;
constexpr int LANGUAGE_COUNT = 2;
constexpr int BASIC_ROM_COUNT = 3;
constexpr int RAM_EXPANSION_COUNT = 3;

// The desktop program's questions that the user may turn off, in the last
// header byte, which files of earlier versions hold as 0: a set bit means
// "do not ask".
constexpr int OFS_QUESTIONS = 31;
constexpr uint8_t QUESTION_NO_RESET_ASK = 0x01;

int be16(std::span<const uint8_t> b, int at) {
    return b[at] << 8 | b[at + 1];
}
int be16_signed(std::span<const uint8_t> b, int at) {
    return int(int16_t(uint16_t(be16(b, at))));
}
void put_be16(std::vector<uint8_t>& b, int at, int32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void take_if(int32_t& field, int value, int low, int high) {
    if (value >= low && value <= high)
        field = value;
}

// An enumeration's field takes a value of the file that is one of its
// `count` values (0 to count - 1); another leaves it as it was.
template <class E> void take_choice(E& field, int value, int count) {
    if (value >= 0 && value < count)
        field = E(value);
}

// The value an enumeration's field is written as: one of its `count`
// values, or 0 (the default) for a field that holds none of them.
template <class E> int choice_value(E field, int count) {
    const int value = int(field);
    return value >= 0 && value < count ? value : 0;
}

// The tape options of the flags byte, set in the deck and read from it.
void tape_flags_set(System& sys, uint8_t flags) {
    TapeState t = tape_state(sys);
    t.write_protected = flags & FLAG_WRITE_PROTECTED;
    t.sound_audible = flags & FLAG_SOUND_AUDIBLE;
    t.actual_speed = flags & FLAG_ACTUAL_SPEED;
    tape_state_set(sys, t);
}

uint8_t tape_flags_get(const System& sys) {
    const TapeState t = tape_state(sys);
    return uint8_t((t.write_protected ? FLAG_WRITE_PROTECTED : 0) |
                   (t.sound_audible ? FLAG_SOUND_AUDIBLE : 0) |
                   (t.actual_speed ? FLAG_ACTUAL_SPEED : 0));
}

void clear_field(std::span<char> f) {
    std::fill(f.begin(), f.end(), '\0');
}

std::string_view field_text(std::span<const char> f) {
    auto end = std::find(f.begin(), f.end(), '\0');
    return {f.data(), size_t(end - f.begin())};
}

// A path as this program writes it: UTF-8 text without control characters.
// Anything else comes from a damaged file and names nothing worth keeping.
bool plausible_path(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        if (b < 0x20 || b == 0x7F)
            return false;
        size_t n = b < 0x80             ? 1
                   : (b & 0xE0) == 0xC0 ? 2
                   : (b & 0xF0) == 0xE0 ? 3
                   : (b & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (n == 0 || i + n > text.size() || (n == 2 && b < 0xC2))
            return false;
        uint32_t cp = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = uint8_t(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// Where a file stops being one this program wrote: the offset of its first
// damaged string (none: SIZE_MAX).
struct Damage {
    size_t at = SIZE_MAX;
    void mark(size_t offset) { at = std::min(at, offset); }
};

// Reads the three NUL-terminated strings that follow the header. A string
// that reaches the 260-byte limit without its NUL cannot be a name of ours,
// nor can a string that is not a plausible path: its field stays empty, the
// damage is noted and the reader resumes after its NUL. At the end of the
// file the string being read keeps what was read; the following ones stay
// empty. Returns the offset after the last string, or 0 when the file ended
// inside one.
size_t parse_strings(std::span<const uint8_t> bytes, std::span<char> fields[3], Damage& damage) {
    size_t pos = SETTINGS_HEADER_SIZE;
    for (int s = 0; s < STRING_COUNT; ++s) {
        std::span<char> out = fields[s];
        const size_t start = pos;
        std::string text;
        bool terminated = false;
        while (pos < bytes.size()) {
            char c = char(bytes[pos++]);
            if (c == '\0') {
                terminated = true;
                break;
            }
            text.push_back(c);
        }
        clear_field(out);
        if (text.size() < PATH_SIZE && plausible_path(text)) {
            if (!out.empty())
                std::copy(text.begin(), text.begin() + std::min(text.size(), out.size() - 1),
                          out.begin());
        } else {
            damage.mark(start);
        }
        if (!terminated)
            return 0;
    }
    return pos;
}

// The recent files after the three paths, each NUL-terminated, most recent
// first; an empty string or the end of the file ends the list, and a name
// too long or cut by the end of the file is dropped (a name too long or not
// a plausible path is damage).
void parse_recent(Settings& s, std::span<const uint8_t> bytes, size_t pos, Damage& damage) {
    s.recent_files.clear();
    while (pos > 0 && pos < bytes.size() && s.recent_files.size() < RECENT_FILES_MAX) {
        const size_t start = pos;
        std::string text;
        bool terminated = false;
        while (pos < bytes.size()) {
            const char c = char(bytes[pos++]);
            if (c == '\0') {
                terminated = true;
                break;
            }
            text.push_back(c);
        }
        if (!terminated || text.empty())
            break;
        if (text.size() < PATH_SIZE && plausible_path(text))
            s.recent_files.push_back(std::move(text));
        else
            damage.mark(start);
    }
}

} // namespace

void settings_defaults(FrontendSystem& sys) {
    Settings& s = sys.settings;
    // The folders and the user ROM are set before the defaults; kept.
    std::string folder = std::move(s.quick_folder), config = std::move(s.config_folder),
                pictures = std::move(s.pictures_folder), rom = std::move(s.custom_rom_file);
    // The display mode is the window's, which the file does not keep.
    const bool full_screen = s.full_screen;
    s = Settings{};
    s.full_screen = full_screen;
    s.custom_rom_file = std::move(rom);
    s.quick_folder = std::move(folder);
    s.config_folder = std::move(config);
    s.pictures_folder = std::move(pictures);
    machine_options_set(sys.core, MachineOptions{});
    debugger_values_set(sys.core, DebuggerValues{});
    tape_flags_set(sys.core, FLAG_WRITE_PROTECTED | FLAG_SOUND_AUDIBLE);
    sys.media.tape_path.clear();
    sys.media.sd_path.clear();
    sys.media.tape_missing_path.clear();
    sys.media.sd_missing_path.clear();
}

bool settings_parse(FrontendSystem& sys, std::span<const uint8_t> b, FileOutcome* damage) {
    if (b.size() < size_t(SETTINGS_HEADER_SIZE) || b[OFS_VERSION] != SETTINGS_VERSION) {
        if (damage != nullptr && !b.empty())
            *damage = file_outcome(FileError::bad_content,
                                   b.size() < size_t(SETTINGS_HEADER_SIZE) ? int64_t(b.size()) : 0);
        return false;
    }
    Settings& s = sys.settings;
    take_choice(s.language, b[OFS_LANGUAGE], LANGUAGE_COUNT);
    MachineOptions o = machine_options(sys.core);
    take_choice(o.basic_rom, b[OFS_ROM], BASIC_ROM_COUNT);
    take_choice(o.ram_expansion, b[OFS_RAM], RAM_EXPANSION_COUNT);
    take_if(o.clock_khz, be16(b, OFS_CLOCK), 400, 40000);
    const uint8_t flags = b[OFS_FLAGS];
    tape_flags_set(sys.core, flags);
    o.vy5040_enabled = (flags & FLAG_VY5040) ? 1 : 0;
    machine_options_set(sys.core, o);
    DesktopOptions& d = s.desktop;
    d.quick_screenshot_png = !(flags & FLAG_QUICK_SCREENSHOT_BMP);
    d.tape_autostart = !(flags & FLAG_NO_TAPE_AUTOSTART);
    d.natural_keyboard = flags & FLAG_NATURAL_KEYBOARD;
    d.tape_speed_up = !(flags & FLAG_NO_TAPE_SPEED_UP);
    d.ask_before_reset = !(b[OFS_QUESTIONS] & QUESTION_NO_RESET_ASK);
    take_if(s.zoom_width_pct, be16(b, OFS_ZOOM_W), 1, 999);
    take_if(s.zoom_height_pct, be16(b, OFS_ZOOM_H), 1, 999);
    take_if(s.sound_volume, b[OFS_VOLUME], 0, 8);
    const uint8_t window = b[OFS_WINDOW];
    s.window.known = window & WINDOW_POSITION_KNOWN;
    s.window.x = s.window.known ? be16_signed(b, OFS_WINDOW_X) : 0;
    s.window.y = s.window.known ? be16_signed(b, OFS_WINDOW_Y) : 0;
    take_choice(d.picture_scaling, (window & WINDOW_SCALING_MASK) >> WINDOW_SCALING_SHIFT,
                PICTURE_SCALING_COUNT);
    d.scanlines = window & WINDOW_SCANLINES;
    d.pause_in_background = window & WINDOW_PAUSE_IN_BACKGROUND;
    take_choice(d.sound_latency, (window & WINDOW_LATENCY_MASK) >> WINDOW_LATENCY_SHIFT,
                SOUND_LATENCY_COUNT);
    debugger_values_set(sys.core, {uint16_t(be16(b, OFS_BREAKPOINT)), uint16_t(be16(b, OFS_DUMP)),
                                   uint16_t(be16(b, OFS_LOAD)), b[OFS_FILL]});
    // The tape and card names are held as strings; the file keeps them in
    // 260-byte fields.
    std::array<char, PATH_SIZE> tape{}, card{}, text{};
    std::span<char> fields[3] = {tape, card, text};
    Damage damaged;
    parse_recent(s, b, parse_strings(b, fields, damaged), damaged);
    if (damage != nullptr && damaged.at != SIZE_MAX)
        *damage = file_outcome(FileError::bad_content, int64_t(damaged.at));
    sys.media.tape_path = std::string(field_text(tape));
    sys.media.sd_path = std::string(field_text(card));
    s.text_file_path = std::string(field_text(text));
    return true;
}

std::vector<uint8_t> settings_serialize(const FrontendSystem& sys) {
    const Settings& s = sys.settings;
    std::vector<uint8_t> b(SETTINGS_HEADER_SIZE, 0);
    b[OFS_VERSION] = SETTINGS_VERSION;
    const DesktopOptions& d = s.desktop;
    b[OFS_LANGUAGE] = uint8_t(s.language);
    const MachineOptions& o = machine_options(sys.core);
    b[OFS_ROM] = uint8_t(o.basic_rom);
    b[OFS_RAM] = uint8_t(o.ram_expansion);
    put_be16(b, OFS_CLOCK, o.clock_khz);
    b[OFS_FLAGS] = uint8_t(tape_flags_get(sys.core) | (o.vy5040_enabled ? FLAG_VY5040 : 0) |
                           (d.quick_screenshot_png ? 0 : FLAG_QUICK_SCREENSHOT_BMP) |
                           (d.tape_autostart ? 0 : FLAG_NO_TAPE_AUTOSTART) |
                           (d.natural_keyboard ? FLAG_NATURAL_KEYBOARD : 0) |
                           (d.tape_speed_up ? 0 : FLAG_NO_TAPE_SPEED_UP));
    put_be16(b, OFS_ZOOM_W, s.zoom_width_pct);
    put_be16(b, OFS_ZOOM_H, s.zoom_height_pct);
    b[OFS_VOLUME] = uint8_t(s.sound_volume);
    // A position that does not fit 16 signed bits is not kept.
    const WindowPosition& w = s.window;
    const bool position =
        w.known && w.x >= INT16_MIN && w.x <= INT16_MAX && w.y >= INT16_MIN && w.y <= INT16_MAX;
    if (position) {
        put_be16(b, OFS_WINDOW_X, w.x);
        put_be16(b, OFS_WINDOW_Y, w.y);
    }
    const int scaling = choice_value(d.picture_scaling, PICTURE_SCALING_COUNT);
    const int latency = choice_value(d.sound_latency, SOUND_LATENCY_COUNT);
    b[OFS_WINDOW] = uint8_t((position ? WINDOW_POSITION_KNOWN : 0) |
                            scaling << WINDOW_SCALING_SHIFT | (d.scanlines ? WINDOW_SCANLINES : 0) |
                            (d.pause_in_background ? WINDOW_PAUSE_IN_BACKGROUND : 0) |
                            latency << WINDOW_LATENCY_SHIFT);
    const DebuggerValues& debug = debugger_values(sys.core);
    put_be16(b, OFS_BREAKPOINT, debug.breakpoint);
    put_be16(b, OFS_DUMP, debug.dump_address);
    put_be16(b, OFS_LOAD, debug.load_address);
    b[OFS_FILL] = uint8_t(debug.fill_byte);
    b[OFS_QUESTIONS] = d.ask_before_reset ? 0 : QUESTION_NO_RESET_ASK;
    // A tape or card name too long for its 260-byte field is not kept, nor
    // is the file of a tape that the user did not choose (a restored
    // snapshot named it): it is not mounted at the next start.
    auto fits = [](const std::string& path) {
        return path.size() < size_t(PATH_SIZE) ? std::string_view(path) : std::string_view();
    };
    const MediaFiles& m = sys.media;
    const bool loaded = tape_state(sys.core).loaded;
    const std::string& tape =
        loaded || m.tape_missing_path.empty() ? m.tape_path : m.tape_missing_path;
    for (std::string_view text :
         {loaded && !m.tape_refused ? std::string_view() : fits(tape),
          fits(m.sd_path.empty() ? m.sd_missing_path : m.sd_path), fits(s.text_file_path)}) {
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
    }
    size_t recent = 0;
    for (const std::string& name : s.recent_files) {
        if (recent == RECENT_FILES_MAX)
            break;
        if (name.empty() || name.size() >= PATH_SIZE || name.find('\0') != std::string::npos)
            continue;
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        ++recent;
    }
    return b;
}

namespace {

std::string folder_with_slash(std::string_view folder) {
    std::string text(folder);
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// A file that is there, and could be replaced by the save, but that the
// load could not use whole.
bool worth_keeping(const FileOutcome& why) {
    switch (why.error) {
    case FileError::none:
    case FileError::missing:
    case FileError::not_a_folder:
    case FileError::is_folder:
    case FileError::not_regular:
    case FileError::link_loop:
    case FileError::name_too_long:
        return false;
    default:
        return true;
    }
}

SettingsLoadResult load_file(FrontendSystem& sys) {
    settings_defaults(sys);
    SettingsLoadResult result;
    std::vector<uint8_t> bytes;
    const std::string path = settings_file_path(sys);
    result.file = user_file_read(path, UserFileKind::settings, bytes);
    if (result.file)
        result.file_valid = settings_parse(sys, bytes, &result.file);
    if (worth_keeping(result.file)) {
        sys.settings.file_to_keep = true;
        result.keep_as = user_file_aside_name(path, SETTINGS_KEPT_SUFFIX);
    }
    return result;
}

} // namespace

std::string settings_file_path(const FrontendSystem& sys) {
    return settings_folder(sys.settings) + SETTINGS_FILE_NAME;
}

SettingsLoadResult settings_load_from(FrontendSystem& sys, std::string_view folder) {
    Settings& s = sys.settings;
    s.quick_folder = folder_with_slash(folder);
    s.config_folder = s.quick_folder;
    s.pictures_folder = s.config_folder;
    return load_file(sys);
}

SettingsLoadResult settings_load_paths(FrontendSystem& sys, const AppPaths& paths) {
    Settings& s = sys.settings;
    s.quick_folder = paths_folder_text(paths.data);
    s.config_folder = paths_folder_text(paths.config);
    s.pictures_folder = paths_folder_text(paths.pictures);
    return load_file(sys);
}

SettingsLoadResult settings_load(FrontendSystem& sys) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return settings_load_from(sys, ec ? std::string_view(".") : std::string_view(cwd));
}

FileOutcome settings_save(FrontendSystem& sys) {
    if (sys.settings.file_to_keep) {
        std::string kept_as;
        FileOutcome kept =
            user_file_keep_aside(settings_file_path(sys), SETTINGS_KEPT_SUFFIX, kept_as);
        if (!kept && kept.error != FileError::missing)
            return kept;
        sys.settings.file_to_keep = false;
    }
    std::vector<uint8_t> bytes = settings_serialize(sys);
    return user_file_write(settings_file_path(sys), bytes);
}

void recent_files_add(Settings& settings, std::string_view path) {
    if (path.empty() || path.size() >= PATH_SIZE || path.find('\0') != std::string_view::npos)
        return;
    auto& list = settings.recent_files;
    std::erase(list, std::string(path));
    list.insert(list.begin(), std::string(path));
    if (list.size() > RECENT_FILES_MAX)
        list.resize(RECENT_FILES_MAX);
}

} // namespace quibel
