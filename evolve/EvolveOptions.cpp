#include "evolve/EvolveOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/CairoCanvas.h"
#include "session/GameTable.h"
#include "session/OutputFile.h"
#include "session/Presets.h"
#include "evolve/Clips.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kSwitchNames[] = {"off", "on"};
// The seeds --seed and --seeds take.
constexpr uint32_t kLowestSeed = 1;
constexpr uint32_t kHighestSeed = 4294967295u;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// The command line spells every name in lower case.
std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = Lower(c);
    return lowered;
}

bool ParseName(std::string_view text, std::span<const char* const> names, int& index)
{
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (EqualsIgnoringCase(text, names[i]))
        {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

std::string NameList(std::span<const char* const> names)
{
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + Lowered(names[i]);
    return list;
}

std::string GameList()
{
    std::string list;
    const std::span<const GameEntry> games = GameTable();
    for (size_t i = 0; i < games.size(); ++i)
        list += (i == 0 ? "" : i + 1 == games.size() ? " or " : ", ") + std::string(games[i].comboText);
    return list.empty() ? "a game (none is built in)" : list;
}

std::string StartupGameName()
{
    const GameEntry* game = FindGame(StartupGameIndex());
    return game != nullptr ? game->comboText : "none";
}

// Whole text, decimal, in [low, high].
template <class Integer>
bool ParseInteger(std::string_view text, Integer low, Integer high, Integer& value)
{
    Integer parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Whole text, finite, in [low, high].
bool ParseFloat(std::string_view text, float low, float high, float& value)
{
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed) || parsed < low ||
        parsed > high)
        return false;
    value = parsed;
    return true;
}

// The shortest text that reads back as the same float.
std::string FormatFloat(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A row's bound or default as the user types it.
std::string FormatNumber(const SettingRow& row, double value)
{
    if (row.kind == SettingKind::Float)
        return FormatFloat(static_cast<float>(value));
    return std::to_string(static_cast<long long>(value));
}

// 1 to the LayerCount row's max node counts, each in the LayerSizes row's range.
bool ParseLayerSizes(const SettingRow& row, std::string_view text, Settings& settings)
{
    const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
    std::vector<int> parsed;
    while (true)
    {
        const size_t comma = text.find(',');
        int nodes = 0;
        if (!ParseInteger(text.substr(0, comma), static_cast<int>(row.min), static_cast<int>(row.max), nodes))
            return false;
        parsed.push_back(nodes);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (parsed.size() > static_cast<size_t>(count.max))
        return false;
    settings.*count.intMember = static_cast<int>(parsed.size());
    settings.*row.listMember = std::move(parsed);
    return true;
}

// "1-8", "1,5,9" or a mix: seeds from 1 to 2^32 - 1, each once, at most kMaxSweepSeeds.
bool ParseSeedList(std::string_view text, std::vector<uint32_t>& seeds)
{
    constexpr size_t kMaxSweepSeeds = 10000;
    std::vector<uint32_t> parsed;
    while (true)
    {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t dash = item.find('-');
        uint32_t first = 0;
        uint32_t last = 0;
        if (!ParseInteger(item.substr(0, dash), kLowestSeed, kHighestSeed, first))
            return false;
        last = first;
        if (dash != std::string_view::npos && (!ParseInteger(item.substr(dash + 1), first, kHighestSeed, last)))
            return false;
        if (last - first >= kMaxSweepSeeds)
            return false;
        for (uint64_t seed = first; seed <= last; ++seed)
        {
            if (std::find(parsed.begin(), parsed.end(), static_cast<uint32_t>(seed)) != parsed.end() ||
                parsed.size() == kMaxSweepSeeds)
                return false;
            parsed.push_back(static_cast<uint32_t>(seed));
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    seeds = std::move(parsed);
    return true;
}

const SettingRow& AlgorithmRow()
{
    return *FindSetting("Algorithm");
}

// "ga,cma-es": algorithm names, each once, at least one.
bool ParseAlgorithmList(std::string_view text, std::vector<int>& algorithms)
{
    std::vector<int> parsed;
    while (true)
    {
        const size_t comma = text.find(',');
        int algorithm = 0;
        if (!ParseName(text.substr(0, comma), AlgorithmRow().choices, algorithm) ||
            std::find(parsed.begin(), parsed.end(), algorithm) != parsed.end())
            return false;
        parsed.push_back(algorithm);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    algorithms = std::move(parsed);
    return true;
}

// Takes text as the row's value; false when the row's range or names refuse it.
bool ParseSetting(const SettingRow& row, std::string_view text, Settings& settings)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::LayerCount:
        return ParseInteger(text, static_cast<int>(row.min), static_cast<int>(row.max), settings.*row.intMember);
    case SettingKind::Float:
        return ParseFloat(text, static_cast<float>(row.min), static_cast<float>(row.max), settings.*row.floatMember);
    case SettingKind::Switch:
    {
        int on = 0;
        if (!ParseName(text, kSwitchNames, on))
            return false;
        settings.*row.boolMember = on == 1;
        return true;
    }
    case SettingKind::Choice:
        return ParseName(text, row.choices, settings.*row.intMember);
    case SettingKind::Game:
        for (const GameEntry& entry : GameTable())
        {
            if (EqualsIgnoringCase(text, entry.comboText))
            {
                settings.*row.intMember = entry.index;
                return true;
            }
        }
        return false;
    case SettingKind::LayerSizes:
        return ParseLayerSizes(row, text, settings);
    }
    return false;
}

// Completes "--option must be ...".
std::string AcceptedText(const SettingRow& row)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::LayerCount:
        return "an integer from " + RangeText(row);
    case SettingKind::Float:
        return std::string("a number ") + (row.unit[0] != '\0' ? "of " + std::string(row.unit) + " " : "") +
               "from " + RangeText(row);
    case SettingKind::Switch:
        return NameList(kSwitchNames);
    case SettingKind::Choice:
        return NameList(row.choices);
    case SettingKind::Game:
        return "one of " + GameList();
    case SettingKind::LayerSizes:
        return "1 to " + FormatNumber(row, SettingOfKind(SettingKind::LayerCount).max) +
               " comma-separated node counts from " + RangeText(row) + ", like 10,5";
    }
    return "";
}

// The --help text after the option and its argument.
std::string HelpText(const SettingRow& row)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::LayerCount:
    case SettingKind::Float:
        return std::string(row.help) + ", " + RangeText(row) + " (default " + FormatNumber(row, row.defaultValue) + ")";
    case SettingKind::Switch:
        return std::string(row.help) + " (default " + kSwitchNames[row.defaultValue != 0.0 ? 1 : 0] + ")";
    case SettingKind::Choice:
        return NameList(row.choices) + " (default " +
               Lowered(row.choices[static_cast<size_t>(row.defaultValue)]) + ")";
    case SettingKind::Game:
        return GameList() + " (default " + StartupGameName() + ")";
    case SettingKind::LayerSizes:
    {
        const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
        return RangeText(count) + " " + row.help + " of " + RangeText(row) + " " + row.unit +
               " (default: the game's one layer)";
    }
    }
    return "";
}

