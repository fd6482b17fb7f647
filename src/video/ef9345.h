// EF9345 video processor, CPU side: registers, the 16 KB video memory, the
// commands and their busy times, the status byte, and the display state
// derived from the indirect registers (which renderer, glyph banks, display
// base). The drawing of the screen from this state is video/screen.h.
#pragma once

#include "core/internal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quibel {

inline constexpr int VRAM_SIZE = 0x4000;
inline constexpr int VRAM_MASK = VRAM_SIZE - 1;
inline constexpr int CHARSET_SIZE = 0x2000;
// The chip's character generator (the 8 KB firmware image), read by the
// command that fetches a glyph line, by the reset that derives the accent
// banks from it and by the renderers.
using Charset = std::span<const uint8_t, CHARSET_SIZE>;
inline constexpr int EF9345_REG_BLOCK_SIZE = 13;
// Busy time of a display line 0-24, in CPU cycles.
inline constexpr int EF9345_LINE_BUSY = 416;

// Which character renderer draws the rows (modes 0, 4 and 3).
enum class Renderer : uint8_t { render_long = 0, render_short = 1, render_eighty = 2 };

struct Ef9345 {
    // Stored register block (snapshots keep these 13 bytes in this order).
    std::array<uint8_t, 8> r{}; // R0-R7: command, data 1-3, AP row/col, MP row/col
    uint8_t tgs = 0;
    uint8_t mat = 0;
    uint8_t pat = 0;
    uint8_t dor = 0;
    uint8_t ror = 0;

    // Video memory; every access is taken modulo 16 KB.
    std::array<uint8_t, VRAM_SIZE> vram{};

    uint8_t status = 0;    // status byte as composed by the last read
    int32_t busy = 0;      // cycles during which status bit 7 reads 1
    uint8_t alarm = 0;     // status bit 6
    uint8_t mp_end = 0;    // status bit 5: MP stood at column 39 at command start
    uint8_t ap_end = 0;    // status bit 4: AP stood at column 39 at command start,
                           // or the attribute file's column 39 was accessed
    uint8_t r1_msb = 0;    // status bit 3: R1 bit 7 after a variable-code access
    uint8_t sync_flag = 0; // status bit 2 (vertical sync): 0 during display line 25
    uint8_t sync_mask = 0; // set by VSM, cleared by VRM: while set, bit 2 reads 0

    // Derived by ef9345_update.
    Renderer renderer = Renderer::render_long;
    int32_t pixel_step = 3;                // frame-buffer pixels per dot
    std::array<uint8_t, 80> border_cell{}; // 8 x 10 cell of the margin colour
    // Glyph bank bases: banks 0-3 are offsets in the character generator
    // (Firmware::charset), 4-7 offsets in `accent_banks`, 8-15 offsets in
    // `vram` (read modulo 16 KB).
    std::array<uint32_t, 16> bank{};
    int32_t display_base = 0; // offset in vram of the displayed block, 0-0x3FFF

    // Rendering state (video/screen.cpp).
    std::array<uint8_t, 8192> accent_banks{}; // banks 4-7, built at reset
    std::array<uint8_t, 40> zoom{};           // size code last drawn per column
    uint8_t serial_bg = 0;
    uint8_t serial_insert = 0;
    uint8_t serial_conceal = 0;
    uint8_t serial_underline = 0;
    uint8_t force_mono = 0;  // draw 40-column text white on black (F1)
    uint8_t blink_phase = 0; // flash phase, flipped by the scheduler
};

static_assert(offsetof(Ef9345, r) == 0 && offsetof(Ef9345, tgs) == 8);
static_assert(offsetof(Ef9345, ror) + 1 == EF9345_REG_BLOCK_SIZE);

// Register access through ports 0x8F (address) and 0xCF (data). The
// address byte must be 0x2x: bits 0-2 the register, bit 3 "execute".
void ef9345_write(Ef9345& chip, Charset charset, uint8_t address, uint8_t value);
uint8_t ef9345_read(Ef9345& chip, Charset charset, uint8_t address);
// Runs the command whose code is in R0.
void ef9345_command(Ef9345& chip, Charset charset);
// Recomputes renderer, pixel_step, border_cell, banks 8-15, display_base.
void ef9345_update(Ef9345& chip);
// The renderer TGS and PAT choose; false for the modes not drawn, which
// keep the renderer they found.
bool ef9345_mode_renderer(const Ef9345& chip, Renderer& renderer);
// Power-on state; the accent banks are derived from `charset`.
void ef9345_reset(Ef9345& chip, Charset charset);
// 14-bit offset in vram of a pointer given by its row and column registers
// (main pointer: R6/R7, auxiliary: R4/R5).
int pointer_address(uint8_t row, uint8_t column);

} // namespace quibel
