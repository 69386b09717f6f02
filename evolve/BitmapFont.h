#pragma once

#include <cstdint>
#include <string_view>

// The plot's own small bitmap font: printable ASCII in cells of 5 x 9 pixels, 7 rows above the
// baseline and 2 for descenders. Each glyph row is one byte whose five low bits are the pixels,
// the highest of them leftmost. Characters without a glyph (and anything outside printable
// ASCII) draw as blanks.
namespace BitmapFont
{
constexpr int kGlyphWidth = 5;   // pixels
constexpr int kGlyphHeight = 9;  // pixels, descenders included
constexpr int kAscent = 7;       // rows from the top of the cell to the baseline
constexpr int kAdvance = 6;      // pixels from one character to the next

// The kGlyphHeight rows of c, top row first.
const uint8_t* Glyph(char c);

// Width in pixels of text drawn at scale (each font pixel a scale x scale square), without the
// spacing after the last character.
int TextWidth(std::string_view text, int scale);
} // namespace BitmapFont
