/*
 * Finds the name to show for a PC key by asking three sources in turn: what key events typed, what
 * the xkb layout types, and the emulator's own key name. The first two are tables in one shared
 * object, keyed by key map code, so evdev and X11 codes are translated before they are stored. The
 * layout table is filled at the first lookup that the learned table cannot answer.
 */
#include "host/key_legends.h"

#include <QHash>

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

#include "frontend/emulator.h"
#include "host/keyboard_layout.h"

namespace quibel {

namespace {

// xkb names keys by their X11 key codes: the evdev code + 8.
constexpr uint32_t XKB_KEYCODE_OFFSET = 8;

struct Legends {
    bool layout_tried = false;
    QHash<int32_t, QString> layout;  // from the xkb layout
    QHash<int32_t, QString> learned; // from key events
};

Legends& legends() {
    static Legends l;
    return l;
}

// A character worth showing as a key's name: one printable character,
// letters in capitals as on the key caps.
QString legend_of(const QString& text) {
    // The size counts UTF-16 units, so a character that needs a surrogate pair is refused along
    // with longer texts and control characters.
    if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace())
        return {};
    const QString upper = text.toUpper();
    return upper.size() == 1 ? upper : text; // ß stays ß
}

} // namespace

bool key_legends_load_layout(const char* layout, const char* variant) {
    Legends& l = legends();
    // Set before compiling, so that a layout that fails is not tried again at each lookup, and one
    // loaded by a direct call is not replaced by the system's.
    l.layout_tried = true;
    l.layout.clear();
    const XkbState compiled = keyboard_layout_compile(layout, variant);
    if (!compiled)
        return false;
    xkb_state* state = compiled.get();
    for (uint32_t evdev = 1; evdev < 256; ++evdev) {
        const int32_t code = Emulator::key_map_code_from_evdev(evdev);
        if (code == PC_KEY_NONE)
            continue;
        // No modifier is down in a fresh state, so this is the unshifted character: evdev 16 is
        // asked as key 24 and gives "a" on a French layout, shown as "A".
        char utf8[16] = {};
        xkb_state_key_get_utf8(state, evdev + XKB_KEYCODE_OFFSET, utf8, sizeof utf8);
        const QString legend = legend_of(QString::fromUtf8(utf8));
        if (!legend.isEmpty())
            l.layout.insert(code, legend);
    }
    return true;
}

QString key_legend(int32_t code) {
    Legends& l = legends();
    const int32_t c = int32_t(uint32_t(code) & PC_KEY_MASK);
    if (auto it = l.learned.find(c); it != l.learned.end())
        return *it;
    if (!l.layout_tried) {
        QByteArray layout, variant;
        keyboard_layout_system(layout, variant);
        if (!layout.isEmpty())
            key_legends_load_layout(layout.constData(), variant.constData());
        // Needed when the system names no layout: without it each lookup would read the settings
        // again.
        l.layout_tried = true;
    }
    if (auto it = l.layout.find(c); it != l.layout.end())
        return *it;
    const std::string_view name = Emulator::key_map_code_name(c);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

void key_legend_learn(uint32_t x11_keycode, const QString& text) {
    const int32_t code = Emulator::key_map_code_from_x11(x11_keycode);
    const QString legend = legend_of(text);
    if (code != PC_KEY_NONE && !legend.isEmpty())
        legends().learned.insert(code, legend);
}

void key_legends_clear() {
    legends() = Legends{};
}

} // namespace quibel
