// The two host joysticks (SDL2), polled on the main window's timer and fed
// to the emulated joystick ports as position and button events.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace quibel {

class Emulator;

inline constexpr int JOYSTICK_MOVE_THRESHOLD = 2000; // axis units between move events

// What has been reported of one host joystick; a move is reported once an
// axis has changed by the threshold since the last report.
struct JoystickTrack {
    std::uint16_t x = 32767;
    std::uint16_t y = 32767;
    bool button = false;
};

// Axis value of SDL (-32768..32767) on the 0..65535 range.
inline std::uint16_t joystick_axis_value(std::int16_t sdl_axis) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(sdl_axis) + 32768);
}

// True (and the track updated) when the position is to be reported.
bool joystick_track_move(JoystickTrack& track, std::uint16_t x, std::uint16_t y);
// True (and the track updated) when the any-button state changed.
bool joystick_track_button(JoystickTrack& track, bool any_down);

class HostJoysticks {
  public:
    // Opens the first two joysticks; null when the joystick service is
    // missing (the keypad keys of the key map remain the substitute).
    static std::unique_ptr<HostJoysticks> start();
    ~HostJoysticks();
    // Reads both joysticks and sends what changed to the emulation.
    void poll(Emulator& emu);

  private:
    HostJoysticks() = default;
    std::array<void*, 2> handle_{};
    std::array<JoystickTrack, 2> track_{};
};

} // namespace quibel
