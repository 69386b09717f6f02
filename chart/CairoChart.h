#pragma once

#include <cstdio>
#include <string>

#include <cairo.h>

#include "chart/ChartLayout.h"

// A chart drawn with cairo into an RGB image in memory and encoded as PNG: anti-aliased lines
// and text in cairo's own sans-serif font. A layout pixel is drawn `scale` image pixels wide, so
// a chart laid out at the window's sizes comes out larger in the window's proportions.
namespace Chart
{
    // Em size of a picture's text, layout pixels: about the height of the window's font.
    constexpr float kPictureFontSize = 12.0f;

    class CairoPicture
    {
    public:
        int width = 0;      // image pixels
        int height = 0;     // image pixels
        float scale = 1.0f; // image pixels per layout pixel

        // An image of width x height pixels, black until drawn. A failure to make it (a size
        // cairo refuses, no memory) leaves a picture that draws nothing and that WritePng
        // reports.
        CairoPicture(int width, int height, float scale);
        CairoPicture(CairoPicture&& other) noexcept;
        CairoPicture(const CairoPicture&) = delete;
        CairoPicture& operator=(const CairoPicture&) = delete;
        CairoPicture& operator=(CairoPicture&&) = delete;
        ~CairoPicture();

        // The whole image in layout pixels: the frame to lay a chart out in.
        Rect Frame() const;
        // Measures text as Draw writes it; valid while the picture stays where it is.
        TextMeasure Measure();
        // Paints the layout's background over the whole image, then draws the layout.
        void Draw(const Layout& layout);
        // Encodes the image as PNG into stream. Returns an empty string, or the reason it failed.
        std::string WritePng(std::FILE* stream) const;

    private:
        cairo_surface_t* surface = nullptr;
        cairo_t* cairo = nullptr;
        float ascent = 0.0f;  // of the font, layout pixels
        float descent = 0.0f;
        std::string scratch;  // a label's text, terminated for cairo's text calls

        const char* Terminated(const char* text, const char* textEnd);
        void Text(const Layout& layout, const Label& label, Colour colour);
        static float MeasureText(void* context, const char* text, const char* textEnd);
    };
}
