/*
 * The settings table and the functions over it: each row names a setting's label, command-line
 * option, kind, surfaces and range, and reaches its field of Settings through a member pointer,
 * and some rows carry a lambda that copies the value into an EvolverConfig. DefaultSettings,
 * RowValue, SetRowValue, CopySetting, FindSetting and SettingOfKind all walk or index this one
 * array, so a setting added here reaches every caller that iterates SettingsTable. The number
 * paths read and write a row as a double whatever its kind. A list of layer sizes is not one
 * number, so DefaultSettings and CopySetting give that kind a branch of its own.
 */
#include "session/Settings.h"

#include <cassert>
#include <charconv>
#include <iterator>

namespace
{
// A choice's index is the value stored in Settings::mutationType and cast straight to MutationType
// by the row's toEvolver, so the order of these names gives each value its label.
constexpr const char* kMutationTypes[] = {"Set", "Add"};
// Five names, so the Crossover Type row's max is 4, the last index, and its windowChoices of 5
// shows them all.
constexpr const char* kCrossoverTypes[] = {"Uniform", "Point", "TwoPoint", "Arithmetic", "ArithmeticProportional"};
// Tournament selection is for the command line only; the window offers the first two.
constexpr const char* kSelectionTypes[] = {"Proportional", "Ranked", "Tournament"};

// In Algorithm's order.
constexpr const char* kAlgorithms[] = {"GA", "CMA-ES", "OpenAI-ES", "SNES"};

// Surface bits for a row that is both a window control and a command-line option.
constexpr unsigned kBoth = kInWindow | kOnCommandLine;
// The genetic algorithm's operators: a strategy breeds without them.
constexpr int kGA = static_cast<int>(Algorithm::GA);

// Row order is the order callers see from SettingsTable. A Choice row's max is the count of its
// names minus one: Algorithm's 3 for four names, Selection's 2 for three, of which windowChoices 2
// lets the window show only Proportional and Ranked. A row whose algorithm is set applies only
// while settings.algorithm equals it (RowApplies), which keeps the GA operator rows away from a
// strategy and each strategy's rows away from the others.
const SettingRow kSettings[] = {
    // Rebuild rows: the window's upper section.
    {.label = "Game", .option = "game", .argument = "NAME", .kind = SettingKind::Game, .surfaces = kBoth,
     .intMember = &Settings::gameIndex, .defaultValue = 3, .help = "the game the networks learn to play"},
    // Read by the session when it builds the population, not by the evolver: a strategy takes
    // over the breeding through the evolver's nextPopulation seam.
    {.label = "Algorithm", .option = "algorithm", .argument = "NAME", .kind = SettingKind::Choice,
     .surfaces = kBoth,
     .intMember = &Settings::algorithm, .max = 3, .help = "how the next generation is made",
     .choices = kAlgorithms, .windowChoices = 4},
    // On the command line the count is that of --hidden's list.
    {.label = "Hidden layers", .kind = SettingKind::LayerCount, .surfaces = kInWindow,
     .intMember = &Settings::hiddenLayerCount, .defaultValue = 1, .min = 1, .max = 5, .help = "hidden layers"},
    {.label = "Nodes per layer", .option = "hidden", .argument = "N[,N...]", .kind = SettingKind::LayerSizes,
     .surfaces = kBoth, .listMember = &Settings::hiddenLayerSizes, .min = 1, .max = 100, .unit = "nodes",
     .help = "hidden layers"},
    {.label = "Population", .option = "population", .argument = "N", .kind = SettingKind::Int, .surfaces = kBoth,
     .intMember = &Settings::population, .defaultValue = 1000, .min = 100, .max = 5000, .help = "organisms",
     .windowFormat = "%d", .logarithmic = true,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.generationSize = static_cast<uint32_t>(s.population); }},

