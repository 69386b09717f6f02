/*
 * Builds a canvas that draws nothing: each callback ignores its arguments, the camera getter
 * returns GameCamera{} and the context is null.
 */
#include "games/GameCanvas.h"

namespace
{
void DrawNoSprite(GameImage, Vec2, float, float, float, Vec3, void*) {}
void DrawNoLine(Vec2, Vec2, Vec3, void*) {}
void SetNoLineWidth(float, void*) {}
GameCamera DefaultCamera(void*)
{
    return GameCamera{};
}
void SetNoCamera(const GameCamera&, void*) {}
} // namespace

GameCanvas DefaultGameCanvas()
{
    // Aggregate order follows GameCanvas's member order, so the functions must stay in this
    // sequence.
    return GameCanvas{DrawNoSprite, DrawNoLine, SetNoLineWidth, DefaultCamera, SetNoCamera, nullptr};
}
