#pragma once

#include <cstdio>
#include <string>

// A result file that appears whole or not at all. Open creates a temporary file next to the
// destination (so that the final rename stays within one file system); the caller writes to
// `stream`; Commit renames the temporary file over the destination. A run that fails, or is
// ended by a signal (see RemoveOutputFilesOnInterrupt), removes the temporary file and leaves
// no partial output. Main thread only.
class OutputFile
{
public:
    std::string path;             // destination
    std::string temporaryPath;    // the file being written; empty when none is open
    std::FILE* stream = nullptr;  // open on temporaryPath between Open and Commit or Discard

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the destination's missing parent folders and the temporary file. Returns an
    // error message naming the path, or an empty string.
    std::string Open(const std::string& destination);
    // Flushes and closes the stream and renames the file to its destination. Returns an error
    // message (the temporary file is then removed), or an empty string.
    std::string Commit();
    // Closes and removes the temporary file, if any.
    void Discard();
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove every open temporary
// file before the process ends by the signal as it would have without them.
void RemoveOutputFilesOnInterrupt();