    // The strategies' own rows, read by session/StrategyBridge when it builds the strategy. The
    // defaults are the published ones the strategies start from (strategies/*.h), so a run that
    // leaves them alone is the run of those defaults.
    {.label = "CMA-ES sigma", .option = "cma-es-sigma", .argument = "SIGMA", .kind = SettingKind::Float,
     .surfaces = kBoth, .floatMember = &Settings::cmaEsSigma, .defaultValue = 0.5, .min = 0.001, .max = 10,
     .help = "CMA-ES: step size of the first generation, in weight units", .windowFormat = "%0.3f",
     .logarithmic = true, .algorithm = static_cast<int>(Algorithm::CmaEs)},
    {.label = "OpenAI-ES sigma", .option = "openai-es-sigma", .argument = "SIGMA", .kind = SettingKind::Float,
     .surfaces = kBoth, .floatMember = &Settings::openAiEsSigma, .defaultValue = 0.02, .min = 0.001, .max = 10,
     .help = "OpenAI-ES: deviation of the sampling noise, in weight units", .windowFormat = "%0.3f",
     .logarithmic = true, .algorithm = static_cast<int>(Algorithm::OpenAiEs)},
    {.label = "OpenAI-ES learning rate", .option = "openai-es-learning-rate", .argument = "RATE",
     .kind = SettingKind::Float, .surfaces = kBoth, .floatMember = &Settings::openAiEsLearningRate,
     .defaultValue = 0.01, .min = 0.001, .max = 1, .help = "OpenAI-ES: Adam's step size on the mean",
     .windowFormat = "%0.4f", .logarithmic = true, .algorithm = static_cast<int>(Algorithm::OpenAiEs)},
    {.label = "OpenAI-ES weight decay", .option = "openai-es-weight-decay", .argument = "DECAY",
     .kind = SettingKind::Float, .surfaces = kBoth, .floatMember = &Settings::openAiEsWeightDecay,
     .defaultValue = 0.005, .min = 0, .max = 1, .help = "OpenAI-ES: pull of the mean towards zero (0: off)",
     .windowFormat = "%0.4f", .algorithm = static_cast<int>(Algorithm::OpenAiEs)},
    {.label = "SNES sigma", .option = "snes-sigma", .argument = "SIGMA", .kind = SettingKind::Float,
     .surfaces = kBoth, .floatMember = &Settings::snesSigma, .defaultValue = 1, .min = 0.001, .max = 10,
     .help = "SNES: every weight's first deviation, in weight units", .windowFormat = "%0.3f",
     .logarithmic = true, .algorithm = static_cast<int>(Algorithm::Snes)},
    {.label = "SNES mean rate", .option = "snes-mean-rate", .argument = "RATE", .kind = SettingKind::Float,
     .surfaces = kBoth, .floatMember = &Settings::snesMeanLearningRate, .defaultValue = 1, .min = 0.01,
     .max = 10, .help = "SNES: learning rate of the mean", .windowFormat = "%0.2f", .logarithmic = true,
     .algorithm = static_cast<int>(Algorithm::Snes)},
    // 0 stands for the published rate, which depends on the weight count the game and the
    // hidden layers make.
    {.label = "SNES sigma rate", .option = "snes-sigma-rate", .argument = "RATE", .kind = SettingKind::Float,
     .surfaces = kBoth, .floatMember = &Settings::snesSigmaLearningRate, .defaultValue = 0, .min = 0,
     .max = 10, .help = "SNES: learning rate of the deviations (0: (3 + ln n) / (5 sqrt n) for n weights)",
     .windowFormat = "%0.3f", .algorithm = static_cast<int>(Algorithm::Snes)},

