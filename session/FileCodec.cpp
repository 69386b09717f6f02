/*
 * Moves the workbench's saved files between disk bytes and JSON values, and checks what a parsed
 * document claims to be. Settings travel both ways through one loop over SettingsTable(); each
 * row's kind chooses which pointer-to-member of Settings it reads or writes. Loading goes through
 * ReadDocumentSettings, which starts from defaults, and then SettingsFromJson, which checks each
 * row and finally checks the layer count against the size list. Floats pass through ReadableNumber
 * on the way out and through ReadFloat on the way in.
 */
#include "session/FileCodec.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include "games/RacerSystem.h"
#include "session/GameTable.h"
#include "session/OutputFile.h"

using nlohmann::json;

std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    // A regular file's size is known before a byte is read: an oversized one (a sparse file
    // costs nothing to make) is refused at once rather than after gigabytes of reading. The
    // count below still holds for what stat cannot size (a pipe, a file that grows).
    struct stat status;
    // If fstat fails or the path is not a regular file, the read loop's running count alone
    // enforces the limit.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode))
    {
        if (static_cast<uintmax_t>(status.st_size) > limit)
        {
            std::fclose(file);
            return "larger than " + std::to_string(limit) + " bytes";
        }
        bytes.reserve(static_cast<size_t>(status.st_size));
    }
    bytes.clear();
    char buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        // Checked before appending, so bytes never exceeds limit: with a limit of 10 and 8 bytes
        // already held, a further chunk of 3 is refused.
        if (bytes.size() + read > limit)
        {
            std::fclose(file);
            return "larger than " + std::to_string(limit) + " bytes";
        }
        bytes.append(buffer, read);
    }
    // errno is copied before fclose can change it; reaching end of file is not an error and
    // returns empty.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
        return std::strerror(error);
    return "";
}

std::string WriteWholeFile(const std::string& path, std::string_view bytes)
{
    OutputFile file;
    if (std::string error = file.Open(path); !error.empty())
        return error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size())
    {
        // errno is read before Discard, whose own calls could overwrite it.
        const std::string reason = std::strerror(errno);
        file.Discard();
        return "cannot write \"" + path + "\": " + reason;
    }
    return file.Commit();
}

std::string CheckFormat(const json& document, const char* formatName, int version)
{
    if (!document.is_object())
        return "not a " + std::string(formatName) + " file (no JSON object)";
    const auto format = document.find("format");
    // The format is tested before the version, so another kind of file is reported as that rather
    // than as a version problem.
    if (format == document.end() || !format->is_string() || *format != formatName)
        return "not a " + std::string(formatName) + " file (format is not \"" + formatName + "\")";
    const auto found = document.find("version");
    if (found == document.end() || !found->is_number_integer())
        return "no version number";
    // With version 2, a file saying 3 is refused as newer and one saying 0 as bad.
    const long long fileVersion = found->get<long long>();
    if (fileVersion > version)
        return "version " + std::to_string(fileVersion) + " is newer than this program reads (" +
               std::to_string(version) + ")";
    if (fileVersion < 1)
        return "bad version " + std::to_string(fileVersion);
    return "";
}

json SettingsToJson(const Settings& settings)
{
    json object = json::object();
    for (const SettingRow& row : SettingsTable())
    {
        switch (row.kind)
        {
        case SettingKind::Int:
        case SettingKind::Choice:
        case SettingKind::LayerCount:
            object[row.label] = settings.*row.intMember;
            break;
        case SettingKind::Float:
            object[row.label] = ReadableNumber(settings.*row.floatMember);
            break;
        case SettingKind::Switch:
            object[row.label] = settings.*row.boolMember;
            break;
        case SettingKind::Game:
        {
            const GameEntry* game = FindGame(settings.*row.intMember);
            // The Game row is saved by name, not by index, and is read back through FindGame by
            // name; an index with no row is written as an empty string.
            object[row.label] = game != nullptr ? game->comboText : "";
            break;
        }
        case SettingKind::LayerSizes:
            object[row.label] = settings.*row.listMember;
            break;
        }
    }
    return object;
}

namespace
{
std::string OutOfRange(const SettingRow& row)
{
    char range[96];
    std::snprintf(range, sizeof range, "%g to %g", row.min, row.max);
    return "setting \"" + std::string(row.label) + "\" is missing or not in " + range;
}

// Accepts only JSON integers, so 3 passes and 3.0 does not; result is left untouched on any
// failure.
bool ReadInteger(const json& value, double min, double max, int& result)
{
    if (!value.is_number_integer())
        return false;
    const long long number = value.get<long long>();
    if (static_cast<double>(number) < min || static_cast<double>(number) > max)
        return false;
    result = static_cast<int>(number);
    return true;
}
} // namespace

