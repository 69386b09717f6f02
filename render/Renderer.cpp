#include "render/Renderer.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "render/ShaderVersion.h"
#include "render/Shaders.h"

namespace
{
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kInfoLogSize = 512;
constexpr Vec3 kScreenAxis{0.0f, 0.0f, 1.0f};
constexpr unsigned int kFileChannels = 6409; // any format but 1 to 4 channels keeps the file's own count

// The format each GameImage is uploaded in: four channels where the file table asks for them.
unsigned int UploadFormat(int index)
{
    return kGameImageFiles[index].forceAlpha ? GL_RGBA : kFileChannels;
}

// Loads an image from the program's folder; a missing or damaged file is reported once, here,
// and the sprite is then drawn untextured.
void LoadImage(Texture& texture, const char* fileName, unsigned int format)
{
    const std::string path = ImagePath(fileName);
    if (!texture.Load(path, format))
        ReportUnreadableImage(path);
}

// The driver's complaint about a failed shader or program (heading, then its log, then a line
// end), appended to report; nothing when it succeeded.
void CollectFailure(unsigned int object, GLenum status, PFNGLGETSHADERIVPROC getStatus,
                    PFNGLGETSHADERINFOLOGPROC getLog, const char* heading, std::string& report)
{
    int success = 0;
    getStatus(object, status, &success);
    if (success)
        return;
    char log[kInfoLogSize] = {};
    getLog(object, kInfoLogSize, nullptr, log);
    report += heading;
    report += log;
    report += '\n';
}

unsigned int CompileShader(GLenum stage, const std::string& source, std::string& report)
{
    const unsigned int shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    CollectFailure(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog,
                   stage == GL_FRAGMENT_SHADER ? "Failed to recompile frag shader:\n"
                                               : "Failed to recompile vert shader:\n",
                   report);
    return shader;
}

// Builds one program from its two sources with the #version lines set to version; whatever
// fails is appended to report and the program is returned all the same.
unsigned int LinkProgram(const char* vertexSource, const char* fragmentSource, int version, std::string& report)
{
    const unsigned int fragmentShader =
        CompileShader(GL_FRAGMENT_SHADER, WithShadingLanguageVersion(fragmentSource, version), report);
    const unsigned int vertexShader =
        CompileShader(GL_VERTEX_SHADER, WithShadingLanguageVersion(vertexSource, version), report);
    const unsigned int program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    CollectFailure(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "Failed to link shader program:\n",
                   report);
    // Deleting now only flags them: they go when the program does.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

// GLFW's own account of its last failure, read before anything else clears it.
std::string GlfwCause()
{
    const char* description = nullptr;
    if (glfwGetError(&description) == GLFW_NO_ERROR || description == nullptr)
        return "GLFW gave no reason";
    return std::string("GLFW: ") + description;
}

std::runtime_error StartFailure(const std::string& cause)
{
    return std::runtime_error("Something went wrong! (" + cause + ")");
}

// 450 as "4.50", as drivers write it; 0 (no program built) as "none".
std::string DottedShadingLanguageVersion(int version)
{
    if (version <= 0)
        return "none";
    const int minor = version % 100;
    return std::to_string(version / 100) + (minor < 10 ? ".0" : ".") + std::to_string(minor);
}

std::string GlString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
} // namespace

void Renderer::Init()
{
    if (!glfwInit())
        throw StartFailure(GlfwCause());

    glfwWindowHint(GLFW_SAMPLES, 4);
    // The shaders and the GUI need 3.3 core. Drivers answer such a request with the newest core
    // version they have, so asking for a newer one first would gain nothing. Not
    // forward-compatible: that would refuse the games' wide lines.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // Never larger than the screen's free area: without a window manager to maximise it, a
    // window wider than a small screen would keep part of itself, and its tool windows, off it.
    int width = kWindowWidth;
    int height = kWindowHeight;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor(); monitor != nullptr)
    {
        int x = 0;
        int y = 0;
        int freeWidth = 0;
        int freeHeight = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &freeWidth, &freeHeight);
        if (freeWidth > 0 && freeHeight > 0)
        {
            width = std::min(width, freeWidth);
            height = std::min(height, freeHeight);
        }
    }
    window = glfwCreateWindow(width, height, "hello there", nullptr, nullptr);
    if (window == nullptr)
    {
        const std::string cause = GlfwCause();
        glfwTerminate();
        throw StartFailure(cause);
    }
    glfwMaximizeWindow(window);
    glfwMakeContextCurrent(window);

    const int loadedVersion = gladLoadGL(glfwGetProcAddress);
    if (loadedVersion == 0)
    {
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
        throw StartFailure("the OpenGL loader found no OpenGL functions in the new context");
    }

    glfwSwapInterval(0);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Sprites sit at eye depth -0.9 and lines at -1.0: with less-or-equal a sprite hides a line
    // whatever the drawing order, and of two sprites the later wins.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_MULTISAMPLE);

    BuildPrograms();
    driverDescription = GlString(GL_VERSION) + ", " + GlString(GL_RENDERER);
    // A core request may still get a compatibility context (Mesa's version override does that).
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    const char* profileName = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0            ? " core"
                              : (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0 ? " compatibility"
                                                                                      : "";
    versionSummary = "OpenGL " + std::to_string(GLAD_VERSION_MAJOR(loadedVersion)) + "." +
                     std::to_string(GLAD_VERSION_MINOR(loadedVersion)) + profileName + ", GLSL " +
                     DottedShadingLanguageVersion(shaderVersion);

    const float quadVertices[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    const unsigned int quadIndices[] = {0, 1, 2, 0, 2, 3};
    glGenVertexArrays(1, &quadVertexArray);
    glBindVertexArray(quadVertexArray);
    glGenBuffers(1, &quadVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quadVertices), quadVertices, GL_STATIC_DRAW);
    // Bound while the vertex array is: the index buffer belongs to it.
    glGenBuffers(1, &quadIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quadIndices), quadIndices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vec2), nullptr);

    glGenVertexArrays(1, &lineVertexArray);
    glBindVertexArray(lineVertexArray);
    glGenBuffers(1, &linePositionBuffer);
    glGenBuffers(1, &lineColourBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, linePositionBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vec2), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, lineColourBuffer);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);

    LoadImage(whiteTexture, kGameImageFiles[static_cast<int>(GameImage::White)].fileName, kFileChannels);

    cameraZoom = 10.0f;
    cameraPosition = {0.0f, 0.0f};
    cameraRotation = 0.0f;
    UpdateCamera();

    glUseProgram(spriteProgram);
    glBindVertexArray(quadVertexArray);
}

