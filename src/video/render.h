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

#include <cstdint>
#include <string>

namespace quibel {

struct System;
struct Ef9345;

// Size codes: which part of a glyph a cell shows, by quarters.
inline constexpr uint8_t SIZE_WHOLE = 0;
inline constexpr uint8_t SIZE_TOP_LEFT = 1;
inline constexpr uint8_t SIZE_TOP_RIGHT = 2;
inline constexpr uint8_t SIZE_TOP = 3;
inline constexpr uint8_t SIZE_BOTTOM_LEFT = 4;
inline constexpr uint8_t SIZE_LEFT = 5;
inline constexpr uint8_t SIZE_BOTTOM_RIGHT = 8;
inline constexpr uint8_t SIZE_RIGHT = 10;
inline constexpr uint8_t SIZE_BOTTOM = 12;

// Decides the size code of column c for a size request s (0 normal, 1
// double width, 2 double height, 3 both) from the codes of the column to the
// left (this row) and of column c (row above), and stores it in zoom[c].
uint8_t decide_size(Ef9345& v, int c, int s);

// Colours and attribute flags of a 40-column cell before draw_cell applies
// them.
struct CellAttributes {
    uint8_t background = 0; // colour index 0-7
    uint8_t foreground = 7;
    bool insert = false;
    bool flash = false;
    bool conceal = false;
    bool negative = false;
    bool underline = false;
};

// The 40-column compositor: flash, conceal, negative, insert marking,
// cursor (when o is the main pointer's cursor offset), dots, underline, size
// code of column c; then puts the cell at cell column c + 1, row r + 1.
// `glyph` points at line 0 of the character (lines 4 bytes apart).
void draw_cell(System& sys, int o, int c, int r, CellAttributes a, const uint8_t* glyph,
               uint8_t size);

// Draw the position of column c (0-39) in display row r (0 = service row,
// 1-24), columns in increasing order along a row.
void render_long(System& sys, int c, int r);
void render_short(System& sys, int c, int r);
void render_eighty(System& sys, int c, int r);
// Columns 0-39 of display row r through the current renderer.
void render_row(System& sys, int r);

// Fills accent_banks (banks 4-7) from characters 0x60-0x7F of set 0 with the
// accent marks ORed in.
void build_accent_banks(System& sys);

// Row Y of the video memory that display row r shows (TGS bit 5 for the
// service row, r + (ROR AND 0x1F) - 1 for the others; not wrapped).
int display_row_y(const Ef9345& v, int r);
// Offset of the main pointer's cursor, as compared with Y x 64 + column.
int cursor_offset(const Ef9345& v);

// The screen as text: 25 lines, one per display row, each ended by '\n',
// decoded from the video memory through the same row addressing as the
// renderers. Characters of sets 0 and 1 (and of the plain short-mode set)
// print as ASCII, delimiters as blanks, anything without a text form (codes
// 0x00-0x1F, 0x7F, semigraphics, mosaics, user glyphs, accents) as '.'. A
// double-width character prints once (its right half adds nothing), a
// double-height one on both its rows. Rows hidden by PAT are empty.
// Trailing blanks are trimmed.
std::string screen_text(const Ef9345& v);

} // namespace quibel
