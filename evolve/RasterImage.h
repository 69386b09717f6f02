#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// An RGB colour, 8 bits per channel.
struct Colour8
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// A picture in memory that the plot draws into: 8-bit RGB pixels, row 0 at the top (the order a
// PNG stores them), with x to the right and y down in pixels. Everything drawn is clipped to
// the image and to the current clip rectangle.
class RasterImage
{
public:
    int width = 0;               // pixels
    int height = 0;              // pixels
    std::vector<uint8_t> pixels; // width * height * 3 bytes, row by row from the top

    // Clip rectangle [clipLeft, clipRight) x [clipTop, clipBottom) in pixels; the whole image
    // after construction and after ResetClip.
    int clipLeft = 0;
    int clipTop = 0;
    int clipRight = 0;
    int clipBottom = 0;

    RasterImage(int width, int height, Colour8 background);

    void SetClip(int left, int top, int right, int bottom);
    void ResetClip();

    // Blends colour over the pixel with coverage in [0, 1].
    void BlendPixel(int x, int y, Colour8 colour, float coverage);
    // Pixels with left <= x < right and top <= y < bottom.
    void FillRect(int left, int top, int right, int bottom, Colour8 colour);
    // An anti-aliased segment between pixel-centre coordinates, thickness in pixels.
    void DrawLine(float x0, float y0, float x1, float y1, float thickness, Colour8 colour);
    // Text in the bitmap font with its top-left corner at (left, top), each font pixel a
    // scale x scale square. Vertical text reads bottom to top, its cell's top edge at x = left
    // and its first character at the bottom, ending at y = top.
    void DrawText(std::string_view text, int left, int top, int scale, Colour8 colour);
    void DrawVerticalText(std::string_view text, int left, int top, int scale, Colour8 colour);

    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 3; }
};
