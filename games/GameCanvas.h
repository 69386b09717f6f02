#pragma once

#include "maths/Maths.h"

// The drawing contract between a game and whatever shows it: a game draws its scene through a
// GameCanvas and never learns what a window is. The renderer fills one for itself (CanvasFor);
// DefaultGameCanvas() gives one that draws nothing, so a game can be drawn with no window at all.

// The images a game draws, by handle. The renderer loads each file the first time it is drawn,
// from beside the running program (or the installed data folder; see ImagePath), whatever the
// working folder; a missing file draws the sprite with whatever texture is bound.
enum class GameImage
{
    White,    // "white.png": one white texel; tinted, it draws plain rectangles
    Bird,     // "bird.png", facing +x
    Car,      // "car.png", front towards +x, its transparent surroundings kept
    Minecart, // "minecart.png"
};
inline constexpr int kGameImageCount = 4;

// The view the scene is drawn under. A change takes effect from the next frame on.
struct GameCamera
{
    Vec2 position;         // world offset added before the rotation: it moves the world, not the eye
    float rotation = 0.0f; // radians, counter-clockwise about the axis out of the screen
    float zoom = 10.0f;    // half of the visible height, world units
};

// Function pointers and the context they are handed, filled by whoever shows the scene. Every
// member is set: a back-end gives all six in order (GameCanvas{DrawSprite, ..., context}), and
// DefaultGameCanvas() gives the ones that do nothing, for a back-end to replace what it supports.
// GUI thread only: the context is the back-end's.
struct GameCanvas
{
    // Draws image at once as a rectangle centred on position, width by height world units,
    // turned counter-clockwise by rotationDegrees, its texels tinted by colour. Of two sprites the
    // later covers the earlier; a sprite covers every line, whatever the order.
    void (*DrawSprite)(GameImage image, Vec2 position, float width, float height, float rotationDegrees,
                       Vec3 colour, void* context);
    // Adds a segment to the frame's lines, which are drawn together after the scene.
    void (*DrawLine)(Vec2 from, Vec2 to, Vec3 colour, void* context);
    // Width in pixels of the frame's lines: they are drawn together, so the last width set before
    // then applies to all of them. It stays in force until set again, for later frames and games.
    void (*SetLineWidth)(float width, void* context);
    // The camera as it stands; a camera set now is the one the next frame is drawn under.
    GameCamera (*GetCamera)(void* context);
    void (*SetCamera)(const GameCamera& camera, void* context);
    void* context;
};

// A canvas that draws nothing; its camera is always GameCamera{} and setting it does nothing.
GameCanvas DefaultGameCanvas();
