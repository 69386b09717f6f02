/*
 * Writes each fuzz input over one file per process and returns its path, fixed on the first call:
 * /dev/shm when present, else the temporary folder, with the process id in the name.
 */
#include "fuzz/FuzzInputFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

const std::string& WriteFuzzInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        return (folder / ("workbench-fuzz-" + std::to_string(getpid()))).string();
    }();
    // Registered once; it removes the file at normal exit.
    static const bool removedAtExit = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)removedAtExit;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort(); // the harness, not the reader, failed
    return path;
}