// The row's value in options as an option value that parses back to it; empty for no value.
std::string ValueText(const SettingRow& row, const Settings& settings)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::LayerCount:
        return std::to_string(settings.*row.intMember);
    case SettingKind::Float:
        return FormatFloat(settings.*row.floatMember);
    case SettingKind::Switch:
        return kSwitchNames[settings.*row.boolMember ? 1 : 0];
    case SettingKind::Choice:
    {
        const int index = settings.*row.intMember;
        if (index < 0 || static_cast<size_t>(index) >= row.choices.size())
            return std::to_string(index);
        return Lowered(row.choices[static_cast<size_t>(index)]);
    }
    case SettingKind::Game:
    {
        const GameEntry* game = FindGame(settings.*row.intMember);
        return game != nullptr ? game->comboText : std::to_string(settings.*row.intMember);
    }
    case SettingKind::LayerSizes:
        return LayerListText(settings.*row.listMember);
    }
    return "";
}

struct OptionRule
{
    std::string name;     // without the leading "--"
    std::string argument; // what --help shows after the name
    std::string help;     // the rest of the --help line
    std::string accepts;  // completes "--name must be ..."
    std::function<bool(std::string_view, EvolveOptions&)> apply; // false: value rejected
    const SettingRow* row = nullptr; // the settings row behind the option; null for evolve's own
    bool takesFile = false;          // the value is a path
    // An option of evolve's own with a fixed set of words: the words, offered by the completion
    // (a settings row's come from the row).
    std::vector<std::string> values = {};
};

