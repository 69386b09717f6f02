#include "canvas/CairoCanvas.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "canvas/ImageFile.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

uint8_t Premultiply(uint8_t value, uint8_t alpha)
{
    return static_cast<uint8_t>((value * alpha + 127) / 255);
}

// A decoded image as cairo's premultiplied ARGB32, with the channels OpenGL would sample from
// the texture it makes of the same pixels: grey is red only, grey-and-alpha red and green.
cairo_surface_t* SurfaceOf(const ImagePixels& pixels)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int channels = pixels.channels;
    for (int y = 0; y < pixels.height; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < pixels.width; ++x)
        {
            const unsigned char* texel =
                &pixels.data[(static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)) *
                             static_cast<size_t>(channels)];
            const uint8_t red = texel[0];
            const uint8_t green = channels >= 2 ? texel[1] : 0;
            const uint8_t blue = channels >= 3 ? texel[2] : 0;
            const uint8_t alpha = channels == 4 ? texel[3] : 255;
            row[x] = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(Premultiply(red, alpha)) << 16 |
                     static_cast<uint32_t>(Premultiply(green, alpha)) << 8 | Premultiply(blue, alpha);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// A copy of image with every texel's colour multiplied by colour, as the sprite shader tints.
cairo_surface_t* TintedCopy(cairo_surface_t* image, Vec3 colour)
{
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    cairo_surface_t* tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(image);
    cairo_surface_flush(tinted);
    const int stride = cairo_image_surface_get_stride(image);
    const int tintedStride = cairo_image_surface_get_stride(tinted);
    const float factors[3] = {colour.z, colour.y, colour.x}; // blue, green, red from the low byte up
    for (int y = 0; y < height; ++y)
    {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) + static_cast<size_t>(y) * stride);
        uint32_t* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tinted) +
                                                   static_cast<size_t>(y) * tintedStride);
        for (int x = 0; x < width; ++x)
        {
            uint32_t texel = from[x] & 0xff000000u;
            for (int channel = 0; channel < 3; ++channel)
            {
                const float value = static_cast<float>((from[x] >> (8 * channel)) & 0xffu) * factors[channel];
                const float clamped = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
                texel |= static_cast<uint32_t>(clamped + 0.5f) << (8 * channel);
            }
            to[x] = texel;
        }
    }
    cairo_surface_mark_dirty(tinted);
    return tinted;
}

bool IsWhite(Vec3 colour)
{
    return colour.x == 1.0f && colour.y == 1.0f && colour.z == 1.0f;
}
} // namespace

CairoCanvas::CairoCanvas(int pictureWidth, int pictureHeight) : width(pictureWidth), height(pictureHeight)
{
    if (width < 1 || width > kMaxCanvasSide || height < 1 || height > kMaxCanvasSide)
        throw std::invalid_argument("a picture must be 1 to 4096 pixels on each side");
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo = cairo_create(surface);
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS)
    {
        const std::string reason = cairo_status_to_string(cairo_status(cairo));
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot make a picture of " + std::to_string(width) + "x" +
                                 std::to_string(height) + ": " + reason);
    }
    // Edges smoothed on a 4x4 grid of samples per pixel, near the window's four samples and
    // under half of the finer default grid's time: a followed car's track moves every pixel.
    cairo_set_antialias(cairo, CAIRO_ANTIALIAS_FAST);
    // The window starts every game under the same camera.
    camera = GameCamera{};
    frameCamera = camera;
}

