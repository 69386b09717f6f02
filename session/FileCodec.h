#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/GameTable.h"
#include "session/Settings.h"
#include "session/TrackFile.h"

// What the three kinds of file the workbench keeps (run, organism, track) share: reading a whole
// file with a size limit, writing one through OutputFile (a temporary file renamed into place),
// the format check every file starts with, and the settings as a JSON object keyed by the
// settings table's labels, so that a new row is saved and loaded without new code here.
//
// Every function that reads returns an error text: one line saying what is wrong (the caller
// puts the file's name in front), or an empty string.

// The largest file any of the three formats may be; a larger one is refused before it is read.
inline constexpr size_t kMaxSavedFileBytes = size_t{1} << 31;

// Reads the whole file at path into bytes, refusing one larger than limit: a regular file by its
// size before anything is read (bytes then untouched), anything else once it has given more.
std::string ReadWholeFile(const std::string& path, size_t limit, std::string& bytes);
// Writes bytes to path through OutputFile: the destination appears whole or not at all.
// Returns the writer's error message, or an empty string.
std::string WriteWholeFile(const std::string& path, std::string_view bytes);

// "format" must be formatName and "version" a whole number from 1 to version.
std::string CheckFormat(const nlohmann::json& document, const char* formatName, int version);

// The settings as {label: value}: numbers for Int, Float, Choice and LayerCount rows, true or
// false for Switch rows, the game's combo text for the Game row, a list for LayerSizes.
nlohmann::json SettingsToJson(const Settings& settings);
// Reads every row of the table that object holds into settings, each checked against its row's
// range; a row object lacks keeps its value in settings. On an error settings may be partly
// written (read into a copy).
std::string SettingsFromJson(const nlohmann::json& object, Settings& settings);
// The document's "settings" over DefaultSettings(), so that a row added later reads as its
// default from an older file.
std::string ReadDocumentSettings(const nlohmann::json& document, Settings& settings);

// A float as the double that prints shortest and reads back as the same float, so that a
// readable file shows 0.1 rather than 0.100000001490116.
double ReadableNumber(float value);
// Reads member name of object as a finite float that a float holds exactly enough (within its
// range); name appears in the error.
std::string ReadFloat(const nlohmann::json& object, const char* name, float& value);
// The same for one value (an array's entry): returns "not a number" or "not a finite 32-bit
// number", or an empty string. The value is read where it is, never copied.
std::string ReadFloatValue(const nlohmann::json& number, float& value);

// What the game decides in a run or organism file: whether there is a track (the Racer's, read
// from "track" into track) and the network's layers, the game's input count, hidden, its output
// count, which "layers" must repeat.
std::string ReadGameShape(const nlohmann::json& document, const GameEntry& entry, const std::vector<int>& hidden,
                          bool& hasTrack, TrackShape& track, std::vector<int>& layers);
