// Character and row rendering of the EF9345: turns the video memory
// positions of one display row into cells of colour indices for the frame
// buffer (video/screen.h).
//
// Three renderers, chosen by ef9345_update: render_long (40 columns, 3 bytes
// per character), render_short (40 columns, 2 bytes, serial attributes) and
// render_eighty (80 columns, two characters per position). Glyphs come from
// sixteen banks of 128 characters x 16 lines (lines 0-9 shown): banks 0-3 the
// character generator, 4-7 the accent banks built at reset, 8-15 video
// memory as DOR places them.
#pragma once

#include "core/internal.h"

#include <string>

#include "video/ef9345.h"

namespace quibel {

struct FrameBuffer;

// Draws columns 0-39 of display row `row` (0 = service row, 1-24) through
// the chip's current renderer into cell row `row` + 1 of `frame`.
void row_render(Ef9345& chip, FrameBuffer& frame, Charset charset, int row);

// Fills the chip's accent banks (banks 4-7) from characters 0x60-0x7F of set
// 0 with the accent marks ORed in; ef9345_reset calls it.
void build_accent_banks(Ef9345& chip, Charset charset);

// Row Y of the video memory that display row `row` shows: TGS bit 5 for the
// service row; for rows 1-24 the rows from YOR (ROR bits 0-4) on, stepping
// as the main pointer does (31 is followed by 8), so that they never leave
// the origin block and raising YOR rolls the screen up.
int display_row_y(const Ef9345& chip, int row);
// Offset of the main pointer's cursor, as compared with Y x 64 + column.
int cursor_offset(const Ef9345& chip);

// The screen as text: 25 lines, one per display row, each ended by '\n',
// decoded from the video memory through the same row addressing as the
// renderers, in UTF-8. Characters of sets 0 and 1 (and of the plain
// short-mode set) print as ASCII, the accented letters and signs of set 0
// below 0x20 as their Unicode characters (core/charset_text.h),
// delimiters as blanks, anything without a text form (other codes below
// 0x20, 0x7F, semigraphics, mosaics, user glyphs, accent banks) as '.'. A
// double-width character prints once (its right half adds nothing), a
// double-height one on both its rows. Rows hidden by PAT are empty.
// Trailing blanks are trimmed.
std::string screen_text(const Ef9345& chip);

} // namespace quibel