// One of evolve's own options that takes a number: its name, its range and its help, where
// "{range}" and "{default}" stand for the row's range and default. The parser checks the
// range and --help, the manual page and the error messages print it from here.
struct NumberRow
{
    const char* name;
    const char* argument;
    const char* help;
    double min;
    double max;
    bool integer;                                   // false: a float
    void (*store)(EvolveOptions&, double value);    // value within [min, max]
    double (*read)(const EvolveOptions&);           // the default, from EvolveOptions{}; null: none
};

constexpr NumberRow kNumberRows[] = {
    {"generations", "N", "generations to run, {range} (default {default})", 1, 1000000, true,
     [](EvolveOptions& o, double v) { o.generations = static_cast<int>(v); },
     [](const EvolveOptions& o) { return static_cast<double>(o.generations); }},
    // 0 would make the evolver seed itself from the random device: not repeatable.
    {"seed", "N", "{range}; seeds the game and the evolver (default: the clock)", kLowestSeed, kHighestSeed, true,
     [](EvolveOptions& o, double v) {
         o.seed = static_cast<uint32_t>(v);
         o.seedGiven = true;
     },
     nullptr},
    {"threads", "N", "episode worker threads, {range}; 0 plays the episodes one by one (default {default})", 0, 256,
     true, [](EvolveOptions& o, double v) { o.threads = static_cast<int>(v); },
     [](const EvolveOptions& o) { return static_cast<double>(o.threads); }},
    {"every", "N", "with --record-best: every N generations, {range} (default {default})", 1, 1000000, true,
     [](EvolveOptions& o, double v) { o.recordEvery = static_cast<int>(v); },
     [](const EvolveOptions& o) { return static_cast<double>(o.recordEvery); }},
    {"fps", "N", "clip frames per second, {range} (default {default}: every step)", 1, 1000, true,
     [](EvolveOptions& o, double v) {
         o.clip.fps = static_cast<int>(v);
         o.clipOptionGiven = true;
     },
     [](const EvolveOptions& o) { return static_cast<double>(o.clip.fps); }},
    {"speed", "X", "game seconds per clip second, {range} (default {default})", 0.01, 100, false,
     [](EvolveOptions& o, double v) {
         o.clip.speed = static_cast<float>(v);
         o.clipOptionGiven = true;
     },
     [](const EvolveOptions& o) { return static_cast<double>(o.clip.speed); }},
};

std::string NumberText(const NumberRow& row, double value)
{
    return row.integer ? std::to_string(static_cast<long long>(value)) : FormatFloat(static_cast<float>(value));
}

std::string Substituted(std::string text, std::string_view mark, const std::string& value)
{
    if (const size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), value);
    return text;
}

// The option's rule: its range checked, its help and its refusal printed from the row.
OptionRule NumberRule(const NumberRow& row)
{
    const std::string range = NumberText(row, row.min) + " to " + NumberText(row, row.max);
    std::string help = Substituted(row.help, "{range}", range);
    if (row.read != nullptr)
        help = Substituted(help, "{default}", NumberText(row, row.read(EvolveOptions{})));
    return {row.name, row.argument, help, std::string(row.integer ? "an integer" : "a number") + " from " + range,
            [&row](std::string_view t, EvolveOptions& o) {
                double value = 0.0;
                if (row.integer)
                {
                    long long parsed = 0;
                    if (!ParseInteger(t, static_cast<long long>(row.min), static_cast<long long>(row.max), parsed))
                        return false;
                    value = static_cast<double>(parsed);
                }
                else
                {
                    float parsed = 0.0f;
                    if (!ParseFloat(t, static_cast<float>(row.min), static_cast<float>(row.max), parsed))
                        return false;
                    value = parsed;
                }
                row.store(o, value);
                return true;
            }};
}

// The rule of the row named name; a name with no row is a fault of this file, not of the input.
OptionRule NumberRule(std::string_view name)
{
    for (const NumberRow& row : kNumberRows)
        if (row.name == name)
            return NumberRule(row);
    throw std::logic_error("no number option " + std::string(name));
}

