#pragma once

#include <string>
#include <vector>

#include "canvas/ImageFile.h"
#include "games/GameCanvas.h"
#include "maths/Maths.h"
#include "render/Texture.h"

struct GLFWwindow;

// The window, its OpenGL context, the sprite and line shader programs, the unit quad,
// the batched coloured lines and the two-dimensional camera.
// Everything here runs on the GUI thread, which owns the OpenGL context.
class Renderer
{
public:
    GLFWwindow* window = nullptr;

    // Camera. May be changed at any time on the GUI thread; takes effect at the next UpdateCamera.
    Vec2 cameraPosition;        // world offset added before the rotation: it moves the world, not the eye
    float cameraRotation = 0.0f; // radians, about the axis out of the screen
    float cameraZoom = 10.0f;   // half of the visible height, world units
    float aspectRatio = 1.0f;   // window width / height, recomputed by UpdateCamera

    Mat4 projection;            // matrices of the last UpdateCamera
    Mat4 view;

    Texture whiteTexture;       // "white.png": the texture of sprites that name none
    // The games' images by GameImage (White is whiteTexture), each read the first time it is
    // asked for (ImageTexture); a file that fails to load is not tried again.
    Texture imageTextures[kGameImageCount];
    bool imageRequested[kGameImageCount] = {};

    unsigned int quadVertexArray = 0;
    unsigned int quadVertexBuffer = 0;
    unsigned int quadIndexBuffer = 0;

    // Segments batched since the last FlushLines: two entries (the ends) per segment.
    // Storage is kept from frame to frame.
    std::vector<Vec2> linePositions;
    std::vector<Vec3> lineColours;

    unsigned int lineVertexArray = 0;
    unsigned int linePositionBuffer = 0;
    unsigned int lineColourBuffer = 0;

    unsigned int spriteProgram = 0;
    unsigned int lineProgram = 0;
    int spriteColourLocation = -1;
    int spriteModelLocation = -1;
    int spriteViewProjectionLocation = -1;
    int lineViewProjectionLocation = -1;

    // What Init got from the driver, for the window to show. shaderVersion is the GLSL version
    // both programs were built as: 460 as written, or the context's own when it offers less;
    // 0 when neither built.
    int shaderVersion = 0;
    std::string shaderVersionLine;  // "#version 450 core", for the GUI's own shaders; empty with shaderVersion 0
    std::string versionSummary;     // "OpenGL 4.5 core, GLSL 4.50" ("compatibility" when the driver gave that)
    std::string driverDescription;  // the driver's own version and renderer strings

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer() = default;

    // Opens the 1000 x 700 window "hello there" (no larger than the screen's free area;
    // maximised, 4x multisampling) with an OpenGL 3.3 core context or newer and sets up OpenGL. Throws std::runtime_error("Something went wrong!
    // (cause)") when GLFW, the window or the loader fails; the cause is GLFW's own text, such as
    // "GLFW: X11: The DISPLAY environment variable is missing".
    void Init();
    // Releases the OpenGL objects (the textures too), destroys the window and terminates GLFW.
    // The caller shuts its GUI back-ends down first. Safe to call twice and after a failed Init.
    void Shutdown();

    // Recomputes aspectRatio, projection and view and uploads projection x view to both programs.
    void UpdateCamera();

    // Draws at once. texture null means whiteTexture; position is the centre, width and height
    // in world units, rotation counter-clockwise in degrees; colour tints the texels.
    void DrawSprite(const Texture* texture, Vec2 position, float width, float height,
                    float rotationDegrees, const Vec3& colour);
    // Appends a segment to the batch; nothing is drawn until FlushLines.
    void DrawLine(Vec2 from, Vec2 to, const Vec3& colour);
    // Draws the batch with one upload per attribute and one draw call, then empties it.
    void FlushLines();

    // The texture of a game's image, loaded on first use from where ImagePath finds it.
    const Texture& ImageTexture(GameImage image);

    // The cursor position in world coordinates under the camera of the last UpdateCamera.
    Vec2 CursorToWorld() const;

private:
    // Builds both shader programs, sets shaderVersion and looks up their uniforms; a failure is
    // written to standard output and the renderer goes on with whatever it has.
    void BuildPrograms();
};
