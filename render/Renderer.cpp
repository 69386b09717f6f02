#include "render/Renderer.h"

#include <iostream>
#include <stdexcept>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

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

// A failed shader or program is reported (heading, then the driver's log) and the program
// carries on with whatever objects it has.
void ReportFailure(unsigned int object, GLenum status, PFNGLGETSHADERIVPROC getStatus,
                   PFNGLGETSHADERINFOLOGPROC getLog, const char* heading)
{
    int success = 0;
    getStatus(object, status, &success);
    if (success)
        return;
    char log[kInfoLogSize] = {};
    getLog(object, kInfoLogSize, nullptr, log);
    std::cout << heading << log << std::endl;
}

unsigned int CompileShader(GLenum stage, const char* source)
{
    const unsigned int shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    ReportFailure(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog,
                  stage == GL_FRAGMENT_SHADER ? "Failed to recompile frag shader:\n"
                                              : "Failed to recompile vert shader:\n");
    return shader;
}

unsigned int LinkProgram(const char* vertexSource, const char* fragmentSource)
{
    const unsigned int fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    const unsigned int vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource);
    const unsigned int program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    ReportFailure(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog,
                  "Failed to link shader program:\n");
    glUseProgram(program);
    // Deleting now only flags them: they go when the program does.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}
} // namespace

void Renderer::Init()
{
    if (!glfwInit())
        throw std::runtime_error("Something went wrong!");

    glfwWindowHint(GLFW_SAMPLES, 4);
    window = glfwCreateWindow(kWindowWidth, kWindowHeight, "hello there", nullptr, nullptr);
    if (window == nullptr)
    {
        glfwTerminate();
        throw std::runtime_error("Something went wrong!");
    }
    glfwMaximizeWindow(window);
    glfwMakeContextCurrent(window);

    if (!gladLoadGL(glfwGetProcAddress))
    {
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
        throw std::runtime_error("Something went wrong!");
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

    spriteProgram = LinkProgram(kSpriteVertexShader, kSpriteFragmentShader);
    spriteColourLocation = glGetUniformLocation(spriteProgram, "_Colour");
    spriteModelLocation = glGetUniformLocation(spriteProgram, "_Model");
    spriteViewProjectionLocation = glGetUniformLocation(spriteProgram, "_ViewProjection");
    glUniform1i(glGetUniformLocation(spriteProgram, "_Texture"), 0);

    lineProgram = LinkProgram(kLineVertexShader, kLineFragmentShader);
    lineViewProjectionLocation = glGetUniformLocation(lineProgram, "_ViewProjection");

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
