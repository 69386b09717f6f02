#pragma once

#include <string>
#include <vector>

#include "games/GameCanvas.h"

// The games' image files, read with no window: the OpenGL renderer uploads them as textures and
// the cairo canvas draws them into pictures, both from the same decoded pixels.

// The file of each GameImage, in GameImage order, and whether it is always read with four
// channels (the car keeps its transparent surroundings) or with the file's own count.
struct GameImageFile
{
    const char* fileName;
    bool forceAlpha;
};
inline constexpr GameImageFile kGameImageFiles[kGameImageCount] = {
    {"white.png", false},
    {"bird.png", false},
    {"car.png", true},
    {"minecart.png", false},
};

// Decoded pixels, rows top first unless read flipped; channels bytes per pixel, no padding.
struct ImagePixels
{
    int width = 0;
    int height = 0;
    int channels = 0;                // 1 to 4: grey, grey and alpha, RGB, RGBA
    std::vector<unsigned char> data; // width * height * channels bytes; empty when not read
};

// Reads an image file (PNG and the other formats stb_image knows). requestedChannels 1 to 4
// converts to that many, 0 keeps the file's own. flipRows puts the bottom row first, as OpenGL
// wants it. False, with pixels left empty, for a missing or damaged file. Any thread.
bool ReadImageFile(const std::string& path, int requestedChannels, bool flipRows, ImagePixels& pixels);

// Says on standard error, in one line, that the image at path could not be read and that what
// uses it is drawn plain: a program copied away from its images still runs, and says why its
// sprites are boxes.
void ReportUnreadableImage(const std::string& path);

// Where the image file fileName is read from: the folder of the running program, whatever the
// working folder; the bare name (the working folder) when it is not there.
std::string ImagePath(const char* fileName);