std::string SettingsFromJson(const json& object, Settings& settings)
{
    if (!object.is_object())
        return "no settings";
    for (const SettingRow& row : SettingsTable())
    {
        const auto found = object.find(row.label);
        // A row added after the file was written keeps the value settings came with.
        if (found == object.end())
            continue;
        const json& value = *found;
        switch (row.kind)
        {
        case SettingKind::Int:
        case SettingKind::LayerCount:
            // Only the row's own range is checked here; agreement with the size list waits until
            // after the loop.
            if (!ReadInteger(value, row.min, row.max, settings.*row.intMember))
                return OutOfRange(row);
            break;
        case SettingKind::Choice:
            // A Choice is an index into the row's choices: with 3 choices, 0 to 2 pass.
            if (!ReadInteger(value, 0, static_cast<double>(row.choices.size()) - 1.0, settings.*row.intMember))
                return "setting \"" + std::string(row.label) + "\" is not one of its " +
                       std::to_string(row.choices.size()) + " choices";
            break;
        case SettingKind::Float:
        {
            float number = 0.0f;
            // The is_number test stops a non-number here; ReadFloat then finds the same member
            // again and narrows it to float before the range check.
            if (!value.is_number() || ReadFloat(object, row.label, number) != "" || number < row.min ||
                number > row.max)
                return OutOfRange(row);
            settings.*row.floatMember = number;
            break;
        }
        case SettingKind::Switch:
            if (!value.is_boolean())
                return "setting \"" + std::string(row.label) + "\" is not true or false";
            settings.*row.boolMember = value.get<bool>();
            break;
        case SettingKind::Game:
        {
            // A non-string value is refused like an unknown name, and the stored index comes from
            // the matched row, not from the file.
            const GameEntry* game = value.is_string() ? FindGame(value.get<std::string>()) : nullptr;
            if (game == nullptr)
                return "setting \"" + std::string(row.label) + "\" names no game of this program";
            settings.*row.intMember = game->index;
            break;
        }
        case SettingKind::LayerSizes:
        {
            const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
            if (!value.is_array() || value.size() > static_cast<size_t>(count.max))
                return "setting \"" + std::string(row.label) + "\" is not a list of at most " +
                       std::to_string(static_cast<int>(count.max)) + " node counts";
            // Sizes go into a separate vector, so a bad entry leaves the setting's list unchanged.
            std::vector<int> sizes(value.size());
            for (size_t i = 0; i < value.size(); ++i)
                if (!ReadInteger(value[i], row.min, row.max, sizes[i]))
                    return OutOfRange(row);
            settings.*row.listMember = std::move(sizes);
            break;
        }
        }
    }
    const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
    const SettingRow& sizes = SettingOfKind(SettingKind::LayerSizes);
    // Checked after every row, so key order in the file does not matter, and a file giving only
    // one of the two is compared with the other's current value.
    if (static_cast<size_t>(settings.*count.intMember) != (settings.*sizes.listMember).size())
        return "settings \"" + std::string(count.label) + "\" and \"" + sizes.label + "\" disagree";
    return "";
}

double ReadableNumber(float value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // such as 0.1 for 0.1f.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    // Decimal to double to float can round twice; the exact value is kept where that would lose it.
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}

std::string ReadFloat(const json& object, const char* name, float& value)
{
    const auto found = object.find(name);
    if (found == object.end())
        return "\"" + std::string(name) + "\" is missing or not a number";
    const std::string error = ReadFloatValue(*found, value);
    // "missing or" is added only when the member exists but is not a number, matching the wording
    // used for an absent member.
    return error.empty() ? "" : "\"" + std::string(name) + "\" is " + (found->is_number() ? "" : "missing or ") + error;
}

std::string ReadFloatValue(const json& number, float& value)
{
    if (!number.is_number())
        return "not a number";
    const double read = number.get<double>();
    // NaN, infinities and any double beyond float's largest value, such as 1e39, are refused.
    if (!std::isfinite(read) || std::fabs(read) > std::numeric_limits<float>::max())
        return "not a finite 32-bit number";
    value = static_cast<float>(read);
    return "";
}

std::string ReadDocumentSettings(const json& document, Settings& settings)
{
    const auto found = document.find("settings");
    if (found == document.end())
        return "\"settings\" is missing";
    // Resetting first keeps values that settings held before out of the rows the file lacks.
    settings = DefaultSettings();
    return SettingsFromJson(*found, settings);
}

std::string ReadGameShape(const nlohmann::json& document, const GameEntry& entry, const std::vector<int>& hidden,
                          bool& hasTrack, TrackShape& track, std::vector<int>& layers)
{
    // The game is built only to ask for its track and its input and output counts.
    const std::unique_ptr<GameSystem> game = entry.create();
    hasTrack = game->EditableTrack() != nullptr;
    if (hasTrack)
    {
        const auto found = document.find("track");
        if (found == document.end())
            return "the Racer's \"track\" is missing";
        if (std::string error = TrackFromJson(*found, track); !error.empty())
            return error;
    }
    // With 4 inputs, hidden {8, 6} and 2 outputs, layers becomes [4, 8, 6, 2].
    layers.assign(1, game->GetInputCount());
    layers.insert(layers.end(), hidden.begin(), hidden.end());
    layers.push_back(game->GetOutputCount());
    const auto saved = document.find("layers");
    // Whole arrays are compared, so a different length or any differing count refuses the file.
    if (saved == document.end() || !saved->is_array() || *saved != nlohmann::json(layers))
        return "\"layers\" is not " + nlohmann::json(layers).dump() + ", the topology of " + entry.comboText +
               " with these settings";
    return "";
}
