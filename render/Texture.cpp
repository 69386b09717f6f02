#include "render/Texture.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "canvas/ImageFile.h"

namespace
{
// A texture may be asked for before a window exists or after it is gone: with no current
// context there is nothing to upload to, and no GL call may be made.
bool HasContext()
{
    return glad_glGenTextures != nullptr && glfwGetCurrentContext() != nullptr;
}

int RequestedChannels(unsigned int requestedFormat)
{
    switch (requestedFormat)
    {
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0; // the file's own count
    }
}
} // namespace

Texture::~Texture()
{
    Free();
}

bool Texture::Load(const std::string& path, unsigned int requestedFormat)
{
    if (loaded)
        Free();
    filePath = path;
    if (!HasContext())
        return false;

    const int requested = RequestedChannels(requestedFormat);
    // OpenGL puts texture coordinate (0, 0) at the first row in memory: the picture's bottom row.
    ImagePixels pixels;
    if (!ReadImageFile(path, requested, true, pixels))
        return false;
    width = pixels.width;
    height = pixels.height;
    const int channels = pixels.channels;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);

    int alignment = 4;
    switch (channels)
    {
    case 1: format = GL_RED; alignment = 1; break;
    case 2: format = GL_RG; alignment = 2; break;
    case 3: format = GL_RGB; alignment = 1; break;
    default: format = GL_RGBA; alignment = 4; break;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels.data.data());
    glGenerateMipmap(GL_TEXTURE_2D);

    loaded = true;
    return true;
}

void Texture::Free()
{
    if (!loaded)
        return;
    // Without a context the texture went with it; only the bookkeeping is left to clear.
    if (HasContext())
        glDeleteTextures(1, &id);
    loaded = false;
    width = 0;
    height = 0;
    id = 0;
    filePath.clear();
}
