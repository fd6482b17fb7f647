// The key map as a frontend reads and sets it: for each of the 75 VG5000
// keys (by their index in the key table), the PC key code that drives it
// (the scan code, plus 0x100 for an extended key; 0 for none). A public
// header of the core: the key map file is the frontend's.
#pragma once

#include <cstdint>
#include <span>

namespace quibel {

struct System;

// The map's 75 codes, in key index order.
std::span<const int32_t> key_map_codes(const System& sys);
// Sets the map from `codes` (the first 75; a key past its end gets no PC
// key). Keys held down stay as they are.
void key_map_codes_set(System& sys, std::span<const int32_t> codes);
// The default map: each key on the PC key at its place.
void key_map_reset(System& sys);
// The key map window's key-down rule: `key_field` (a key map code,
// masked to 9 bits here) becomes the PC key of `selected_key`. When another
// entry (or the selected one itself) already holds it, the host has asked
// the user first: with `take_from_holder` that entry is cleared first,
// without it nothing changes. Returns true when the assignment was made.
// The change is live at once.
bool key_map_assign(System& sys, int selected_key, uint32_t key_field, bool take_from_holder);

} // namespace quibel