    // Live rows: below "These values can be modified after construction".
    // evolve chooses this with --threads instead (0: off).
    {.label = "Multithread episodes", .kind = SettingKind::Switch, .surfaces = kInWindow, .live = true,
     .boolMember = &Settings::multithreadEpisodes, .defaultValue = 1, .min = 0, .max = 1,
     .help = "play the episodes on worker threads",
     
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.multithreadEpisodes = s.multithreadEpisodes; }},
    {.label = "Constant seed", .option = "constant-seed", .argument = "on|off", .kind = SettingKind::Switch,
     .surfaces = kBoth, .live = true, .boolMember = &Settings::constantSeed, .defaultValue = 1, .min = 0, .max = 1,
     .help = "the same start state every generation, elites keep their fitness"},
    {.label = "Max time", .option = "max-time", .argument = "SECONDS", .kind = SettingKind::Float, .surfaces = kBoth,
     .live = true, .floatMember = &Settings::maxTime, .defaultValue = 60, .min = 10, .max = 180, .unit = "seconds",
     .help = "episode time limit", .windowFormat = "%0.2f"},
    {.label = "Episodes", .option = "episodes", .argument = "K", .kind = SettingKind::Int, .surfaces = kBoth,
     .live = true, .intMember = &Settings::episodes, .defaultValue = 1, .min = 1, .max = 20,
     .help = "episodes per organism, each from its own start state; the fitness is their average",
     .windowFormat = "%d"},
    // Read after each generation by whoever runs it; nothing in the evolver follows it.
    {.label = "Test episodes", .option = "test-episodes", .argument = "M", .kind = SettingKind::Int,
     .surfaces = kBoth, .live = true, .intMember = &Settings::testEpisodes, .defaultValue = 0, .min = 0,
     .max = 1000,
     .help = "held-out start states the generation's best plays after each generation (0: no test)",
     .windowFormat = "%d"},
    {.label = "Elite percent", .option = "elite", .argument = "FRACTION", .kind = SettingKind::Float,
     .surfaces = kBoth, .live = true, .floatMember = &Settings::elitePercent, .defaultValue = 0.05, .min = 0,
     .max = 1, .help = "elite fraction", .windowFormat = "%0.2f",
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.elitePercent = s.elitePercent; }},
    {.label = "Mutation Rate", .option = "mutation-rate", .argument = "P", .kind = SettingKind::Float,
     .surfaces = kBoth, .live = true, .floatMember = &Settings::mutationRate, .defaultValue = 0.2, .min = 0,
     .max = 1, .help = "mutation continuation probability", .windowFormat = "%0.2f",
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.mutationRate = s.mutationRate; }},
    {.label = "Mutation Type", .option = "mutation", .argument = "TYPE", .kind = SettingKind::Choice,
     .surfaces = kBoth, .live = true, .intMember = &Settings::mutationType, .max = 1,
     .help = "how a mutation changes a weight", .choices = kMutationTypes, .windowChoices = 2,
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.mutationType = static_cast<MutationType>(s.mutationType); }},
    {.label = "Mutation Scale", .option = "mutation-scale", .argument = "SCALE", .kind = SettingKind::Float,
     .surfaces = kBoth, .live = true, .floatMember = &Settings::mutationScale, .defaultValue = 1, .min = 0,
     .max = 2, .help = "deviation of an Add mutation's step", .windowFormat = "%0.2f",
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.mutationScale = s.mutationScale; }},
    {.label = "Crossover Type", .option = "crossover", .argument = "TYPE", .kind = SettingKind::Choice,
     .surfaces = kBoth, .live = true, .intMember = &Settings::crossoverType, .max = 4,
     .help = "how two parents' weights combine", .choices = kCrossoverTypes, .windowChoices = 5,
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.crossoverType = static_cast<CrossoverType>(s.crossoverType); }},
    {.label = "Selection Type", .option = "selection", .argument = "TYPE", .kind = SettingKind::Choice,
     .surfaces = kBoth, .live = true, .intMember = &Settings::selectionType, .max = 2,
     .help = "how parents are chosen", .choices = kSelectionTypes, .windowChoices = 2,
     .algorithm = kGA,
     .toEvolver = [](const Settings& s, EvolverConfig& c) { c.selectionType = static_cast<SelectionType>(s.selectionType); }},
};
} // namespace

// Bounds-checked lookup into kAlgorithms: 0 gives "GA", 3 gives "SNES", and -1 or 4 give "?"
// rather than reading past the array.
const char* AlgorithmName(int algorithm)
{
    return algorithm >= 0 && static_cast<size_t>(algorithm) < std::size(kAlgorithms) ? kAlgorithms[algorithm] : "?";
}

// Starts from Settings' own member initializers and then overwrites each row's field with that
// row's defaultValue, so the table's defaults win wherever the two disagree. Fields that no row
// names keep their initializers.
Settings DefaultSettings()
{
    Settings settings;
    for (const SettingRow& row : kSettings)
    {
        // The layer sizes start empty instead, because SetRowValue has no path for a list and
        // asserts on one.
        if (row.kind == SettingKind::LayerSizes)
            (settings.*row.listMember).clear();
        else
            SetRowValue(row, row.defaultValue, settings);
    }
    return settings;
}