// evolve's options that take no value: matched whole, before the options with one.
struct FlagRow
{
    const char* name;
    const char* alias; // another spelling, or null
    const char* help;
    void (*apply)(EvolveOptions&);
};

constexpr FlagRow kFlagRows[] = {
    {"no-overlay", nullptr, "clips without the game, generation, step and fitness in the corner",
     [](EvolveOptions& o) {
         o.clip.overlay = false;
         o.clipOptionGiven = true;
     }},
    {"verbose", nullptr, "also print each process's busy time per generation",
     [](EvolveOptions& o) { o.verbose = true; }},
    {"version", nullptr, "print the version and exit", [](EvolveOptions& o) { o.showVersion = true; }},
    {"help", "-h", "show this text and exit", [](EvolveOptions& o) { o.showHelp = true; }},
};

// A file option: any non-empty path.
OptionRule FileRule(const char* name, const char* argument, const char* help, std::string EvolveOptions::* path)
{
    return {name, argument, help, "a file path",
            [path](std::string_view t, EvolveOptions& o) {
                o.*path = t;
                return !t.empty();
            },
            nullptr, true};
}

// "800x600": each side an integer from 1 to kMaxCanvasSide.
bool ParseSize(std::string_view text, EvolveOptions& options)
{
    const size_t cross = text.find('x');
    return cross != std::string_view::npos &&
           ParseInteger(text.substr(0, cross), 1, kMaxCanvasSide, options.clip.width) &&
           ParseInteger(text.substr(cross + 1), 1, kMaxCanvasSide, options.clip.height);
}

// The options of clips: --play's --video and a run's --record-best, and how they are filmed.
void AddClipRules(std::vector<OptionRule>& rules)
{
    rules.push_back(FileRule("video", "FILE", "with --play: film the episode as FILE.mp4, FILE.webm or FILE.gif",
                             &EvolveOptions::videoPath));
    rules.push_back(FileRule("record-best", "FOLDER",
                             "film the best organism of every --every'th generation as FOLDER/generation-N.mp4",
                             &EvolveOptions::recordBestFolder));
    rules.push_back(NumberRule("every"));
    rules.push_back(NumberRule("fps"));
    const std::string side = "1 to " + std::to_string(kMaxCanvasSide);
    const ClipSettings clip;
    rules.push_back({"size", "WxH",
                     "clip size in pixels, each side " + side + " (default " + std::to_string(clip.width) + "x" +
                         std::to_string(clip.height) + ")",
                     "WIDTHxHEIGHT, each side from " + side + " pixels, like 800x600",
                     [](std::string_view t, EvolveOptions& o) {
                         o.clipOptionGiven = true;
                         return ParseSize(t, o);
                     }});
    rules.push_back(NumberRule("speed"));
}

// The settings table's command-line rows, then evolve's own options, in --help order.
std::vector<OptionRule> OptionRules()
{
    std::vector<OptionRule> rules;
    for (const SettingRow& row : SettingsTable())
    {
        if ((row.surfaces & kOnCommandLine) == 0)
            continue;
        rules.push_back({row.option, row.argument, HelpText(row), AcceptedText(row),
                         [&row](std::string_view t, EvolveOptions& o) { return ParseSetting(row, t, o.settings); }, &row});
    }

    rules.push_back({"preset", "NAME",
                     "suggested: the game's suggested algorithm, population, episodes and operators; "
                     "options given win",
                     "suggested",
                     [](std::string_view t, EvolveOptions& o) {
                         o.suggestedPreset = Lowered(t) == "suggested";
                         return o.suggestedPreset;
                     },
                     nullptr, false, {"suggested"}});
    rules.push_back(NumberRule("generations"));
    rules.push_back(NumberRule("seed"));
    rules.push_back({"seeds", "LIST",
                     "a sweep: one run per seed, like 1-8 or 1,5,9; CSVs FILE-seedN.csv and FILE-summary.csv",
                     "seeds from " + std::to_string(kLowestSeed) + " to " + std::to_string(kHighestSeed) +
                         " as ranges and commas, each once, like 1-8 or 1,5,9",
                     [](std::string_view t, EvolveOptions& o) { return ParseSeedList(t, o.seeds); }});
    rules.push_back({"compare", "LIST",
                     "with --seeds: run every seed with each algorithm, like ga,cma-es,openai-es; one chart "
                     "and FILE-summary.csv",
                     "algorithms from " + NameList(AlgorithmRow().choices) +
                         ", comma-separated, each once, like ga,cma-es",
                     [](std::string_view t, EvolveOptions& o) { return ParseAlgorithmList(t, o.compare); }});
    rules.push_back(NumberRule("threads"));
    rules.push_back(FileRule("csv", "FILE", "write the table as CSV", &EvolveOptions::csvPath));
    rules.push_back(FileRule("plot", "FILE.png", "draw average, maximum and minimum fitness as a PNG image",
                             &EvolveOptions::plotPath));
    rules.push_back(FileRule("save", "FILE", "write a run file after every generation (resume it with --resume)",
                             &EvolveOptions::savePath));
    rules.push_back(FileRule("resume", "FILE",
                             "continue the run in a run file for --generations more; settings come from the file, "
                             "and only those that may change between generations can be given",
                             &EvolveOptions::resumePath));
    rules.push_back(FileRule("save-best", "FILE", "write the last generation's best organism as an organism file",
                             &EvolveOptions::saveBestPath));
    rules.push_back(FileRule("play", "FILE", "replay an organism file on its game and print its fitness; runs no "
                             "generations", &EvolveOptions::playPath));
    rules.push_back(FileRule("track", "FILE", "evolve Racer on the track in a track file", &EvolveOptions::trackPath));
    AddClipRules(rules);
    return rules;
}

