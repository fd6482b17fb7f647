/*
 * Tells whether the user's keyboard is AZERTY, and compiles xkb layouts for that test and for
 * other callers. The test without arguments goes from the most direct source to the least: the X
 * server's live map, the layout the system names, then the language and country of the input
 * locale. A source with nothing to say passes to the next one, but a named layout that does not
 * compile answers false and the locale is not asked.
 */
#include "host/keyboard_layout.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <xkbcommon/xkbcommon.h>

#ifdef QUIBEL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

namespace quibel {

namespace {

// X11 key codes (evdev + 8) of the keys a US keyboard marks Q and W.
constexpr unsigned X11_KEY_Q = 16 + 8;
constexpr unsigned X11_KEY_W = 17 + 8;

#ifdef QUIBEL_HAVE_X11
// What the X server's map types now, or false when the program is not on X11.
bool x11_layout_is_azerty(bool& azerty) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr)
        return false;
    // The state gives the group in use, which changes when the user switches between several
    // layouts.
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != 0)
        return false;
    // The map as the server has it now (Xlib's own copy is not kept up to
    // date: the toolkit reads the events).
    XkbDescPtr map = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (map == nullptr)
        return false;
    auto symbol = [&](unsigned keycode) -> KeySym {
        // The Xkb macros below index the map's arrays without checking, so the range test must
        // come first.
        if (keycode < map->min_key_code || keycode > map->max_key_code)
            return NoSymbol;
        const int groups = XkbKeyNumGroups(map, keycode);
        if (groups == 0)
            return NoSymbol;
        // A key may have fewer groups than the layout: with group 1 active, a key that has one
        // group is read in group 0. Level 0 is the unshifted symbol.
        return XkbKeySymEntry(map, keycode, 0, state.group < groups ? state.group : 0);
    };
    const KeySym q = symbol(X11_KEY_Q);
    const KeySym w = symbol(X11_KEY_W);
    // The two symbols are plain values by now, so the map can go before the tests, and both
    // returns below leave nothing to free.
    XkbFreeKeyboard(map, 0, True);
    if (q == NoSymbol || w == NoSymbol)
        return false;
    // Latin letters' key symbols are their code points.
    azerty = keyboard_layout_is_azerty(char32_t(q), char32_t(w));
    return true;
}
#endif

// The language alone is not enough: French is also typed on other layouts, as in Canada and
// Switzerland.
bool locale_is_azerty(const QLocale& locale) {
    if (locale.language() != QLocale::French)
        return false;
    switch (locale.territory()) {
    case QLocale::France:
    case QLocale::Belgium:
    case QLocale::Luxembourg:
    case QLocale::Monaco:
        return true;
    default:
        return false;
    }
}

} // namespace

bool keyboard_layout_is_azerty(char32_t at_q, char32_t at_w) {
    return at_q == U'a' && at_w == U'z';
}

XkbState keyboard_layout_compile(const char* layout, const char* variant) {
    // The deleter is a function pointer, so even an empty XkbState has to be built with it.
    XkbState none(nullptr, &xkb_state_unref);
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (ctx == nullptr)
        return none;
    // The fields left null (rules, model, options) are filled by xkbcommon with its defaults.
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = (variant != nullptr && *variant != '\0') ? variant : nullptr;
    xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(ctx); // the keymap holds it
    if (keymap == nullptr)
        return none;
    XkbState state(xkb_state_new(keymap), &xkb_state_unref);
    xkb_keymap_unref(keymap); // the state holds it
    return state;
}

bool keyboard_layout_is_azerty(const char* layout, const char* variant) {
    const XkbState state = keyboard_layout_compile(layout, variant);
    // The state is fresh, so these are unshifted characters: "fr" gives a and z, hence true; "us"
    // gives q and w, hence false. A null state stops before the lookups.
    return state && keyboard_layout_is_azerty(xkb_state_key_get_utf32(state.get(), X11_KEY_Q),
                                              xkb_state_key_get_utf32(state.get(), X11_KEY_W));
}

bool keyboard_layout_is_azerty() {
#ifdef QUIBEL_HAVE_X11
    // The return value says whether X11 could answer, the variable what it answered; a "not
    // AZERTY" from X11 is final too.
    if (bool azerty = false; x11_layout_is_azerty(azerty))
        return azerty;
#endif
    QByteArray layout, variant;
    keyboard_layout_system(layout, variant);
    if (!layout.isEmpty())
        return keyboard_layout_is_azerty(layout.constData(), variant.constData());
    const QInputMethod* input = qGuiApp ? QGuiApplication::inputMethod() : nullptr;
    return locale_is_azerty(input ? input->locale() : QLocale::system());
}

void keyboard_layout_system(QByteArray& layout, QByteArray& variant) {
    layout = qgetenv("XKB_DEFAULT_LAYOUT");
    variant = qgetenv("XKB_DEFAULT_VARIANT");
    if (!layout.isEmpty())
        return;
    QFile f(QStringLiteral("/etc/default/keyboard"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(f.readAll());
    // Only blanks may stand before the name, so a line commented out with # does not match. The
    // quotes are optional.
    static const QRegularExpression line(
        QStringLiteral("^\\s*(XKBLAYOUT|XKBVARIANT)=\"?([^\"\\n]*)\"?"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Only the first item of a list counts: "fr,us" gives "fr", and a variant list ",bepo"
        // gives an empty variant, since its first layout has none. A later line for the same name
        // replaces the earlier one.
        const QByteArray value = m.captured(2).section(',', 0, 0).trimmed().toUtf8();
        (m.captured(1) == QStringLiteral("XKBLAYOUT") ? layout : variant) = value;
    }
}

} // namespace quibel
