// Starting a tape by itself: the command that loads and runs the first
// recording of a K7 image, as a user would type it at BASIC's prompt.
#pragma once

#include "frontend/library.h"

#include <cstdint>
#include <span>
#include <string>

namespace quibel {

// Type byte of a recording header (the byte after its ten 0xD3).
inline constexpr uint8_t TAPE_TYPE_BASIC = 0x20;  // CSAVE: a BASIC program
inline constexpr uint8_t TAPE_TYPE_BINARY = 0x4D; // CSAVEM: memory ('M')

enum class TapeStartKind : uint8_t { none, basic, binary };

struct TapeStart {
    TapeStartKind kind = TapeStartKind::none;
    std::string command; // to type, "\r" ending each line; empty for none
};

// The first recording header of the image (ten 0xD3, a zero at +17, 0xD6 at
// +32 and +41, as the tape window finds them): CLOAD then RUN for a BASIC
// program, CLOADM for memory (the loader's own command: such a recording
// does not tell where to start it). None when the image holds no header, or
// only recordings of another type.
TapeStart tape_autostart(std::span<const uint8_t> image);

} // namespace quibel
