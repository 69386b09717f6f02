/*
 * Adapts a Renderer to GameCanvas's table of plain functions: each function turns the opaque
 * context back into the Renderer that CanvasFor stored, then forwards the call to it.
 */
#include "render/RendererCanvas.h"

#include <glad/gl.h>

#include "render/Renderer.h"

namespace
{
Renderer& RendererOf(void* context)
{
    return *static_cast<Renderer*>(context);
}

void DrawSprite(GameImage image, Vec2 position, float width, float height, float rotationDegrees, Vec3 colour,
                void* context)
{
    Renderer& renderer = RendererOf(context);
    // ImageTexture reads the image file on first use; a failed load is not retried.
    renderer.DrawSprite(&renderer.ImageTexture(image), position, width, height, rotationDegrees, colour);
}

void DrawLine(Vec2 from, Vec2 to, Vec3 colour, void* context)
{
    RendererOf(context).DrawLine(from, to, colour);
}

void SetLineWidth(float width, void* context)
{
    (void)context;
    // OpenGL state: in force for the batch that this frame's FlushLines draws.
    glLineWidth(width);
}

GameCamera GetCamera(void* context)
{
    const Renderer& renderer = RendererOf(context);
    GameCamera camera;
    camera.position = renderer.cameraPosition;
    camera.rotation = renderer.cameraRotation;
    camera.zoom = renderer.cameraZoom;
    return camera;
}

void SetCamera(const GameCamera& camera, void* context)
{
    Renderer& renderer = RendererOf(context);
    renderer.cameraPosition = camera.position;
    renderer.cameraRotation = camera.rotation;
    // Only stores the values; they take effect at the renderer's next UpdateCamera.
    renderer.cameraZoom = camera.zoom;
}
} // namespace

GameCanvas CanvasFor(Renderer& renderer)
{
    // The renderer's address is stored as the context, so the canvas is valid only while the
    // renderer lives.
    return GameCanvas{DrawSprite, DrawLine, SetLineWidth, GetCamera, SetCamera, &renderer};
}