// "  --name ARGUMENT" in a column wide enough for the longest, then the text.
std::string UsageLine(const std::string& option, const std::string& text)
{
    constexpr size_t kColumn = 22;
    std::string line = "  " + option;
    line.resize(2 + std::max(kColumn, option.size()), ' ');
    return line + " " + text + "\n";
}

// text as lines of at most 100 characters, the first indented by two spaces and the rest by four.
std::string WrappedLines(const std::string& text)
{
    constexpr size_t kWidth = 100;
    std::string lines;
    std::string line = " ";
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (line.size() + 1 + word.size() > kWidth && line.find_first_not_of(' ') != std::string::npos)
        {
            lines += line + "\n";
            line = "   ";
        }
        line += " " + word;
        start = end + 1;
    }
    return lines + line + "\n";
}

// A value as the user typed it, inside one line: control characters (a newline among them) are
// shown as \xHH.
std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            quoted += escaped;
        }
        else
            quoted += c;
    }
    return quoted + "\"";
}
// Two outputs that would replace one another: the same regular file, or the same path before
// it exists. A pipe or a terminal may take two outputs one after the other (--csv /dev/stdout
// --plot /dev/stderr on one terminal).
bool SameRegularFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    const fs::file_status status = fs::status(a, error);
    return SameFile(a, b) && (!fs::exists(status) || fs::is_regular_file(status));
}

// The first output that is the same file as an input, which writing it would destroy, as one
// line; "" when none is (--save over the --resume file continues the run in place). Checked before anything is written, and through every name a file
// may go by (a link, "./", another folder's "..").
std::string CheckOutputsAgainstInputs(const EvolveOptions& options)
{
    const std::pair<const char*, const std::string*> inputs[] = {
        {"--play", &options.playPath}, {"--resume", &options.resumePath}, {"--track", &options.trackPath}};
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--csv", &options.csvPath},          {"--plot", &options.plotPath},   {"--save", &options.savePath},
        {"--save-best", &options.saveBestPath}, {"--video", &options.videoPath},
        {"--record-best", &options.recordBestFolder}};
    for (const auto& [output, outputPath] : outputs)
        for (const auto& [input, inputPath] : inputs)
        {
            // A run continued in place: the run file is read whole before the first generation,
            // and each save replaces it whole with the same run, longer.
            if (outputPath == &options.savePath && inputPath == &options.resumePath)
                continue;
            if (!outputPath->empty() && !inputPath->empty() && SameFile(*outputPath, *inputPath))
                return std::string(output) + " " + Quoted(*outputPath) + " is the file " + input +
                       " reads: writing it would destroy it; name another file";
        }
    return "";
}

