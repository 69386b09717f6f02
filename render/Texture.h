#pragma once

#include <string>

// One image file decoded with stb_image and uploaded as an OpenGL two-dimensional texture.
// GUI thread only, with the window's OpenGL context current. Loading while no context is
// current fails silently, like a missing file.
class Texture
{
public:
    std::string filePath;    // path of the last Load, set even when it failed; empty after Free
    unsigned int id = 0;     // OpenGL texture name; 0 when not loaded
    int width = 0;           // image size in pixels, as decoded; 0 after Free
    int height = 0;
    unsigned int format = 0; // upload format: GL_RED, GL_RG, GL_RGB or GL_RGBA
    bool loaded = false;     // an OpenGL texture exists for this object

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    // requestedFormat: GL_RED (6403), GL_RG (33319), GL_RGB (6407) or GL_RGBA (6408) ask for
    // 1 to 4 channels; any other value (the callers use 6409) keeps the file's own count.
    // Returns true when the texture was created.
    bool Load(const std::string& path, unsigned int requestedFormat);
    // Deletes the OpenGL texture, if any, and forgets the image.
    void Free();
};
