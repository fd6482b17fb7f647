// The emulator's typed values as the windows and the tools show them: the
// tape's list, the status bar's media fields, the tape counter, the key map
// window's question. Plain C++ with no toolkit, beside the UI texts: the
// headless tool and the web page print some of them too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/events.h"
#include "frontend/emulator.h"

namespace quibel {

// "%04d : %s\t%02x": the recording's offset / 500, its name, its type.
std::string tape_list_line(const TapeListEntry& entry);

// The status bar's field of a medium: "%04d/%04d (R) name" for the tape
// (position and length in TAPE_BLOCK blocks, (W) when it takes
// writes), "%04d/%04d name" for the card (address and capacity in
// SD_COUNTER_BLOCK blocks); empty when nothing is mounted.
std::string media_status_text(Media media, const MediaStatus& status);

// The tape window's counter: "%04d".
std::string tape_counter_text(int32_t counter);

// The key map window's question with the key that holds the PC key filled
// in: the first "%02x" becomes its matrix code (Emulator::key_matrix_code)
// in two lower-case hexadecimal digits, the first "%s" its name.
std::string key_in_use_question(std::string_view format, uint8_t code, std::string_view name);

} // namespace quibel
