/*
 * Draws a chart Layout, already placed in layout pixels, into an in-memory cairo RGB image and
 * encodes that image as PNG. The constructor makes the surface and context, scales the context so
 * every later coordinate is in layout pixels, and measures the font once. Measure hands that same
 * font to the layout code, so the widths it plans with match what Text later writes. Draw paints
 * the background, frame, ticks and labels, then clips to the data area for bands and series, and
 * adds the legend last. WritePng runs after drawing and reports any error cairo kept from it.
 */
#include "chart/CairoChart.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace Chart
{
    namespace
    {
        // Colour channels run from 0 to 255 and cairo wants 0 to 1, so a channel of 51 becomes
        // 0.2.
        void SetColour(cairo_t* cairo, Colour colour)
        {
            cairo_set_source_rgba(cairo, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
        }

        void FillRect(cairo_t* cairo, Rect rect, Colour colour)
        {
            SetColour(cairo, colour);
            // A fill, unlike a stroke, needs no half-pixel offset: a rect from x 10 to 20 covers
            // pixels 10 through 19 exactly.
            cairo_rectangle(cairo, rect.min.x, rect.min.y, rect.max.x - rect.min.x, rect.max.y - rect.min.y);
            cairo_fill(cairo);
        }

        // Lines and outlines run through pixel centres, as the window draws them, so that a
        // rule on a whole pixel covers that pixel and no half of its neighbours.
        void Line(cairo_t* cairo, Vec2 a, Vec2 b, float weight, Colour colour)
        {
            SetColour(cairo, colour);
            cairo_set_line_width(cairo, weight);
            cairo_move_to(cairo, a.x + 0.5, a.y + 0.5);
            cairo_line_to(cairo, b.x + 0.5, b.y + 0.5);
            cairo_stroke(cairo);
        }

        // The rectangle is inset half a pixel and shrunk by one, so a rect from 10 to 20 is
        // stroked at 10.5 and 19.5. Those are the centres of its first and last pixels, which
        // keeps the outline inside the rect.
        void Outline(cairo_t* cairo, Rect rect, Colour colour)
        {
            SetColour(cairo, colour);
            cairo_set_line_width(cairo, kRuleWeight);
            cairo_rectangle(cairo, rect.min.x + 0.5, rect.min.y + 0.5, rect.max.x - rect.min.x - 1.0,
                            rect.max.y - rect.min.y - 1.0);
            cairo_stroke(cairo);
        }

        void DrawMarker(cairo_t* cairo, Vec2 centre, Marker marker, float size, Colour colour)
        {
            if (marker == Marker::Circle)
            {
                SetColour(cairo, colour);
                cairo_arc(cairo, centre.x + 0.5, centre.y + 0.5, size, 0.0, 2.0 * std::numbers::pi);
                cairo_fill(cairo);
            }
            else if (marker == Marker::Square)
            {
                FillRect(cairo, Rect{{centre.x - size, centre.y - size}, {centre.x + size, centre.y + size}}, colour);
            }
            // Circles and squares are filled above. MarkerStrokes then gives the marker's line
            // strokes as endpoint pairs ends[2i] and ends[2i+1]; ends has room for six endpoints,
            // which is three strokes.
            Vec2 ends[6];
            const int strokes = MarkerStrokes(marker, centre, size, ends);
            for (int i = 0; i < strokes; i++)
                Line(cairo, ends[2 * i], ends[2 * i + 1], kMarkerWeight, colour);
        }

        // Only an index from 0 to count-1 whose point has both coordinates finite counts, so the
        // neighbours before the first point and after the last count as missing.
        bool Finite(const Vec2* points, int count, int i)
        {
            return i >= 0 && i < count && std::isfinite(points[i].x) && std::isfinite(points[i].y);
        }

        // A series' line: every run of finite points is one path with round joins. A point with
        // no finite neighbour has no segment and is drawn as a dot, so that a single generation
        // is still seen.
        void SeriesLine(cairo_t* cairo, const Vec2* points, int count, Colour colour, float weight)
        {
            SetColour(cairo, colour);
            for (int i = 0; i < count; i++)
                if (Finite(points, count, i) && !Finite(points, count, i - 1) && !Finite(points, count, i + 1))
                {
                    // Each dot gets its own sub-path so it is not joined to the dot before it. All
                    // the dots share one path and are filled together below.
                    cairo_new_sub_path(cairo);
                    cairo_arc(cairo, points[i].x + 0.5, points[i].y + 0.5, weight, 0.0, 2.0 * std::numbers::pi);
                }
            // If no point stands alone, the path is empty and this fill draws nothing.
            cairo_fill(cairo);

            cairo_set_line_width(cairo, weight);
            cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
            for (int i = 0; i < count; i++)
            {
                if (!Finite(points, count, i))
                    continue;
                // A point whose predecessor is missing starts a new sub-path, so a NaN between two
                // runs leaves a gap. A run of a single point makes only a move, which strokes
                // nothing; that is why such points get the dots above.
                if (Finite(points, count, i - 1))
                    cairo_line_to(cairo, points[i].x + 0.5, points[i].y + 0.5);
                else
                    cairo_move_to(cairo, points[i].x + 0.5, points[i].y + 0.5);
            }
            cairo_stroke(cairo);
            // Puts back cairo's default join, so the outlines and marker strokes drawn later keep
            // sharp corners.
            cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
        }

        // Where cairo_surface_write_to_png_stream sends the encoded bytes.
        struct PngStream
        {
            std::FILE* stream = nullptr;
            int error = 0; // errno of the failed write, 0 when none
        };

        cairo_status_t WritePngBytes(void* closure, const unsigned char* data, unsigned int length)
        {
            PngStream& out = *static_cast<PngStream*>(closure);
            // errno is cleared first, so a short write that sets no errno leaves error at 0.
            // WritePng then falls back to cairo's own message.
            errno = 0;
            if (std::fwrite(data, 1, length, out.stream) != length)
            {
                out.error = errno;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            return CAIRO_STATUS_SUCCESS;
        }
    }

    CairoPicture::CairoPicture(int width, int height, float scale) : width(width), height(height), scale(scale)
    {
        // On failure cairo returns an error surface and an error context rather than null. Drawing
        // on them does nothing, and the error comes out in WritePng.
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo = cairo_create(surface);
        // From here on, every coordinate, line width and font size is in layout pixels; at scale
        // 2, a one-pixel rule is two image pixels wide.
        cairo_scale(cairo, scale, scale);
        cairo_select_font_face(cairo, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cairo, kPictureFontSize);
        // Advances as the font designs them, not snapped to image pixels: the widths measured
        // for the layout then hold at any scale.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cairo, options);
        cairo_font_options_destroy(options);
        cairo_font_extents_t extents;
        cairo_font_extents(cairo, &extents);
        // The extents are in user space, so ascent and descent are in layout pixels and stay the
        // same at any scale.
        ascent = static_cast<float>(extents.ascent);
        descent = static_cast<float>(extents.descent);
    }

    // The pointers are taken and the source's set to null, so only one destructor releases the
    // surface and the context. scratch starts empty.
    CairoPicture::CairoPicture(CairoPicture&& other) noexcept
        : width(other.width), height(other.height), scale(other.scale),
          surface(std::exchange(other.surface, nullptr)), cairo(std::exchange(other.cairo, nullptr)),
          ascent(other.ascent), descent(other.descent)
    {
    }

    CairoPicture::~CairoPicture()
    {
        if (cairo != nullptr)
            cairo_destroy(cairo);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
    }

    Rect CairoPicture::Frame() const
    {
        // At 1200 by 800 image pixels and scale 2, the frame is 600 by 400 layout pixels.
        return Rect{{0.0f, 0.0f}, {width / scale, height / scale}};
    }

    TextMeasure CairoPicture::Measure()
    {
        // The measure carries this picture's address, which MeasureText receives as its context.
        // Its line height is ascent plus descent.
        return TextMeasure{ascent + descent, MeasureText, this};
    }

    float CairoPicture::MeasureText(void* context, const char* text, const char* textEnd)
    {
        CairoPicture& picture = *static_cast<CairoPicture*>(context);
        cairo_text_extents_t extents;
        cairo_text_extents(picture.cairo, picture.Terminated(text, textEnd), &extents);
        // The advance, not the ink width, is how far show_text moves. Trailing spaces therefore
        // count, and a label's measured width equals its written one.
        return static_cast<float>(extents.x_advance);
    }

    const char* CairoPicture::Terminated(const char* text, const char* textEnd)
    {
        // The returned pointer lives in scratch and holds only until the next call; each caller
        // hands it straight to cairo.
        scratch.assign(text, textEnd);
        return scratch.c_str();
    }

    void CairoPicture::Text(const Layout& layout, const Label& label, Colour colour)
    {
        if (label.textBegin == label.textEnd)
            return;
        const char* text = layout.text.data();
        SetColour(cairo, colour);
        cairo_save(cairo);
        cairo_translate(cairo, label.position.x, label.position.y);
        // A negative quarter turn is counter-clockwise on a y-down image, so vertical text reads
        // from bottom to top.
        if (label.vertical)
            cairo_rotate(cairo, -0.5 * std::numbers::pi);
        // Labels are placed by the top of their line; cairo writes from the baseline.
        cairo_move_to(cairo, 0.0, ascent);
        cairo_show_text(cairo, Terminated(text + label.textBegin, text + label.textEnd));
        // Restoring undoes the translation and rotation, so the next label starts from the
        // picture's plain scale.
        cairo_restore(cairo);
    }

    void CairoPicture::Draw(const Layout& layout)
    {
        const Theme& theme = layout.theme;
        const Rect& area = layout.area;
        SetColour(cairo, theme.background);
        // No clip is set yet, so paint covers the whole surface, including what lies outside the
        // frame.
        cairo_paint(cairo);

        FillRect(cairo, layout.frame, theme.frame);
        FillRect(cairo, area, theme.area);
        Text(layout, layout.title, theme.text);
        Text(layout, layout.caption, theme.text);

        for (const Tick& tick : layout.xTicks)
        {
            // Each x tick draws a grid line across the area, a mark of kTickLength below the area,
            // and its label.
            Line(cairo, {tick.pixel, area.min.y}, {tick.pixel, area.max.y}, kRuleWeight, theme.grid);
            Line(cairo, {tick.pixel, area.max.y}, {tick.pixel, area.max.y + kTickLength}, kRuleWeight, theme.border);
            Text(layout, tick.label, theme.text);
        }
        for (const Tick& tick : layout.yTicks)
        {
            Line(cairo, {area.min.x, tick.pixel}, {area.max.x, tick.pixel}, kRuleWeight, theme.grid);
            Line(cairo, {area.min.x - kTickLength, tick.pixel}, {area.min.x, tick.pixel}, kRuleWeight, theme.border);
            Text(layout, tick.label, theme.text);
        }
        // The outline is drawn after every grid line, so the border lies over their ends.
        Outline(cairo, area, theme.border);

        Text(layout, layout.xLabel, theme.text);
        Text(layout, layout.yLabel, theme.text);

        cairo_save(cairo);
        cairo_rectangle(cairo, area.min.x, area.min.y, area.max.x - area.min.x, area.max.y - area.min.y);
        // The clip consumes the rectangle path, so the first band starts from an empty path. A
        // line_to with no current point acts as a move, which starts each band at its first point.
        cairo_clip(cairo);
        for (const BandLayout& band : layout.bands)
        {
            const Vec2* points = layout.bandPoints.data() + band.firstPoint;
            for (int i = 0; i < band.count; i++)
                cairo_line_to(cairo, points[i].x + 0.5, points[i].y + 0.5);
            // close_path joins the last point back to the first, and the fill consumes the path
            // before the next band. Bands come before series, so lines lie on top of the shaded
            // areas.
            cairo_close_path(cairo);
            SetColour(cairo, band.colour);
            cairo_fill(cairo);
        }
        for (const SeriesLayout& series : layout.series)
        {
            const Vec2* points = layout.points.data() + series.firstPoint;
            SeriesLine(cairo, points, series.count, series.colour, series.weight);
            // Markers go only on finite points, under the same clip as the lines.
            if (series.marker != Marker::None)
                for (int i = 0; i < series.count; i++)
                    if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
                        DrawMarker(cairo, points[i], series.marker, series.markerSize, series.colour);
        }
        // Restoring drops the clip, so the legend, drawn last and over the series, is not cut by
        // the area.
        cairo_restore(cairo);

        // With no series there is no legend box at all.
        if (layout.series.empty())
            return;
        FillRect(cairo, layout.legend, theme.legend);
        Outline(cairo, layout.legend, theme.border);
        for (const SeriesLayout& series : layout.series)
        {
            if (!series.inLegend)
                continue;
            FillRect(cairo, series.swatch, series.colour);
            Text(layout, series.name, theme.text);
        }
    }

    std::string CairoPicture::WritePng(std::FILE* stream) const
    {
        // A failure while drawing (no memory, say) stays in the context; report it, not a picture
        // with parts missing.
        cairo_status_t status = cairo_status(cairo);
        if (status == CAIRO_STATUS_SUCCESS)
        {
            // Flushing makes any pending drawing reach the surface's memory before its pixels are
            // encoded.
            cairo_surface_flush(surface);
            PngStream out{stream, 0};
            status = cairo_surface_write_to_png_stream(surface, WritePngBytes, &out);
            // A write error with a recorded errno is reported as the system's reason, such as a
            // full disk. Any other failure uses cairo's description of its status.
            if (status == CAIRO_STATUS_WRITE_ERROR && out.error != 0)
                return std::strerror(out.error);
        }
        return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
    }
}
