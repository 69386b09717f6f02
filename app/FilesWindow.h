#pragma once

#include <string>

#include "session/FileKind.h"

class Application;

// What a "Files" operation did: the line the window shows, and whether it is a refusal or a
// failure, which the window draws in red.
struct FileOutcome
{
    std::string line;
    bool failed = false;
    // A save that found a file of its own kind at its path and wrote nothing: the window asks
    // before it replaces that file.
    bool asksToReplace = false;
};

// The "Files" tool window: its own state (the path being typed and the last outcome) and its
// drawing; the operations it starts are the application's (Application::SaveRun, OpenRun, ...),
// since they replace several parts at once. GUI thread.
struct FilesWindow
{
    // Where saves go by default: runs in it, organisms and tracks in folders of their own inside
    // it (kOrganismFolder, kTrackFolder). The list shows what the three hold.
    std::string folder = "runs/";
    static constexpr const char* kOrganismFolder = "organisms/";
    static constexpr const char* kTrackFolder = "tracks/";

    char path[512] = "";         // the text field: a file to open, or where to save
    FileOutcome message;         // what the last operation did or why it failed
    std::string pendingRun;      // a run file waiting for "Open Run?" to be confirmed
    FileKind pendingKind = FileKind::Missing; // a save waiting for "Replace File?", and where
    std::string pendingSave;
    // Files the session read and keeps reading from, which no save replaces; "" when none.
    std::string openedRun;       // the run last opened
    std::string openedTrack;     // the track last opened

    static constexpr int kListRows = 6; // rows of the file list; it scrolls past them
    static constexpr int kMessageLines = 3; // lines kept for the outcome; a longer one scrolls

    // Builds app.files's window for this frame, inside a GUI frame.
    static void Draw(Application& app);

    // The file extension of each kind saved here (".run", ".organism.json", ".track.json").
    static const char* ExtensionOf(FileKind kind);

    // Where a save of kind goes when path is typed: path itself when its name ends as that kind's
    // do (its extension, or plain ".json" for organisms and tracks); a new file named stem and
    // the kind's extension in path when path names a folder (ends with '/' or is one), else in
    // the kind's own folder, with "-2", "-3", ... before the extension when the name is taken.
    std::string SaveTarget(const std::string& path, FileKind kind, const std::string& stem) const;
};