// The file options that cannot go together, and outputs that would overwrite each other.
std::string CheckFileOptions(const EvolveOptions& options)
{
    if (std::string error = CheckOutputsAgainstInputs(options); !error.empty())
        return error;
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--csv", &options.csvPath}, {"--plot", &options.plotPath}, {"--save", &options.savePath},
        {"--save-best", &options.saveBestPath}};
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = i + 1; j < std::size(outputs); ++j)
            if (!outputs[i].second->empty() && !outputs[j].second->empty() &&
                (*outputs[i].second == *outputs[j].second || SameRegularFile(*outputs[i].second, *outputs[j].second)))
                return std::string(outputs[i].first) + " and " + outputs[j].first +
                       " must name different files (both are " + Quoted(*outputs[i].second) + ")";
    if (!options.playPath.empty())
    {
        for (const auto& [name, path] : outputs)
            if (!path->empty())
                return "--play runs no generations: it takes no " + std::string(name);
        if (!options.resumePath.empty() || !options.trackPath.empty())
            return "--play takes its game, track and settings from the organism file: no --resume or --track";
    }
    if (!options.resumePath.empty())
    {
        if (!options.trackPath.empty())
            return "--resume takes the track from the run file: no --track";
        if (options.seedGiven)
            return "--resume continues the run file's random state: no --seed";
        for (const SettingRow* row : options.givenSettings)
            if (!row->live && row->kind != SettingKind::Game)
                return "--resume takes --" + std::string(row->option) +
                       " from the run file; only settings that may change between generations can be given";
    }
    return "";
}

// A clip that cannot be filmed into path, as one line naming the option at fault: option (the
// one that names the file) for its kind or its destination, --size for a size its kind refuses.
std::string CheckClipFile(const char* option, const std::string& path, const ClipSettings& clip)
{
    ClipFormat format = ClipFormat::Mp4;
    if (const std::string error = ClipFormatOf(path, format); !error.empty())
        return std::string(option) + ": " + error;
    if (const std::string error = CheckClipSize(format, clip.width, clip.height); !error.empty())
        return "--size: " + error;
    if (const std::string error = CheckClipRequest(path, clip); !error.empty())
        return std::string(option) + ": " + error;
    return "";
}

// Clip options that cannot go together or that the libraries cannot film, refused before any work.
std::string CheckClipOptions(const EvolveOptions& options)
{
    if (!options.videoPath.empty() && options.playPath.empty())
        return "--video films an organism file's episode: it needs --play";
    if (!options.recordBestFolder.empty() && (!options.playPath.empty() || !options.seeds.empty()))
        return "--record-best films a run's best organisms: no --play or --seeds";
    if (options.recordEvery != 1 && options.recordBestFolder.empty())
        return "--every needs --record-best";
    if (options.clipOptionGiven && options.videoPath.empty() && options.recordBestFolder.empty())
        return "--fps, --size, --speed and --no-overlay need --video or --record-best";
    if (!options.videoPath.empty())
        if (std::string error = CheckClipFile("--video", options.videoPath, options.clip); !error.empty())
            return error;
    if (!options.recordBestFolder.empty())
        if (std::string error = CheckClipFile("--record-best", BestClipPath(options.recordBestFolder, 1), options.clip);
            !error.empty())
            return error;
    return "";
}

// The options that take no value; false when argument is not one of them.
bool ApplyFlag(std::string_view argument, EvolveOptions& options)
{
    for (const FlagRow& flag : kFlagRows)
    {
        if ((argument.starts_with("--") && argument.substr(2) == flag.name) ||
            (flag.alias != nullptr && argument == flag.alias))
        {
            flag.apply(options);
            return true;
        }
    }
    return false;
}

// Reads arguments[i], and its value when it takes one (i then moves past it), into result and
// its name into given. False with result.error set when the argument is refused.
bool ParseArgument(std::span<const std::string> arguments, size_t& i, std::span<const OptionRule> rules,
                   ParsedOptions& result, std::vector<std::string_view>& given)
{
    std::string_view argument = arguments[i];
    if (ApplyFlag(argument, result.options))
        return true;
    if (!argument.starts_with("--"))
    {
        result.error = "unexpected argument " + Quoted(argument) + " (options start with --; see --help)";
        return false;
    }
    argument.remove_prefix(2);
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto rule = std::find_if(rules.begin(), rules.end(), [name](const OptionRule& r) { return name == r.name; });
    if (rule == rules.end())
    {
        result.error = "unknown option " + Quoted(arguments[i]) + " (see --help)";
        return false;
    }

    std::string_view value;
    if (equals != std::string_view::npos)
        value = argument.substr(equals + 1);
    else if (i + 1 < arguments.size())
        value = arguments[++i];
    else
    {
        result.error = "--" + std::string(name) + " needs a value: " + rule->accepts;
        return false;
    }
    if (!rule->apply(value, result.options))
    {
        result.error = "--" + std::string(name) + " must be " + rule->accepts + " (got " + Quoted(value) + ")";
        return false;
    }
    if (rule->row != nullptr)
        result.options.givenSettings.push_back(rule->row);
    given.push_back(rule->name);
    return true;
}