void Renderer::BuildPrograms()
{
    // As written first; then, if that fails on a context that offers an older shading language,
    // the same sources at the context's version, which is all they need.
    const int writtenVersion = SourceShadingLanguageVersion(kSpriteVertexShader);
    const int contextVersion = ParseShadingLanguageVersion(GlString(GL_SHADING_LANGUAGE_VERSION));
    int versions[2] = {writtenVersion, 0};
    int versionCount = 1;
    if (contextVersion > 0 && contextVersion < writtenVersion)
        versions[versionCount++] = contextVersion;

    shaderVersion = 0;
    shaderVersionLine.clear();
    std::string report;
    for (int attempt = 0; attempt < versionCount; ++attempt)
    {
        glDeleteProgram(spriteProgram);
        glDeleteProgram(lineProgram);
        report.clear();
        spriteProgram = LinkProgram(kSpriteVertexShader, kSpriteFragmentShader, versions[attempt], report);
        lineProgram = LinkProgram(kLineVertexShader, kLineFragmentShader, versions[attempt], report);
        if (report.empty())
        {
            shaderVersion = versions[attempt];
            shaderVersionLine = "#version " + std::to_string(shaderVersion) + " core";
            break;
        }
    }
    // Only the last attempt's failures are news; the program goes on with what it has.
    if (!report.empty())
        std::cout << report << std::flush;

    glUseProgram(spriteProgram);
    spriteColourLocation = glGetUniformLocation(spriteProgram, "_Colour");
    spriteModelLocation = glGetUniformLocation(spriteProgram, "_Model");
    spriteViewProjectionLocation = glGetUniformLocation(spriteProgram, "_ViewProjection");
    glUniform1i(glGetUniformLocation(spriteProgram, "_Texture"), 0);

    glUseProgram(lineProgram);
    lineViewProjectionLocation = glGetUniformLocation(lineProgram, "_ViewProjection");
}

