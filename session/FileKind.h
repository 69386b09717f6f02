#pragma once

#include <string>

// Which of the workbench's own files a path holds, told by what the file says it is (its
// "format"), never by its name: a run saved as "notes.json" is still a run. Saves ask it
// before they replace anything.
enum class FileKind
{
    Missing,  // nothing there yet
    Run,      // a run file (RunFile.h)
    Organism, // an organism file (OrganismFile.h)
    Track,    // a track file (TrackFile.h)
    Other,    // anything else: another program's file, a damaged one, a folder, a device
};

// Reads the file at path (following links) far enough to know its kind.
FileKind KindOfFile(const std::string& path);

// "run", "organism", "track"; "other" and "missing" for the rest.
const char* FileKindName(FileKind kind);
