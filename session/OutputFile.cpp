#include "session/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The temporary files a signal handler has to remove, with the outermost folder made for each.
// The paths are written by the main thread while a slot is free, then the slot is marked in
// use; the handler, which may run on any thread and may only call async-signal-safe functions,
// reads the paths of the slots in use. Lock-free atomics are safe in a handler; plain
// character arrays need no allocation.
constexpr int kSlots = 8;
constexpr size_t kPathCapacity = 4096;
char slotPaths[kSlots][kPathCapacity];
char slotFolders[kSlots][kPathCapacity]; // empty when Open made no folder
std::atomic<int> slotInUse[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void ClaimSlot(const std::string& temporaryPath, const std::string& madeFolder)
{
    if (temporaryPath.size() >= kPathCapacity || madeFolder.size() >= kPathCapacity)
        return;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        // Claimed (2) before the paths are written, so that a writer on another thread (the
        // workbench films clips on a worker) never takes the same slot; in use (1) once whole.
        int free = 0;
        if (slotInUse[slot].compare_exchange_strong(free, 2))
        {
            std::memcpy(slotPaths[slot], temporaryPath.c_str(), temporaryPath.size() + 1);
            std::memcpy(slotFolders[slot], madeFolder.c_str(), madeFolder.size() + 1);
            slotInUse[slot].store(1);
            return;
        }
    }
}

void ReleaseSlot(const std::string& temporaryPath)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load() == 1 && temporaryPath == slotPaths[slot])
            slotInUse[slot].store(0);
}

extern "C" void RemoveAndReraise(int signalNumber)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load() == 1)
            unlink(slotPaths[slot]);
    // Then the folders, innermost first, once no temporary file is left in them. The path is
    // cut back one name at a time in place: the process is ending.
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (slotInUse[slot].load() != 1)
            continue;
        char* folder = slotPaths[slot];
        const size_t outermost = std::strlen(slotFolders[slot]);
        size_t length = std::strlen(folder);
        while (outermost > 0 && length > outermost)
        {
            while (length > 0 && folder[length - 1] != '/')
                --length;
            if (length == 0)
                break;
            folder[--length] = '\0';
            if (length >= outermost)
                rmdir(folder);
        }
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::string Describe(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + std::strerror(error);
}

