// The VY5040 SD card controller: the card end of the SPI link that the
// VxDOS firmware bit-bangs on port 0xF0.
//
// The virtual card is a made-up 3072-byte volume (boot sector, root
// directory, selection file) followed by the user's .sd file, which VxDOS
// therefore sees as its file "DISKA.SD". The file is read a page at a time
// as the machine reads it (peripherals/sd_card.h); the frontend
// (frontend/sd_file.h) writes it back when unloaded, reloaded or at exit,
// if modified.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "peripherals/sd_card.h"

namespace quibel {

struct System;

// Port 0xF0 bits written by the firmware.
inline constexpr uint8_t SD_BIT_MOSI = 0x80;
inline constexpr uint8_t SD_BIT_CLOCK = 0x02;

struct SdController {
    bool inserted = false; // a card is present (its file was opened)
    SdCard card;           // SD_PREFIX bytes of volume, then the file
    int32_t capacity = 0;  // SD_PREFIX + the file's size; 0 when no card exists
    bool modified = false; // a byte at or after SD_PREFIX was written

    // Link state.
    uint8_t mosi = 1;  // last data bit written
    uint8_t clock = 0; // last clock level written
    // Shift state.
    uint8_t shift = 0xFF;  // last eight bits received, newest in bit 0
    int32_t bit_count = 0; // bits of the current byte received
    bool idle = true;      // between commands, waiting for a start bit
    // Command state.
    std::array<uint8_t, 6> command{}; // command byte, four argument bytes, check byte
    int32_t command_length = 0;
    uint8_t response = 0xFF; // byte being sent, most significant bit first
    int32_t response_left = 0;
    int32_t data_left = 0;
    int32_t address = 0; // byte offset into `card` of the next data byte
};

// Port layer: every output to / input from port 0xF0 (the input sees the
// last byte written, sys.machine.port_latch[0xF0]).
void sd_port_write(System& sys, uint8_t value);
uint8_t sd_port_read(System& sys);
// The same on the controller alone (tests, and the port functions above).
void sd_write_bits(SdController& sd, uint8_t value);
uint8_t sd_read_bits(const SdController& sd, uint8_t latched);

// Protocol steps.
void sd_clock_edge(SdController& sd);
void sd_decode(SdController& sd);
void sd_response_step(SdController& sd);
void sd_data_step(SdController& sd);
// Link, shift and command state as after a load (`modified` untouched).
void sd_reset_state(SdController& sd);
// The 3072-byte made-up volume.
void sd_build_prefix(uint8_t* out);

} // namespace quibel
