// The one interface through which the emulation reaches its host.
//
// The desktop program, the headless tool, the tests and the fuzzers each
// provide their own Host. The defaults do nothing (and answer "cancel"), so
// a test only overrides what it observes.
#pragma once

#include <string_view>

namespace quibel {

// Kinds of file the host can be asked to choose (numbers are stored nowhere
// but kept as the menu code uses them).
// UI text indices the core posts that the original table lacks: they follow
// its 150 entries.
constexpr int UI_TEXT_FIRMWARE_MISSING = 150; // a firmware image is missing or of the wrong size
constexpr int UI_TEXT_PATH_TOO_LONG = 151;    // a path does not fit a 260-byte field

enum class FileKind : int { k7 = 2, sd = 3, bmp = 4, mrx = 5, txt = 6, bin = 7 };

class Host {
  public:
    virtual ~Host() = default;

    // The frame buffer holds a new picture.
    virtual void display_refresh() {}
    // The status bar texts may have changed.
    virtual void status_refresh() {}
    // The enabled/greyed/checked states of the menu may have changed.
    virtual void menu_update_states() {}
    // A warning from the emulation, by its UiText index; `detail` (a file
    // name, a list of folders) is shown after the text when not empty.
    // The host shows it later, from its event loop; the emulation goes on.
    virtual void post_warning(int text_index, std::string_view detail = {}) {
        (void)text_index;
        (void)detail;
    }
    // The processor pause flag.
    virtual bool paused() const { return paused_; }
    virtual void pause_set(bool on) { paused_ = on; }
    // Asks the user for a file of the kind. `path` (260 bytes, NUL included)
    // holds the proposed name on entry and the chosen one on return.
    // Returns 0 when a name was chosen, -1 when cancelled.
    virtual int choose_file(FileKind kind, char* path) {
        (void)kind;
        (void)path;
        return -1;
    }
    // A yes/no question by UiText index (with an optional detail text);
    // true when the user answered yes / OK.
    virtual bool confirm(int text_index, std::string_view detail = {}) {
        (void)text_index;
        (void)detail;
        return false;
    }

  protected:
    bool paused_ = false;
};

} // namespace quibel
