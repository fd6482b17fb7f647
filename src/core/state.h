// The whole machine as bytes in memory, exactly: what save states, rewind,
// run-ahead and netplay need. Saving, running N samples, loading and
// running the same N samples again gives the same frames and sound, byte
// for byte; two machines in the same state give the same bytes.
//
// The image holds the options, the memory (the ROM in force and its
// patches, the RAM, the map), the Z80, the scheduler's counters, the
// EF9345, the frame being drawn and the palette, the port latches and the
// sound level, the tape deck (its bytes, position, motion and flags), the
// SD controller's command in progress, the key changes still waiting and
// the keyboard simulation. Not in it: the firmware, the key map, the SD
// card's contents, the debugger, whatever the host keeps (paths, settings). Integers are
// little-endian, each field at its width, so the bytes do not depend on the compiler's padding. A
// layout word made from the fields' sizes refuses an image of another build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quibel {

struct System;

enum class StateError : uint8_t {
    none,
    too_short,    // the image ends inside a field
    not_a_state,  // no state image's mark at the start
    other_layout, // made by a build whose image holds other fields
    bad_value,    // a field out of its range
    too_long,     // bytes after the last field
};

struct StateLoadResult {
    StateError error = StateError::none;
    size_t offset = 0; // where the image went wrong
    bool ok() const { return error == StateError::none; }
    explicit operator bool() const { return ok(); }
};

// Bytes state_save writes for the machine as it is now.
size_t state_size(const System& sys);
// Writes the image at the start of `out`; returns its size, or 0 (nothing
// useful written) when `out` is shorter than state_size.
size_t state_save(const System& sys, std::span<uint8_t> out);
// Replaces the machine by the image, which must be the whole of `image`.
// A refused image changes nothing. The host is told machine_configured and
// media_changed(Media::tape).
StateLoadResult state_load(System& sys, std::span<const uint8_t> image);

} // namespace quibel
