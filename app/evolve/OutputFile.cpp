/*
 * Writes a file through a hidden temporary file in the destination's folder, which replaces the
 * destination only when Commit succeeds, so a failed write leaves the destination as it was. Open
 * creates the folder and the temporary file, and Commit flushes, closes and renames it. Discard,
 * also run by the destructor and at the start of Open, removes whatever is pending. Each pending
 * path is also copied into a fixed table, so the handler that RemoveOutputFilesOnInterrupt
 * installs can unlink it on SIGINT or SIGTERM.
 */
#include "app/evolve/OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The temporary files a signal handler has to remove. Written by the main thread only while
// no slot is marked in use; read by the handler, which may only call async-signal-safe
// functions, hence plain character arrays.
constexpr int kSlots = 4;
constexpr size_t kPathCapacity = 4096;
char slotPaths[kSlots][kPathCapacity];
volatile std::sig_atomic_t slotInUse[kSlots];

// Returns the slot it filled, or -1 when the path is too long or all four slots are in use.
int ClaimSlot(const std::string& temporaryPath)
{
    if (temporaryPath.size() >= kPathCapacity)
        return -1;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (slotInUse[slot] == 0)
        {
            // The path and its terminator are copied before the flag is set, so the handler never
            // reads a half-written slot.
            std::memcpy(slotPaths[slot], temporaryPath.c_str(), temporaryPath.size() + 1);
            slotInUse[slot] = 1;
            return slot;
        }
    }
    return -1;
}

void ReleaseSlot(const std::string& temporaryPath)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot] != 0 && temporaryPath == slotPaths[slot])
            slotInUse[slot] = 0;
}

// Unlinks every pending file, then restores the default action and raises the signal again, so the
// process ends as the signal alone would end it.
extern "C" void RemoveAndReraise(int signalNumber)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot] != 0)
            unlink(slotPaths[slot]);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string Describe(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + std::strerror(error);
}
} // namespace

OutputFile::~OutputFile()
{
    Discard();
}

std::string OutputFile::Open(const std::string& destination)
{
    // Discarding first means reopening drops an earlier uncommitted file; path is set before any
    // check so that Commit's message can name it.
    Discard();
    path = destination;
    const std::filesystem::path target(destination);
    std::error_code error;
    if (std::filesystem::is_directory(target, error))
        return "\"" + destination + "\" is a folder, not a file";
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty())
    {
        std::filesystem::create_directories(folder, error);
        if (error)
            return "cannot create the folder \"" + folder.string() + "\" for \"" + destination + "\": " +
                   error.message();
    }

    // The file sits beside the destination so the later rename stays on one filesystem; for
    // "out/a.json" the pattern is "out/.a.json.XXXXXX", and mkstemp replaces the X's in place.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return Describe("cannot write", destination, errno);
    // mkstemp makes the file private; the result gets the mode any new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);

    temporaryPath = pattern;
    stream = fdopen(descriptor, "wb");
    if (stream == nullptr)
    {
        // Saved before close and unlink can overwrite errno.
        const int fdopenError = errno;
        close(descriptor);
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
        return Describe("cannot write", destination, fdopenError);
    }
    ClaimSlot(temporaryPath);
    return {};
}

std::string OutputFile::Commit()
{
    if (stream == nullptr)
        return "\"" + path + "\" was not opened";
    int error = 0;
    // ferror catches a write that failed earlier even when the flush succeeds; its errno is lost
    // by then, so EIO is reported.
    if (std::ferror(stream) != 0)
        error = EIO;
    else if (std::fflush(stream) != 0)
        error = errno;
    // fclose runs even after an error so that the descriptor is released; only the first error is
    // kept.
    if (std::fclose(stream) != 0 && error == 0)
        error = errno;
    // Cleared before any Discard so that the stream is not closed twice.
    stream = nullptr;
    if (error != 0)
    {
        const std::string message = Describe("cannot write", path, error);
        Discard();
        return message;
    }
    // rename replaces the destination in one step, so readers see either the old file or the new
    // one.
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0)
    {
        const std::string message = Describe("cannot create", path, errno);
        Discard();
        return message;
    }
    ReleaseSlot(temporaryPath);
    temporaryPath.clear();
    return {};
}

void OutputFile::Discard()
{
    if (stream != nullptr)
    {
        std::fclose(stream);
        stream = nullptr;
    }
    if (!temporaryPath.empty())
    {
        unlink(temporaryPath.c_str());
        ReleaseSlot(temporaryPath);
        temporaryPath.clear();
    }
}

void RemoveOutputFilesOnInterrupt()
{
    std::signal(SIGINT, RemoveAndReraise);
    std::signal(SIGTERM, RemoveAndReraise);
}
