#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include "games/GameCanvas.h"

// The games' drawing contract drawn with cairo into a picture in memory: no window, no OpenGL,
// so a program on a machine with no display can draw a game (evolve's clips, the workbench's
// recordings on a worker thread). It draws what the OpenGL renderer draws: the same images
// from the program's folder, tinted the same way, the same lines and widths, the same camera,
// a sprite covering every line whatever the order, on the same black.
//
// A frame: BeginFrame, then a game's Draw on Canvas(), then EndFrame; the picture (Pixels) is
// then whole until the next BeginFrame. One thread at a time; different canvases may be used
// on different threads at once.
class CairoCanvas
{
public:
    // Width and height of the picture in pixels, 1 to 4096, fixed for the canvas's life.
    const int width;
    const int height;
    // The camera as the game last set it; BeginFrame takes it for the frame, so that a camera
    // set during a frame is the one the next frame is drawn under, as in the window.
    GameCamera camera;
    // Line width in pixels, as the game last set it; in force for every later frame.
    float lineWidth = 1.0f;

    // Throws std::invalid_argument for a size outside 1 to 4096, std::runtime_error when
    // cairo cannot make the picture. The images are read the first time each is drawn.
    CairoCanvas(int width, int height);
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
    ~CairoCanvas();

    // Starts a frame under the current camera and forgets the last frame's sprites and lines.
    void BeginFrame();
    // The contract to hand a game's Draw; valid while the canvas lives.
    GameCanvas Canvas();
    // Paints the frame: black, the lines, then the sprites in the order drawn.
    void EndFrame();

    // The picture after EndFrame: rows top first, Stride() bytes apart, each pixel four bytes
    // B, G, R, A (cairo's ARGB32 on a little-endian machine), alpha 255 everywhere.
    const unsigned char* Pixels();
    int Stride() const;
    // cairo's drawing context on the picture, device space in pixels, for what is drawn over
    // the scene (a clip's overlay) between EndFrame and Pixels.
    cairo_t* Cairo() { return cairo; }
    // Writes the picture as a PNG file (tests and by-eye checks); an error line or "".
    std::string WritePng(const std::string& path);

private:
    struct Sprite
    {
        GameImage image;
        Vec2 position;
        float width;
        float height;
        float rotationDegrees;
        Vec3 colour;
    };
    struct Line
    {
        Vec2 from;
        Vec2 to;
        Vec3 colour;
    };

    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    GameCamera frameCamera;          // the camera this frame is drawn under
    std::vector<Sprite> sprites;     // this frame's, in order; storage kept between frames
    std::vector<Line> lines;
    // The images by GameImage, premultiplied ARGB32; null when not read yet or unreadable.
    cairo_surface_t* images[kGameImageCount] = {};
    bool imageRequested[kGameImageCount] = {};
    // Tinted copies already made, kept for the canvas's life: a game tints its few sprites
    // the same few colours every frame, so each copy is made once, not once a frame.
    struct Tinted
    {
        GameImage image;
        Vec3 colour;
        cairo_surface_t* surface;
    };
    std::vector<Tinted> tintedImages;

    cairo_surface_t* TintedImage(GameImage image, cairo_surface_t* plain, Vec3 colour);

    cairo_surface_t* Image(GameImage image);
    void SetWorldMatrix();
    void PaintSprite(const Sprite& sprite);

    static void DrawSpriteOn(GameImage image, Vec2 position, float width, float height, float rotationDegrees,
                             Vec3 colour, void* context);
    static void DrawLineOn(Vec2 from, Vec2 to, Vec3 colour, void* context);
    static void SetLineWidthOn(float width, void* context);
    static GameCamera GetCameraOf(void* context);
    static void SetCameraOf(const GameCamera& camera, void* context);
};

// The largest picture side the canvas and the clips accept, in pixels.
inline constexpr int kMaxCanvasSide = 4096;
