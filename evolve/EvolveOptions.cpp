#include "evolve/EvolveOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

#include "session/GameTable.h"

namespace
{
constexpr const char* kMutationNames[] = {"set", "add"};
constexpr const char* kCrossoverNames[] = {"uniform", "point", "twopoint", "arithmetic", "arithmeticproportional"};
constexpr const char* kSelectionNames[] = {"proportional", "ranked", "tournament"};
constexpr const char* kSwitchNames[] = {"off", "on"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

template <size_t N>
bool ParseName(std::string_view text, const char* const (&names)[N], int& index)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (EqualsIgnoringCase(text, names[i]))
        {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

template <size_t N>
std::string NameList(const char* const (&names)[N])
{
    std::string list;
    for (size_t i = 0; i < N; ++i)
        list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(names[i]);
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

bool ParseHiddenLayers(std::string_view text, std::vector<int>& layers)
{
    std::vector<int> parsed;
    while (true)
    {
        const size_t comma = text.find(',');
        int nodes = 0;
        if (!ParseInteger(text.substr(0, comma), 1, 100, nodes))
            return false;
        parsed.push_back(nodes);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (parsed.size() > 5)
        return false;
    layers = std::move(parsed);
    return true;
}

struct OptionRule
{
    const char* name;    // without the leading "--"
    std::string accepts; // completes "--name must be ..."
    std::function<bool(std::string_view, EvolveOptions&)> apply; // false: value rejected
};

std::vector<OptionRule> OptionRules()
{
    return {
        {"game", "one of " + GameList(),
         [](std::string_view text, EvolveOptions& o) {
             for (const GameEntry& entry : GameTable())
             {
                 if (EqualsIgnoringCase(text, entry.comboText))
                 {
                     o.gameIndex = entry.index;
                     return true;
                 }
             }
             return false;
         }},
        {"population", "an integer from 100 to 5000",
         [](std::string_view t, EvolveOptions& o) { return ParseInteger(t, 100, 5000, o.population); }},
        {"generations", "an integer from 1 to 1000000",
         [](std::string_view t, EvolveOptions& o) { return ParseInteger(t, 1, 1000000, o.generations); }},
        // 0 would make the evolver seed itself from the random device: not repeatable.
        {"seed", "an integer from 1 to 4294967295",
         [](std::string_view t, EvolveOptions& o) {
             o.seedGiven = ParseInteger(t, 1u, 4294967295u, o.seed);
             return o.seedGiven;
         }},
        {"max-time", "a number of seconds from 10 to 180",
         [](std::string_view t, EvolveOptions& o) { return ParseFloat(t, 10.0f, 180.0f, o.maxTime); }},
        {"elite", "a fraction from 0 to 1",
         [](std::string_view t, EvolveOptions& o) { return ParseFloat(t, 0.0f, 1.0f, o.elitePercent); }},
        {"mutation-rate", "a number from 0 to 1",
         [](std::string_view t, EvolveOptions& o) { return ParseFloat(t, 0.0f, 1.0f, o.mutationRate); }},
        {"mutation", NameList(kMutationNames),
         [](std::string_view t, EvolveOptions& o) { return ParseName(t, kMutationNames, o.mutationType); }},
        {"crossover", NameList(kCrossoverNames),
         [](std::string_view t, EvolveOptions& o) { return ParseName(t, kCrossoverNames, o.crossoverType); }},
        {"selection", NameList(kSelectionNames),
         [](std::string_view t, EvolveOptions& o) { return ParseName(t, kSelectionNames, o.selectionType); }},
        {"hidden", "1 to 5 comma-separated node counts from 1 to 100, like 10,5",
         [](std::string_view t, EvolveOptions& o) { return ParseHiddenLayers(t, o.hiddenLayers); }},
        {"threads", "an integer from 0 to 256",
         [](std::string_view t, EvolveOptions& o) { return ParseInteger(t, 0, 256, o.threads); }},
        {"constant-seed", NameList(kSwitchNames),
         [](std::string_view t, EvolveOptions& o) {
             int on = 0;
             if (!ParseName(t, kSwitchNames, on))
                 return false;
             o.constantSeed = on == 1;
             return true;
         }},
        {"csv", "a file path",
         [](std::string_view t, EvolveOptions& o) {
             o.csvPath = t;
             return !t.empty();
         }},
        {"plot", "a file path",
         [](std::string_view t, EvolveOptions& o) {
             o.plotPath = t;
             return !t.empty();
         }},
    };
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The shortest text that reads back as the same float.
std::string FormatFloat(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string StartupGameName()
{
    const GameEntry* game = FindGame(StartupGameIndex());
    return game != nullptr ? game->comboText : "none";
}
} // namespace

ParsedOptions ParseEvolveOptions(std::span<const std::string> arguments)
{
    ParsedOptions result;
    result.options.gameIndex = StartupGameIndex();
    const std::vector<OptionRule> rules = OptionRules();
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h")
        {
            result.options.showHelp = true;
            continue;
        }
        if (!argument.starts_with("--"))
        {
            result.error = "unexpected argument " + Quoted(argument) + " (options start with --; see --help)";
            return result;
        }
        argument.remove_prefix(2);
        const size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);

        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : rules)
            if (name == candidate.name)
                rule = &candidate;
        if (rule == nullptr)
        {
            result.error = "unknown option " + Quoted(arguments[i]) + " (see --help)";
            return result;
        }

        std::string_view value;
        if (equals != std::string_view::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
        {
            result.error = "--" + std::string(name) + " needs a value: " + rule->accepts;
            return result;
        }
        if (!rule->apply(value, result.options))
        {
            result.error = "--" + std::string(name) + " must be " + rule->accepts + " (got " + Quoted(value) + ")";
            return result;
        }
    }
    if (!result.options.csvPath.empty() && result.options.csvPath == result.options.plotPath)
        result.error = "--csv and --plot must name different files (both are " + Quoted(result.options.csvPath) + ")";
    return result;
}

std::string EvolveUsage()
{
    return "Usage: evolve [options]\n"
           "Runs generations of one game with no window and prints the fitness of each.\n"
           "\n"
           "  --game NAME            " + GameList() + " (default " + StartupGameName() + ")\n"
           "  --population N         organisms, 100 to 5000 (default 1000)\n"
           "  --generations N        generations to run, 1 to 1000000 (default 10)\n"
           "  --seed N               1 to 4294967295; seeds the game and the evolver (default: the clock)\n"
           "  --max-time SECONDS     episode time limit, 10 to 180 (default 60)\n"
           "  --elite FRACTION       elite fraction, 0 to 1 (default 0.05)\n"
           "  --mutation-rate P      mutation continuation probability, 0 to 1 (default 0.2)\n"
           "  --mutation TYPE        " + NameList(kMutationNames) + " (default set)\n"
           "  --crossover TYPE       " + NameList(kCrossoverNames) + " (default uniform)\n"
           "  --selection TYPE       " + NameList(kSelectionNames) + " (default proportional)\n"
           "  --hidden N[,N...]      1 to 5 hidden layers of 1 to 100 nodes (default: the game's one layer)\n"
           "  --threads N            episode worker threads, 0 to 256; 0 plays the episodes one by one (default 10)\n"
           "  --constant-seed on|off the same start state every generation, elites keep their fitness (default on)\n"
           "  --csv FILE             write the table as CSV\n"
           "  --plot FILE.png        draw average, maximum and minimum fitness as a PNG image\n"
           "  --help                 show this text\n"
           "\n"
           "The seed is printed at the start; the same seed and settings give the same generations.\n"
           "Bad options exit with status 2 and write no file.\n";
}

std::string RepeatCommand(const EvolveOptions& options)
{
    const GameEntry* game = FindGame(options.gameIndex);
    std::string command = "evolve --game ";
    command += game != nullptr ? game->comboText : std::to_string(options.gameIndex);
    command += " --population " + std::to_string(options.population);
    command += " --generations " + std::to_string(options.generations);
    command += " --seed " + std::to_string(options.seed);
    command += " --max-time " + FormatFloat(options.maxTime);
    command += " --elite " + FormatFloat(options.elitePercent);
    command += " --mutation-rate " + FormatFloat(options.mutationRate);
    command += std::string(" --mutation ") + kMutationNames[options.mutationType];
    command += std::string(" --crossover ") + kCrossoverNames[options.crossoverType];
    command += std::string(" --selection ") + kSelectionNames[options.selectionType];
    if (!options.hiddenLayers.empty())
    {
        command += " --hidden ";
        for (size_t i = 0; i < options.hiddenLayers.size(); ++i)
            command += (i == 0 ? "" : ",") + std::to_string(options.hiddenLayers[i]);
    }
    command += " --threads " + std::to_string(options.threads);
    command += std::string(" --constant-seed ") + kSwitchNames[options.constantSeed ? 1 : 0];
    return command;
}
