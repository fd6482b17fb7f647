// Host joystick polling.
#include "host/joysticks.h"

#include "frontend/emulator.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdlib>

namespace quibel {

// Compares with the last reported position, not the last poll, so a slow drift still adds up to a
// report. From x = 32767, 34766 (1999 away) is held back and 34767 is reported. Both axes are
// stored even if one moved.
bool joystick_track_move(JoystickTrack& track, std::uint16_t x, std::uint16_t y) {
    if (std::abs(x - track.x) < JOYSTICK_MOVE_THRESHOLD &&
        std::abs(y - track.y) < JOYSTICK_MOVE_THRESHOLD)
        return false;
    track.x = x;
    track.y = y;
    return true;
}

bool joystick_track_button(JoystickTrack& track, bool any_down) {
    if (any_down == track.button)
        return false;
    track.button = any_down;
    return true;
}

std::unique_ptr<HostJoysticks> HostJoysticks::start() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return nullptr;
    // Polled by hand: no event queue is run for SDL.
    SDL_JoystickEventState(SDL_IGNORE);
    // Created only once SDL has started, so the destructor's SDL_QuitSubSystem matches a
    // successful init. A joystick that fails to open leaves a null handle, which poll skips.
    std::unique_ptr<HostJoysticks> sticks(new HostJoysticks());
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < 2 && i < count; ++i)
        sticks->handle_[static_cast<size_t>(i)] = SDL_JoystickOpen(i);
    return sticks;
}

HostJoysticks::~HostJoysticks() {
    // Joysticks are closed before the subsystem that owns them shuts down.
    for (void* handle : handle_)
        if (handle != nullptr)
            SDL_JoystickClose(static_cast<SDL_Joystick*>(handle));
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void HostJoysticks::poll(Emulator& emu) {
    if (handle_[0] == nullptr && handle_[1] == nullptr)
        return;
    // Refreshes the state that the axis and button calls below read; without it they would keep
    // returning old values.
    SDL_JoystickUpdate();
    for (int n = 0; n < 2; ++n) {
        auto* stick = static_cast<SDL_Joystick*>(handle_[static_cast<size_t>(n)]);
        if (stick == nullptr)
            continue;
        JoystickTrack& track = track_[static_cast<size_t>(n)];
        const std::uint16_t x = joystick_axis_value(SDL_JoystickGetAxis(stick, 0));
        const std::uint16_t y = joystick_axis_value(SDL_JoystickGetAxis(stick, 1));
        if (joystick_track_move(track, x, y))
            emu.joystick_move(n, x, y);
        // All buttons count as one: pressing a second while the first is held sends nothing, and
        // release is sent when the last goes up.
        bool any_down = false;
        const int buttons = SDL_JoystickNumButtons(stick);
        for (int b = 0; b < buttons; ++b)
            any_down = any_down || SDL_JoystickGetButton(stick, b) != 0;
        if (joystick_track_button(track, any_down))
            emu.joystick_button(n, any_down);
    }
}

} // namespace quibel
