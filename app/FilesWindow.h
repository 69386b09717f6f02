#pragma once

#include <string>

class Application;

// The "Files" tool window: its own state (the path being typed and the last outcome) and its
// drawing; the operations it starts are the application's (Application::SaveRun, OpenRun, ...),
// since they replace several parts at once. GUI thread.
struct FilesWindow
{
    static constexpr const char* kFolder = "runs/"; // where paths start and the list looks
    char path[512] = "runs/";    // the text field
    std::string message;         // one line: what the last operation did or why it failed
    std::string pendingRun;      // a run file waiting for "Open run?" to be confirmed

    static constexpr int kListRows = 8; // rows of the file list shown before it scrolls

    // Builds app.files's window for this frame, inside a GUI frame.
    static void Draw(Application& app);

    // Where a save of path goes: path itself when it names a file; when it names a folder
    // (ends with '/' or is one), a new file in it named stem + extension, with "-2", "-3", ...
    // before the extension when that name is taken.
    static std::string SaveTarget(const std::string& path, const std::string& stem, const char* extension);
};
