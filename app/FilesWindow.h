#pragma once

#include <string>

// The "Files" tool window's own state: the path being typed and the last outcome. GUI thread.
struct FilesWindow
{
    static constexpr const char* kFolder = "runs/"; // where paths start and the list looks
    char path[512] = "runs/";    // the text field
    std::string message;         // one line: what the last operation did or why it failed
    std::string pendingRun;      // a run file waiting for "Open run?" to be confirmed
};