// A row is shown and used either for every algorithm or for the one it names; with Algorithm set
// to CMA-ES, for example, only CMA-ES sigma applies among the strategy rows.
bool RowApplies(const SettingRow& row, const Settings& settings)
{
    return row.algorithm == kEveryAlgorithm || row.algorithm == settings.algorithm;
}

void SetRowValue(const SettingRow& row, double value, Settings& settings)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::Choice:
    case SettingKind::LayerCount:
    case SettingKind::Game:
        // Truncation towards zero: 2.9 stores 2 and -0.5 stores 0.
        settings.*row.intMember = static_cast<int>(value);
        break;
    case SettingKind::Float:
        settings.*row.floatMember = static_cast<float>(value);
        break;
    case SettingKind::Switch:
        // Any nonzero value switches on, 0.5 included; only exactly 0 switches off.
        settings.*row.boolMember = value != 0.0;
        break;
    case SettingKind::LayerSizes:
        // With assertions disabled this kind falls through and the settings stay unchanged.
        assert(false && "A list of layer sizes is not one number");
        break;
    }
}

// The inverse of SetRowValue. Ints and floats widen to double exactly, so RowValue followed by
// SetRowValue gives back the same value; a switch reads as 1.0 or 0.0.
double RowValue(const SettingRow& row, const Settings& settings)
{
    switch (row.kind)
    {
    case SettingKind::Int:
    case SettingKind::Choice:
    case SettingKind::LayerCount:
    case SettingKind::Game:
        return settings.*row.intMember;
    case SettingKind::Float:
        return settings.*row.floatMember;
    case SettingKind::Switch:
        return settings.*row.boolMember ? 1.0 : 0.0;
    case SettingKind::LayerSizes:
        break;
    }
    // Only a LayerSizes row reaches this point; without assertions it reads as 0.
    assert(false && "A list of layer sizes is not one number");
    return 0.0;
}

// Copies one row's value from one Settings to another, leaving every other field of the target
// untouched.
void CopySetting(const SettingRow& row, const Settings& from, Settings& to)
{
    // The list is copied whole together with the layer-count row found through SettingOfKind. Any
    // other kind goes through RowValue and SetRowValue, which is exact for every number kind.
    if (row.kind == SettingKind::LayerSizes)
    {
        // The count mirrors the list: a list copied alone would leave the two disagreeing.
        to.*row.listMember = from.*row.listMember;
        const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
        to.*count.intMember = from.*count.intMember;
    }
    else
        SetRowValue(row, RowValue(row, from), to);
}

// A view of the static array, valid for the whole program.
std::span<const SettingRow> SettingsTable()
{
    return kSettings;
}

// Linear search by exact, case-sensitive label: "Mutation Rate" finds its row, "Mutation rate"
// returns nullptr. When two rows share a label, the first in table order is returned.
const SettingRow* FindSetting(std::string_view label)
{
    for (const SettingRow& row : kSettings)
    {
        if (label == row.label)
            return &row;
    }
    return nullptr;
}

// Returns the first row of the kind in table order. For Int or Float that is only the first of
// many (Population, for Int), so this is meant for the kinds the table holds once each.
const SettingRow& SettingOfKind(SettingKind kind)
{
    for (const SettingRow& row : kSettings)
    {
        if (row.kind == kind)
            return row;
    }
    // Without assertions a missing kind returns the Game row, the table's first.
    assert(false && "The settings table needs one row of each of Game, LayerCount and LayerSizes");
    return kSettings[0];
}

std::string SettingValueText(const SettingRow& row, double value)
{
    if (row.kind != SettingKind::Float)
        return std::to_string(static_cast<long long>(value));
    // Thirty-two characters hold any float's shortest form, whose exponent notation is at most
    // fifteen.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    return std::string(text, written.ptr);
}

// The row's range in the same notation as its values: Population gives "100 to 5000" and Elite
// percent gives "0 to 1".
std::string RangeText(const SettingRow& row)
{
    return SettingValueText(row, row.min) + " to " + SettingValueText(row, row.max);
}