// The file standard output or standard error writes to, when it is a regular file.
bool IsStandardOutputOrError(const struct stat& target)
{
    for (int descriptor : {STDOUT_FILENO, STDERR_FILENO})
    {
        struct stat standard;
        if (fstat(descriptor, &standard) == 0 && S_ISREG(standard.st_mode) && standard.st_dev == target.st_dev &&
            standard.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// The file a chain of symbolic links ends at, which may not exist yet; path itself when it is
// not a link.
fs::path FollowLinks(const fs::path& path)
{
    fs::path resolved = path;
    // The system's own limit on links followed in one lookup; beyond it rename fails with a message.
    for (int hop = 0; hop < 40; ++hop)
    {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(resolved, error)))
            break;
        const fs::path next = fs::read_symlink(resolved, error);
        if (error)
            break;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    return resolved;
}

// Removes the hidden temporaries in folder (".NAME.PID.N") of a name ownsName accepts whose
// process no longer exists: what a run killed with SIGKILL, or by a power cut, left behind. A
// process that lives (this one, another run writing the same file) keeps its own; a name that
// is not exactly of that form is not ours and stays.
void RemoveDeadTemporaries(const fs::path& folder, const std::function<bool(std::string_view)>& ownsName)
{
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end; !error && entry != end;
         entry.increment(error))
    {
        const std::string file = entry->path().filename().string();
        // ".NAME.PID.N": the last two dots part the process id and the counter from the name.
        const size_t counterDot = file.find_last_of('.');
        if (!file.starts_with(".") || counterDot == std::string::npos || counterDot == 0)
            continue;
        const size_t pidDot = file.find_last_of('.', counterDot - 1);
        if (pidDot == std::string::npos || pidDot < 2)
            continue;
        const std::string_view pidText = std::string_view(file).substr(pidDot + 1, counterDot - pidDot - 1);
        if (!digits(pidText) || !digits(std::string_view(file).substr(counterDot + 1)) ||
            !ownsName(std::string_view(file).substr(1, pidDot - 1)))
            continue;
        const long long pid = std::stoll(std::string(pidText));
        if (pid <= 0 || pid > 0x7fffffff || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // alive, or not ours to ask about
        if (entry->is_regular_file(error) && !entry->is_symlink(error))
            fs::remove(entry->path(), error);
        error.clear();
    }
}

// The outermost of folder and its ancestors that does not exist; empty when folder exists.
fs::path OutermostMissing(const fs::path& folder)
{
    std::error_code error;
    fs::path outermostMissing;
    for (fs::path ancestor = folder; !ancestor.empty() && !fs::exists(ancestor, error);
         ancestor = ancestor.parent_path())
    {
        outermostMissing = ancestor;
        if (ancestor == ancestor.parent_path())
            break;
    }
    return outermostMissing;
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
    writeError = 0;
    direct = false;
    if (destination.empty())
        return "no file name given";

    struct stat existing;
    if (stat(destination.c_str(), &existing) == 0)
    {
        if (S_ISDIR(existing.st_mode))
            return "\"" + destination + "\" is a folder, not a file";
        // A pipe, a terminal or a device cannot be replaced by a file; the file a standard
        // stream writes to keeps what the program printed there before.
        const bool standardStream = S_ISREG(existing.st_mode) && IsStandardOutputOrError(existing);
        if (!S_ISREG(existing.st_mode) || standardStream)
            return OpenDirect(standardStream);
    }
    else if (errno != ENOENT)
    {
        return Describe("cannot write", destination, errno);
    }

    // Through a link, the file is replaced beside the link's target so that the link stays.
    renameTarget = FollowLinks(destination).string();
    madeFolder = OutermostMissing(fs::path(renameTarget).parent_path()).string();
    return OpenTemporary();
}

std::string OutputFile::OpenDirect(bool append)
{
    const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int opened = open(path.c_str(), flags);
    if (opened < 0)
        return Describe("cannot write", path, errno);
    direct = true;
    return OpenStream(opened);
}

std::string OutputFile::OpenTemporary()
{
    const fs::path target = renameTarget;
    const fs::path folder = target.parent_path();
    std::error_code error;
    // The handler learns the temporary file's name and the folders before they exist, so that
    // a signal at any moment finds them. The name holds the process id: one left by an earlier
    // process that had the same id is not anyone's work.
    const std::string name = target.filename().string();
    RemoveDeadTemporaries(folder, [&name](std::string_view owned) { return owned == name; });
    static unsigned counter = 0;
    for (;;)
    {
        temporaryPath = (folder / ("." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                                   std::to_string(counter++)))
                            .string();
        ClaimSlot(temporaryPath, madeFolder);
        if (!madeFolder.empty())
        {
            fs::create_directories(folder, error);
            if (error)
            {
                Discard();
                return "cannot create the folder \"" + folder.string() + "\" for \"" + path + "\": " +
                       error.message();
            }
        }
        // Created with the mode any new file gets.
        const int opened = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (opened >= 0)
            return OpenStream(opened);
        const int openError = errno;
        ReleaseSlot(temporaryPath);
        temporaryPath.clear();
        if (openError != EEXIST)
        {
            Discard();
            return Describe("cannot write", path, openError);
        }
    }
}

std::string OutputFile::OpenStream(int openedDescriptor)
{
    descriptor = openedDescriptor;
    // A stream of our own over the descriptor, so that the reason for a failed write (a full
    // disk) is kept until Commit instead of being lost in the stream's error flag.
    const cookie_io_functions_t functions{nullptr, &OutputFile::WriteBytes, &OutputFile::SeekBytes,
                                          &OutputFile::CloseDescriptor};
    stream = fopencookie(this, "wb", functions);
    if (stream == nullptr)
    {
        const int cookieError = errno;
        close(descriptor);
        descriptor = -1;
        Discard();
        return Describe("cannot write", path, cookieError);
    }
    return {};
}

ssize_t OutputFile::WriteBytes(void* file, const char* bytes, size_t size)
{
    OutputFile& output = *static_cast<OutputFile*>(file);
    size_t written = 0;
    while (written < size)
    {
        const ssize_t count = write(output.descriptor, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            if (output.writeError == 0)
                output.writeError = count < 0 ? errno : ENOSPC;
            return -1;
        }
        written += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(written);
}

int OutputFile::SeekBytes(void* file, off64_t* offset, int whence)
{
    OutputFile& output = *static_cast<OutputFile*>(file);
    const off64_t position = lseek64(output.descriptor, *offset, whence);
    if (position < 0)
        return -1;
    *offset = position;
    return 0;
}

int OutputFile::CloseDescriptor(void* file)
{
    OutputFile& output = *static_cast<OutputFile*>(file);
    const int result = close(output.descriptor);
    if (result != 0 && output.writeError == 0)
        output.writeError = errno;
    output.descriptor = -1;
    return result;
}

std::string OutputFile::Commit()
{
    if (stream == nullptr)
        return "\"" + path + "\" was not opened";
    std::fflush(stream);
    // The data reaches the disk before the name does, so that a crash leaves the old file or
    // the new one, never an empty one.
    if (!direct && writeError == 0 && std::ferror(stream) == 0 && fsync(descriptor) != 0)
        writeError = errno;
    // A stream error with no failed write is a formatting error inside the C library.
    if (std::ferror(stream) != 0 && writeError == 0)
        writeError = EIO;
    std::fclose(stream);
    stream = nullptr;
    if (writeError != 0)
    {
        const std::string message = Describe("cannot write", path, writeError);
        Discard();
        return message;
    }
    if (!direct && std::rename(temporaryPath.c_str(), renameTarget.c_str()) != 0)
    {
        const std::string message = Describe("cannot create", path, errno);
        Discard();
        return message;
    }
    ReleaseSlot(temporaryPath);
    temporaryPath.clear();
    madeFolder.clear();
    direct = false;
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
    RemoveMadeFolders();
    direct = false;
}

void OutputFile::RemoveMadeFolders()
{
    if (madeFolder.empty())
        return;
    // Innermost first; a folder that holds something else by now stays.
    std::error_code error;
    const fs::path outermost(madeFolder);
    for (fs::path folder = fs::path(renameTarget).parent_path(); !folder.empty(); folder = folder.parent_path())
    {
        if (!fs::remove(folder, error) || folder == outermost || folder == folder.parent_path())
            break;
    }
    madeFolder.clear();
}

void OpenStandardDescriptors()
{
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    {
        if (fcntl(standard, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", standard == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open takes the lowest free descriptor, which is this one; dup2 is for certainty.
        if (opened >= 0 && opened != standard)
        {
            dup2(opened, standard);
            close(opened);
        }
    }
}

void RemoveOutputFilesOnInterrupt()
{
    // SIGPIPE too: `evolve ... | head` ends the run when the reader goes away.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    {
        struct sigaction previous;
        if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

std::string CheckWritable(const std::string& path)
{
    OutputFile probe;
    std::string error = probe.Open(path);
    probe.Discard();
    return error;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat first;
    struct stat second;
    const bool firstExists = stat(a.c_str(), &first) == 0;
    const bool secondExists = stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists || secondExists)
        return false;
    // Where a write would land: through the links, as Open replaces a link's target.
    // From the root: a relative name none of whose parts exist would otherwise stay relative.
    const auto landing = [](const std::string& name) {
        std::error_code error;
        const fs::path followed = fs::absolute(FollowLinks(name), error);
        fs::path resolved = fs::weakly_canonical(followed, error);
        if (error)
            resolved = followed.lexically_normal();
        return resolved;
    };
    return landing(a) == landing(b);
}

std::string CheckSeekable(const std::string& path)
{
    struct stat existing;
    if (stat(path.c_str(), &existing) != 0)
        return errno == ENOENT ? "" : Describe("cannot write", path, errno);
    if (S_ISDIR(existing.st_mode))
        return "\"" + path + "\" is a folder, not a file";
    if (!S_ISREG(existing.st_mode))
        return "\"" + path + "\" is a pipe or a device, which cannot be sought in to finish the file";
    if (IsStandardOutputOrError(existing))
        return "\"" + path + "\" is the file the standard output or error writes to, which cannot be replaced";
    return "";
}

void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view name)>& ownsName)
{
    RemoveDeadTemporaries(fs::path(folder), ownsName);
}