// A sweep's options that cannot go together.
std::string CheckSweepOptions(const EvolveOptions& options)
{
    if (options.seedGiven && !options.seeds.empty())
        return "--seed and --seeds cannot be combined (a sweep takes its seeds from --seeds)";
    if (!options.compare.empty() && options.seeds.empty())
        return "--compare needs --seeds (every algorithm runs every seed)";
    if (!options.compare.empty() &&
        std::find(options.givenSettings.begin(), options.givenSettings.end(), &AlgorithmRow()) !=
            options.givenSettings.end())
        return "--compare names the algorithms to run: no --algorithm";
    if (!options.seeds.empty() && !(options.savePath.empty() && options.resumePath.empty() &&
                                    options.saveBestPath.empty() && options.playPath.empty() &&
                                    options.trackPath.empty()))
        return "--seeds cannot be combined with --save, --resume, --save-best, --play or --track";
    return "";
}

// The game's suggested settings, with the options given on top.
std::string ApplyPreset(EvolveOptions& options)
{
    if (!options.resumePath.empty())
        return "--preset chooses a new run's settings; a resumed run keeps its file's: no --resume";
    Settings settings = options.settings;
    ApplySuggestedSettings(settings);
    for (const SettingRow* row : options.givenSettings)
        CopySetting(*row, options.settings, settings);
    options.settings = settings;
    return "";
}

// What the options given (names in given) mean together: files, clips, the preset, the
// algorithm's rows and sweeps. "" when they agree; the preset is applied then.
std::string CheckCombinations(EvolveOptions& options, std::span<const std::string_view> given)
{
    if (std::string error = CheckFileOptions(options); !error.empty())
        return error;
    // A replay reads everything from its file: an option it would not use is a mistake to report,
    // not to pass over.
    if (!options.playPath.empty())
        for (const std::string_view name : given)
            if (name != "play" && name != "video" && name != "fps" && name != "size" && name != "speed")
                return "--play takes the game and the settings from the organism file and runs no "
                       "generations (it may only be filmed): no --" + std::string(name);
    if (std::string error = CheckClipOptions(options); !error.empty())
        return error;
    if (options.suggestedPreset)
        if (std::string error = ApplyPreset(options); !error.empty())
            return error;
    // A resumed run's algorithm is in its file: LoadResumedRun checks the rows given against it.
    if (options.resumePath.empty())
        if (std::string error = CheckAlgorithmRows(options.givenSettings, options.settings); !error.empty())
            return error;
    return CheckSweepOptions(options);
}
} // namespace

