/*
 * Tells a file's kind from the "format" string inside it. The path is stat'ed, and a regular file
 * is read whole up to the saved-file limit, parsed as JSON or CBOR, and its format compared with
 * the three known names. Any failure along the way yields Other rather than an error text.
 */
#include "session/FileKind.h"

#include <cerrno>

#include <sys/stat.h>

#include "session/DocumentReader.h"
#include "session/FileCodec.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/TrackFile.h"

FileKind KindOfFile(const std::string& path)
{
    struct stat status;
    // Only a path that does not exist is Missing; any other stat failure is Other.
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    if (!S_ISREG(status.st_mode))
        return FileKind::Other;
    std::string bytes;
    if (!ReadWholeFile(path, kMaxSavedFileBytes, bytes).empty())
        return FileKind::Other;
    // The two JSON kinds open with a brace; a run is one CBOR item, which never starts with one.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    nlohmann::json document;
    // An empty or all-whitespace file has no first byte and goes to the CBOR parser.
    const std::string error = first != std::string::npos && bytes[first] == '{' ? ParseJsonDocument(bytes, document)
                                                                                : ParseCborDocument(bytes, document);
    if (!error.empty() || !document.is_object())
        return FileKind::Other;
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string())
        return FileKind::Other;
    const std::string& name = format->get_ref<const std::string&>();
    if (name == kRunFormat)
        return FileKind::Run;
    if (name == kOrganismFormat)
        return FileKind::Organism;
    if (name == kTrackFormat)
        return FileKind::Track;
    return FileKind::Other;
}

const char* FileKindName(FileKind kind)
{
    switch (kind)
    {
    case FileKind::Run:
        return "run";
    case FileKind::Organism:
        return "organism";
    case FileKind::Track:
        return "track";
    case FileKind::Missing:
        return "missing";
    case FileKind::Other:
        break;
    }
    return "other";
}
