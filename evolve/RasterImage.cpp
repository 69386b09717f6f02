/*
 * Draws into an RGB byte buffer in software. Every drawing call ends in BlendPixel, which drops
 * pixels outside the clip rectangle and mixes colour by coverage, so fills, lines and text all
 * keep to the current clip. Lines are anti-aliased by each pixel's distance from the segment. Text
 * is drawn as filled squares of scale size, taken from BitmapFont glyph rows.
 */
#include "evolve/RasterImage.h"

#include <algorithm>
#include <cmath>

#include "evolve/BitmapFont.h"

RasterImage::RasterImage(int width_, int height_, Colour8 background)
    : width(width_), height(height_), pixels(static_cast<size_t>(width_) * height_ * 3)
{
    // The clip is set before the background fill because the clip fields start at 0 and would
    // otherwise reject every pixel.
    ResetClip();
    FillRect(0, 0, width, height, background);
}

void RasterImage::SetClip(int left, int top, int right, int bottom)
{
    // The clip is clamped to the image, so no pixel outside the buffer is ever indexed. A
    // rectangle with right <= left or bottom <= top simply draws nothing.
    clipLeft = std::max(left, 0);
    clipTop = std::max(top, 0);
    clipRight = std::min(right, width);
    clipBottom = std::min(bottom, height);
}

void RasterImage::ResetClip()
{
    SetClip(0, 0, width, height);
}

void RasterImage::BlendPixel(int x, int y, Colour8 colour, float coverage)
{
    // The test !(coverage > 0) also drops a NaN coverage, which coverage <= 0 would let through.
    if (x < clipLeft || x >= clipRight || y < clipTop || y >= clipBottom || !(coverage > 0.0f))
        return;
    coverage = std::min(coverage, 1.0f);
    uint8_t* pixel = pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
    const uint8_t source[3] = {colour.r, colour.g, colour.b};
    for (int channel = 0; channel < 3; ++channel)
    {
        // The pixel is mixed linearly toward colour and rounded: a pixel of 0 under 255 at
        // coverage 0.5 gives 127.5, which is stored as 128.
        const float mixed = pixel[channel] + (source[channel] - pixel[channel]) * coverage;
        pixel[channel] = static_cast<uint8_t>(std::lround(mixed));
    }
}

void RasterImage::FillRect(int left, int top, int right, int bottom, Colour8 colour)
{
    for (int y = std::max(top, clipTop); y < std::min(bottom, clipBottom); ++y)
        for (int x = std::max(left, clipLeft); x < std::min(right, clipRight); ++x)
            BlendPixel(x, y, colour, 1.0f);
}

void RasterImage::DrawLine(float x0, float y0, float x1, float y1, float thickness, Colour8 colour)
{
    // Coverage falls off over one pixel around the segment's edge, measured by the distance of
    // each pixel centre from the segment.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    // This is half the thickness plus half a pixel of falloff. Thickness 2 gives 1.5, so a pixel
    // centre 1 from the segment gets coverage 0.5, and one 1.5 or more away gets none.
    const float reach = thickness * 0.5f + 0.5f;
    // The box is limited to the clip rectangle while still in floats, so far-off ends cannot
    // overflow the conversion to int.
    const auto toPixel = [](float value, int low, int high) {
        return static_cast<int>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
    };
    const int left = toPixel(std::floor(std::min(x0, x1) - reach), clipLeft, clipRight);
    // The inclusive right and bottom edges clamp to one below the clip's end. A segment wholly off
    // one side of the clip leaves right < left or bottom < top, and the loops then draw nothing.
    const int right = toPixel(std::ceil(std::max(x0, x1) + reach), clipLeft - 1, clipRight - 1);
    const int top = toPixel(std::floor(std::min(y0, y1) - reach), clipTop, clipBottom);
    const int bottom = toPixel(std::ceil(std::max(y0, y1) + reach), clipTop - 1, clipBottom - 1);
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float lengthSquared = dx * dx + dy * dy;
    for (int y = top; y <= bottom; ++y)
    {
        for (int x = left; x <= right; ++x)
        {
            float t = 0.0f;
            // t projects the pixel centre onto the segment and is clamped to [0, 1], which rounds
            // off the ends. A zero-length segment keeps t at 0 and draws a dot at (x0, y0).
            if (lengthSquared > 0.0f)
                t = std::clamp(((x - x0) * dx + (y - y0) * dy) / lengthSquared, 0.0f, 1.0f);
            const float distance = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
            BlendPixel(x, y, colour, reach - distance);
        }
    }
}

void RasterImage::DrawText(std::string_view text, int left, int top, int scale, Colour8 colour)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint8_t* glyph = BitmapFont::Glyph(text[i]);
        const int cellLeft = left + static_cast<int>(i) * BitmapFont::kAdvance * scale;
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row)
            for (int column = 0; column < BitmapFont::kGlyphWidth; ++column)
                if (glyph[row] & (0x10 >> column))
                    FillRect(cellLeft + column * scale, top + row * scale,
                             cellLeft + (column + 1) * scale, top + (row + 1) * scale, colour);
    }
}

void RasterImage::DrawVerticalText(std::string_view text, int left, int top, int scale, Colour8 colour)
{
    // Turned a quarter counter-clockwise: a glyph's rows become columns from the left, its
    // columns rows from the bottom.
    const int bottom = top + BitmapFont::TextWidth(text, scale);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint8_t* glyph = BitmapFont::Glyph(text[i]);
        const int cellBottom = bottom - static_cast<int>(i) * BitmapFont::kAdvance * scale;
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row)
            for (int column = 0; column < BitmapFont::kGlyphWidth; ++column)
                if (glyph[row] & (0x10 >> column))
                    FillRect(left + row * scale, cellBottom - (column + 1) * scale,
                             left + (row + 1) * scale, cellBottom - column * scale, colour);
    }
}
