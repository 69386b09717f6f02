#include "canvas/ImageFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <stb_image.h>

bool ReadImageFile(const std::string& path, int requestedChannels, bool flipRows, ImagePixels& pixels)
{
    pixels = ImagePixels{};
    int width = 0;
    int height = 0;
    int fileChannels = 0;
    // The thread-local setting: two threads reading pictures the opposite way round never mix.
    stbi_set_flip_vertically_on_load_thread(flipRows ? 1 : 0);
    unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &fileChannels, requestedChannels);
    if (decoded == nullptr)
        return false;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = requestedChannels != 0 ? requestedChannels : fileChannels;
    pixels.data.assign(decoded, decoded + static_cast<size_t>(width) * static_cast<size_t>(height) *
                                              static_cast<size_t>(pixels.channels));
    stbi_image_free(decoded);
    return true;
}

void ReportUnreadableImage(const std::string& path)
{
    std::fprintf(stderr, "Cannot load the image %s: sprites that use it are drawn plain\n", path.c_str());
}

std::string ImagePath(const char* fileName)
{
    // The build copies the images next to the program; an installed program finds them in the
    // data folder, by the same relative path from its own folder wherever the tree was installed.
    // The folder the program was started from has nothing to do with either. Programs built
    // elsewhere (the test programs) find them in the working folder instead.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fileName;
    for (const std::filesystem::path& folder :
         {program.parent_path(), program.parent_path() / WORKBENCH_INSTALLED_IMAGES})
    {
        const std::filesystem::path candidate = folder / fileName;
        if (std::filesystem::exists(candidate, error))
            return candidate.lexically_normal().string();
    }
    return fileName;
}