void Renderer::Shutdown()
{
    // Safe twice and after a failed Init: the window exists exactly while everything else does.
    if (window == nullptr)
        return;
    glfwMakeContextCurrent(window);

    // The textures live in this context, so they must go before the context does.
    whiteTexture.Free();
    for (int i = 0; i < kGameImageCount; ++i)
    {
        imageTextures[i].Free();
        imageRequested[i] = false;
    }
    glDeleteBuffers(1, &quadVertexBuffer);
    glDeleteBuffers(1, &quadIndexBuffer);
    glDeleteBuffers(1, &linePositionBuffer);
    glDeleteBuffers(1, &lineColourBuffer);
    glDeleteVertexArrays(1, &quadVertexArray);
    glDeleteVertexArrays(1, &lineVertexArray);
    glDeleteProgram(lineProgram);
    glDeleteProgram(spriteProgram);
    quadVertexBuffer = quadIndexBuffer = linePositionBuffer = lineColourBuffer = 0;
    quadVertexArray = lineVertexArray = 0;
    lineProgram = spriteProgram = 0;

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);

    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

void Renderer::UpdateCamera()
{
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    // A minimised window has no aspect ratio; the last one is kept so the camera stays finite.
    if (width > 0 && height > 0)
        aspectRatio = static_cast<float>(width) / static_cast<float>(height);

    view = Translate(Rotate(Mat4::Identity(), cameraRotation, kScreenAxis),
                     Vec3{cameraPosition.x, cameraPosition.y, -1.0f});
    projection = Mat4::Orthographic(-cameraZoom * aspectRatio, cameraZoom * aspectRatio, -cameraZoom, cameraZoom,
                                    0.0f, 100.0f);

    const Mat4 viewProjection = projection * view;
    glUseProgram(spriteProgram);
    glUniformMatrix4fv(spriteViewProjectionLocation, 1, GL_FALSE, viewProjection.Data());
    glUseProgram(lineProgram);
    glUniformMatrix4fv(lineViewProjectionLocation, 1, GL_FALSE, viewProjection.Data());
}

void Renderer::DrawSprite(const Texture* texture, Vec2 position, float width, float height, float rotationDegrees,
                          const Vec3& colour)
{
    glUseProgram(spriteProgram);
    glBindVertexArray(quadVertexArray);
    glUniform3f(spriteColourLocation, colour.x, colour.y, colour.z);

    if (texture == nullptr)
        texture = &whiteTexture;
    // An unloaded texture binds nothing: the sprite samples whatever is bound.
    if (texture->loaded)
    {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture->id);
    }

    Mat4 model = Translate(Mat4::Identity(), Vec3{position.x, position.y, 0.0f});
    model = Rotate(model, rotationDegrees * kDegreesToRadians, kScreenAxis);
    model = Scale(model, Vec3{width, height, 1.0f});
    glUniformMatrix4fv(spriteModelLocation, 1, GL_FALSE, model.Data());
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
}

void Renderer::DrawLine(Vec2 from, Vec2 to, const Vec3& colour)
{
    linePositions.push_back(from);
    linePositions.push_back(to);
    lineColours.push_back(colour);
    lineColours.push_back(colour);
}

void Renderer::FlushLines()
{
    if (linePositions.empty())
        return;
    glUseProgram(lineProgram);
    glBindVertexArray(lineVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, linePositionBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(linePositions.size() * sizeof(Vec2)), linePositions.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, lineColourBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineColours.size() * sizeof(Vec3)), lineColours.data(),
                 GL_DYNAMIC_DRAW);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(linePositions.size()));
    // clear() keeps the storage for the next frame.
    linePositions.clear();
    lineColours.clear();
}

const Texture& Renderer::ImageTexture(GameImage image)
{
    const int index = static_cast<int>(image);
    if (image == GameImage::White || index < 0 || index >= kGameImageCount)
        return whiteTexture;
    if (!imageRequested[index])
    {
        imageRequested[index] = true;
        LoadImage(imageTextures[index], kGameImageFiles[index].fileName, UploadFormat(index));
    }
    return imageTextures[index];
}

Vec2 Renderer::CursorToWorld() const
{
    double x = 0.0;
    double y = 0.0;
    int width = 0;
    int height = 0;
    glfwGetCursorPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    // A minimised window has no pixels to map: answer with the point at the centre of the view.
    double nx = 0.0;
    double ny = 0.0;
    if (width > 0 && height > 0)
    {
        nx = x / width * 2.0 - 1.0;
        ny = -(y / height * 2.0 - 1.0);
    }
    const Vec4 world =
        Inverse(projection * view) * Vec4{static_cast<float>(nx), static_cast<float>(ny), 0.0f, 1.0f};
    return {world.x, world.y};
}