CairoCanvas::~CairoCanvas()
{
    for (cairo_surface_t* image : images)
        if (image != nullptr)
            cairo_surface_destroy(image);
    for (const Tinted& tinted : tintedImages)
        cairo_surface_destroy(tinted.surface);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

void CairoCanvas::BeginFrame()
{
    frameCamera = camera;
    // clear() keeps the storage for the next frame.
    sprites.clear();
    lines.clear();
}

GameCanvas CairoCanvas::Canvas()
{
    return GameCanvas{DrawSpriteOn, DrawLineOn, SetLineWidthOn, GetCameraOf, SetCameraOf, this};
}

void CairoCanvas::SetWorldMatrix()
{
    // The renderer's projection x view: an orthographic view zoom world units above and below
    // the centre, the world rotated about the origin after the camera's offset is added.
    const double scale = static_cast<double>(height) / (2.0 * static_cast<double>(frameCamera.zoom));
    cairo_identity_matrix(cairo);
    cairo_translate(cairo, width / 2.0, height / 2.0);
    cairo_scale(cairo, scale, -scale);
    cairo_rotate(cairo, static_cast<double>(frameCamera.rotation));
    cairo_translate(cairo, static_cast<double>(frameCamera.position.x), static_cast<double>(frameCamera.position.y));
}

void CairoCanvas::EndFrame()
{
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
    cairo_paint(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);

    if (!lines.empty())
    {
        // Runs of one colour make one path: a track's thousand segments are a few strokes.
        cairo_set_line_width(cairo, static_cast<double>(lineWidth));
        cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
        size_t first = 0;
        while (first < lines.size())
        {
            const Vec3 colour = lines[first].colour;
            size_t end = first;
            SetWorldMatrix();
            for (; end < lines.size() && lines[end].colour.x == colour.x && lines[end].colour.y == colour.y &&
                   lines[end].colour.z == colour.z;
                 ++end)
            {
                cairo_move_to(cairo, lines[end].from.x, lines[end].from.y);
                cairo_line_to(cairo, lines[end].to.x, lines[end].to.y);
            }
            // The width is in pixels, as OpenGL's: stroked in device space.
            cairo_identity_matrix(cairo);
            cairo_set_source_rgb(cairo, colour.x, colour.y, colour.z);
            cairo_stroke(cairo);
            first = end;
        }
        // Sprites sit in front of the lines in the window's depth order: under every sprite's
        // rectangle the lines are gone, the transparent texels included.
        SetWorldMatrix();
        cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
        for (const Sprite& sprite : sprites)
        {
            cairo_save(cairo);
            cairo_translate(cairo, sprite.position.x, sprite.position.y);
            cairo_rotate(cairo, static_cast<double>(sprite.rotationDegrees * kDegreesToRadians));
            cairo_rectangle(cairo, -sprite.width / 2.0, -sprite.height / 2.0, sprite.width, sprite.height);
            cairo_restore(cairo);
        }
        cairo_fill(cairo);
    }

    for (const Sprite& sprite : sprites)
        PaintSprite(sprite);
    cairo_restore(cairo);
    cairo_surface_flush(surface);
}

void CairoCanvas::PaintSprite(const Sprite& sprite)
{
    SetWorldMatrix();
    cairo_translate(cairo, sprite.position.x, sprite.position.y);
    cairo_rotate(cairo, static_cast<double>(sprite.rotationDegrees * kDegreesToRadians));
    cairo_surface_t* image = sprite.image == GameImage::White ? nullptr : Image(sprite.image);
    if (image == nullptr)
    {
        // One white texel tinted, or an image that could not be read: the tint alone.
        cairo_rectangle(cairo, -sprite.width / 2.0, -sprite.height / 2.0, sprite.width, sprite.height);
        cairo_set_source_rgb(cairo, sprite.colour.x, sprite.colour.y, sprite.colour.z);
        cairo_fill(cairo);
        return;
    }
    const int imageWidth = cairo_image_surface_get_width(image);
    const int imageHeight = cairo_image_surface_get_height(image);
    // The picture's top row at the sprite's +y side: the window shows images upright.
    cairo_translate(cairo, -sprite.width / 2.0, sprite.height / 2.0);
    cairo_scale(cairo, sprite.width / imageWidth, -sprite.height / imageHeight);
    cairo_surface_t* source = IsWhite(sprite.colour) ? image : TintedImage(sprite.image, image, sprite.colour);
    cairo_set_source_surface(cairo, source, 0.0, 0.0);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
    cairo_rectangle(cairo, 0.0, 0.0, imageWidth, imageHeight);
    cairo_fill(cairo);
}

cairo_surface_t* CairoCanvas::TintedImage(GameImage image, cairo_surface_t* plain, Vec3 colour)
{
    for (const Tinted& tinted : tintedImages)
        if (tinted.image == image && tinted.colour.x == colour.x && tinted.colour.y == colour.y &&
            tinted.colour.z == colour.z)
            return tinted.surface;
    // A game whose tints drift (a fading colour) would grow the list without end: past a
    // bound the oldest copy goes, and memory stays flat however long the clip.
    constexpr size_t kMaxTinted = 64;
    if (tintedImages.size() >= kMaxTinted)
    {
        cairo_surface_destroy(tintedImages.front().surface);
        tintedImages.erase(tintedImages.begin());
    }
    tintedImages.push_back({image, colour, TintedCopy(plain, colour)});
    return tintedImages.back().surface;
}

cairo_surface_t* CairoCanvas::Image(GameImage image)
{
    const int index = static_cast<int>(image);
    if (index < 0 || index >= kGameImageCount)
        return nullptr;
    if (!imageRequested[index])
    {
        imageRequested[index] = true;
        ImagePixels pixels;
        const std::string path = ImagePath(kGameImageFiles[index].fileName);
        if (ReadImageFile(path, kGameImageFiles[index].forceAlpha ? 4 : 0, false, pixels))
            images[index] = SurfaceOf(pixels);
        else
            ReportUnreadableImage(path);
    }
    return images[index];
}

const unsigned char* CairoCanvas::Pixels()
{
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface);
}

int CairoCanvas::Stride() const
{
    return cairo_image_surface_get_stride(surface);
}

std::string CairoCanvas::WritePng(const std::string& path)
{
    cairo_surface_flush(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return "cannot write \"" + path + "\": " + cairo_status_to_string(status);
    return "";
}

void CairoCanvas::DrawSpriteOn(GameImage image, Vec2 position, float width, float height, float rotationDegrees,
                               Vec3 colour, void* context)
{
    static_cast<CairoCanvas*>(context)->sprites.push_back({image, position, width, height, rotationDegrees, colour});
}

void CairoCanvas::DrawLineOn(Vec2 from, Vec2 to, Vec3 colour, void* context)
{
    static_cast<CairoCanvas*>(context)->lines.push_back({from, to, colour});
}

void CairoCanvas::SetLineWidthOn(float width, void* context)
{
    static_cast<CairoCanvas*>(context)->lineWidth = width;
}

GameCamera CairoCanvas::GetCameraOf(void* context)
{
    return static_cast<CairoCanvas*>(context)->camera;
}

void CairoCanvas::SetCameraOf(const GameCamera& camera, void* context)
{
    static_cast<CairoCanvas*>(context)->camera = camera;
}
