#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

// A file the programs write, which appears whole or not at all. Every file the programs write
// (tables, pictures, saved runs, organisms and tracks) goes through it.
//
// Open creates a temporary file next to the destination (so that the final rename stays within
// one file system); the caller writes to `stream`; Commit flushes it to disk and renames it over
// the destination. A run that fails, or is ended by a signal (see RemoveOutputFilesOnInterrupt),
// removes the temporary file and the folders Open made for it, and leaves no partial output.
// What a process killed outright (SIGKILL) leaves, Open removes: the destination's temporaries
// named by a process id that no longer exists.
//
// What the destination names is kept: through a symbolic link the file is written beside the
// link's target and renamed over it, so the link stays; a destination that exists and is not a
// regular file (a pipe, a terminal, /dev/null) cannot be replaced and is written directly; the
// file that standard output or standard error already writes to (`--csv /dev/stdout >run.txt`)
// is appended to, after what the program printed there. Main thread only.
class OutputFile
{
public:
    std::string path;             // destination, as given
    std::string temporaryPath;    // the file being written; empty when none is open or when writing directly
    std::FILE* stream = nullptr;  // open between Open and Commit or Discard
    int writeError = 0;           // errno of the first write to stream that failed, 0 when none

    OutputFile() = default;
    // Neither copied nor moved: the stream's write function holds the object's address.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the destination's missing parent folders and the temporary file. Returns an
    // error message naming the path, or an empty string; on error nothing is left behind.
    std::string Open(const std::string& destination);
    // Flushes and closes the stream and renames the file to its destination. Returns an error
    // message with the system's reason for the first failed write ("No space left on device"),
    // or an empty string. On error the temporary file and the folders Open made are removed.
    std::string Commit();
    // Closes the stream and removes the temporary file and the folders Open made, if any.
    void Discard();

private:
    int descriptor = -1;      // under stream, which writes through WriteBytes
    std::string madeFolder;   // the outermost folder Open created; empty when it created none
    std::string renameTarget; // what Commit renames over: the destination, or a link's target
    bool direct = false;      // writing to the destination itself, with no temporary file

    // Open's two ways: writing path itself (a pipe, a device, a standard stream's file, appended
    // to when append), or a new temporary file beside renameTarget, in the folders madeFolder
    // names, made here.
    std::string OpenDirect(bool append);
    std::string OpenTemporary();
    std::string OpenStream(int openedDescriptor);
    void RemoveMadeFolders();
    static ssize_t WriteBytes(void* file, const char* bytes, size_t size);
    // A seekable stream, so that a video's container can fill in its index at the end; a pipe
    // or a terminal written directly refuses, as lseek does.
    static int SeekBytes(void* file, off64_t* offset, int whence);
    static int CloseDescriptor(void* file);
};

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they are closed. Call first
// in main: a closed standard descriptor would otherwise be handed to the next file opened, an
// output file, and whatever the program prints would land in it.
void OpenStandardDescriptors();

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove every open temporary
// file, and the folders made for it, before the process ends by the signal as it would have
// without them. A signal ignored when the program started (SIGHUP under nohup, SIGINT in a
// script's background job) stays ignored.
void RemoveOutputFilesOnInterrupt();

// Whether path can be written, checked before a run so that a bad path refuses it rather than
// losing its result: its folders are made and a temporary file is tried there and discarded.
// Returns "" or the one-line reason.
std::string CheckWritable(const std::string& path);

// Whether a and b name the same file, so that an output never replaces an input: the same
// device and inode when both exist; when neither exists yet, the same path once links, "." and
// ".." are resolved. An empty name is no file.
bool SameFile(const std::string& a, const std::string& b);

// Whether Open(path) would write a new file and rename it into place (path is missing or a
// regular file that is not a standard stream's), the only kind of destination that can be
// sought back into and finished, as a video's container needs. Returns "" or the one-line
// reason (a folder, a pipe or a device, the standard output's file).
std::string CheckSeekable(const std::string& path);

// Removes, in folder, the hidden temporaries Open leaves when its process is killed outright,
// of every name ownsName accepts: for outputs whose names change from run to run (a clip per
// generation), which Open of one name would never find.
void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view name)>& ownsName);
