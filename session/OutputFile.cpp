#include "session/OutputFile.h"

#include <atomic>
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
// The temporary files a signal handler has to remove. A path is written by the main thread
// while its slot is free, then the slot is marked in use; the handler, which may run on any
// thread and may only call async-signal-safe functions, reads the paths of the slots in use.
// Lock-free atomics are safe in a handler; plain character arrays need no allocation.
constexpr int kSlots = 4;
constexpr size_t kPathCapacity = 4096;
char slotPaths[kSlots][kPathCapacity];
std::atomic<int> slotInUse[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int ClaimSlot(const std::string& temporaryPath)
{
    if (temporaryPath.size() >= kPathCapacity)
        return -1;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (slotInUse[slot].load() == 0)
        {
            std::memcpy(slotPaths[slot], temporaryPath.c_str(), temporaryPath.size() + 1);
            slotInUse[slot].store(1);
            return slot;
        }
    }
    return -1;
}

void ReleaseSlot(const std::string& temporaryPath)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load() != 0 && temporaryPath == slotPaths[slot])
            slotInUse[slot].store(0);
}

extern "C" void RemoveAndReraise(int signalNumber)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load() != 0)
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
    if (std::ferror(stream) != 0)
        error = EIO;
    else if (std::fflush(stream) != 0)
        error = errno;
    if (std::fclose(stream) != 0 && error == 0)
        error = errno;
    stream = nullptr;
    if (error != 0)
    {
        const std::string message = Describe("cannot write", path, error);
        Discard();
        return message;
    }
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
    // SIGPIPE too: `evolve ... | head` ends the run when the reader goes away.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signalNumber, RemoveAndReraise);
}