std::string LayerListText(const std::vector<int>& layers)
{
    std::string text;
    for (size_t i = 0; i < layers.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(layers[i]);
    return text;
}

std::string AlgorithmOptionName(int algorithm)
{
    return Lowered(AlgorithmName(algorithm));
}

std::string AlgorithmDescription(int algorithm)
{
    // In the order of the Algorithm row's choices.
    constexpr const char* kDescriptions[] = {
        "a genetic algorithm: the fittest organisms are kept and children are bred from them by "
        "crossover and mutation of their weights",
        "the covariance matrix adaptation evolution strategy: candidates are drawn around a mean from a "
        "normal distribution whose covariance and step size learn from the best of each generation",
        "the OpenAI evolution strategy: mirrored perturbations of one centre, whose rank-weighted sum "
        "moves the centre by Adam with weight decay",
        "separable natural evolution strategies: a mean and one deviation per weight, both moved along "
        "the natural gradient of the ranked fitnesses",
    };
    if (algorithm < 0 || static_cast<size_t>(algorithm) >= std::size(kDescriptions))
        return AlgorithmName(algorithm);
    return std::string(AlgorithmName(algorithm)) + ", " + kDescriptions[algorithm];
}

std::string CheckAlgorithmRows(std::span<const SettingRow* const> given, const Settings& settings)
{
    for (const SettingRow* row : given)
    {
        if (!RowApplies(*row, settings))
            return "--" + std::string(row->option) + " belongs to " + AlgorithmName(row->algorithm) +
                   ", and the algorithm is " + AlgorithmName(settings.algorithm);
    }
    return "";
}

ParsedOptions ParseEvolveOptions(std::span<const std::string> arguments)
{
    ParsedOptions result;
    const std::vector<OptionRule> rules = OptionRules();
    std::vector<std::string_view> given; // the options' names, in order
    for (size_t i = 0; i < arguments.size(); ++i)
        if (!ParseArgument(arguments, i, rules, result, given))
            return result;
    result.error = CheckCombinations(result.options, given);
    return result;
}

std::vector<OptionSummary> EvolveOptionList()
{
    std::vector<OptionSummary> list;
    for (const OptionRule& rule : OptionRules())
    {
        OptionSummary option{rule.name, rule.argument, rule.help, rule.values, rule.takesFile};
        const SettingKind kind = rule.row != nullptr ? rule.row->kind : SettingKind::Int;
        if (kind == SettingKind::Switch)
            option.values.assign(std::begin(kSwitchNames), std::end(kSwitchNames));
        if (kind == SettingKind::Choice)
        {
            for (const char* choice : rule.row->choices)
                option.values.push_back(Lowered(choice));
        }
        if (kind == SettingKind::Game)
        {
            for (const GameEntry& game : GameTable())
                option.values.push_back(game.comboText);
        }
        list.push_back(std::move(option));
    }
    for (const FlagRow& flag : kFlagRows)
        list.push_back({flag.name, "", flag.help, {}, false});
    return list;
}

std::string EvolveUsage()
{
    std::string usage = "Usage: evolve [options]\n"
                        "Evolves the weights of neural networks that play one game, with no window, and\n"
                        "prints the fitness of each generation. --algorithm chooses how:\n";
    for (size_t algorithm = 0; algorithm < AlgorithmRow().choices.size(); ++algorithm)
        usage += WrappedLines(AlgorithmDescription(static_cast<int>(algorithm)));
    usage += "\n";
    for (const OptionSummary& option : EvolveOptionList())
        usage += UsageLine("--" + option.name + (option.argument.empty() ? "" : " " + option.argument), option.help);
    usage += "\n"
             "The seed is printed at the start; the same seed and settings give the same generations.\n"
             "Bad options exit with status 2 and write no file.\n"
             "Under mpirun every generation's episodes are shared between the processes; the results\n"
             "are the same as one process's.\n";
    return usage;
}

namespace
{
// The settings and generations of a run as options: " --game Snake ... --generations 10".
std::string RunOptionsText(const EvolveOptions& options)
{
    std::string command;
    for (const SettingRow& row : SettingsTable())
    {
        if ((row.surfaces & kOnCommandLine) == 0 || !RowApplies(row, options.settings))
            continue;
        const std::string value = ValueText(row, options.settings);
        if (!value.empty()) // no --hidden: the game's own layer
            command += " --" + std::string(row.option) + " " + value;
    }
    return command + " --generations " + std::to_string(options.generations);
}
} // namespace

std::string RepeatCommand(const EvolveOptions& options)
{
    return "evolve" + RunOptionsText(options) + " --seed " + std::to_string(options.seed) + " --threads " +
           std::to_string(options.threads);
}

std::string RunFingerprint(const EvolveOptions& options)
{
    std::string text = RunOptionsText(options) + " --seed " + std::to_string(options.seed) + " --seeds";
    for (const uint32_t seed : options.seeds)
        text += " " + std::to_string(seed);
    text += " --compare";
    for (const int algorithm : options.compare)
        text += " " + std::to_string(algorithm);
    return text + (options.suggestedPreset ? " --preset" : "");
}

std::string BestClipPath(const std::string& folder, uint32_t generation)
{
    char name[32];
    // Six digits: the files of a run up to a million generations list in order.
    std::snprintf(name, sizeof name, "generation-%06u.mp4", generation);
    return folder + "/" + name;
}
