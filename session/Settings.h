#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evolver/EvolverTypes.h"

// The genetic-algorithm settings a user chooses: what is built (game, topology, population) and
// how it evolves. Each is described once, by a row of the settings table below, which the
// "Configure" window, evolve's command line, the files and DefaultSettings() all read. Adding a
// setting is adding a member here and a row to the table; a setting the evolver reads also
// names, in its row, the EvolverConfig field it fills.
//
// A Settings is a value: the session holds one (EvolutionSession::settings) and changes it
// through EvolutionSession::ChangeSettings; evolve's options hold another. Each value is checked
// against its row where it enters (a widget, an option, a file), so code that reads a Settings
// trusts it.
// What only describes one run of evolve (generations, seed, threads, output files) is not a
// setting: EvolveOptions adds it.
//
// A Settings must be initialised with DefaultSettings(); the zeros below only keep an
// uninitialised one harmless.
struct Settings
{
    int gameIndex = 0;                 // index in the game table (GameTable.h)
    int algorithm = 0;                 // how the next generation is made: an Algorithm value
    int hiddenLayerCount = 0;          // hiddenLayerSizes.size() once the count's widget has run
    std::vector<int> hiddenLayerSizes; // nodes per hidden layer; empty: the game's one default layer
    int population = 0;                // organisms per generation
    bool multithreadEpisodes = false;  // play the episodes on the evolver's worker threads
    bool constantSeed = false;         // one start state for every generation; elites keep their fitness
    float maxTime = 0.0f;              // seconds of game time per episode
    int episodes = 0;                  // episodes per organism per generation, each from its own
                                       // start state; the fitness is their average
    int testEpisodes = 0;              // held-out start states the generation's best plays after
                                       // each generation; 0: no test
    float elitePercent = 0.0f;         // fraction of each generation kept unchanged, 0 to 1
    float mutationRate = 0.0f;         // probability that a mutation continues, 0 to 1
    int mutationType = 0;              // the MutationType value (0 Set, 1 Add)
    float mutationScale = 0.0f;        // deviation of an Add mutation's normal step, in weight units
    int crossoverType = 0;             // the CrossoverType value (0 Uniform .. 4 ArithmeticProportional)
    int selectionType = 0;             // the SelectionType value (0 Proportional, 1 Ranked, 2 Tournament)

    // The evolution strategies' own settings (strategies/), each read only when its algorithm
    // is chosen; the population is "Population" for every algorithm.
    float cmaEsSigma = 0.0f;           // CMA-ES: step size of the first generation, in weight units
    float openAiEsSigma = 0.0f;        // OpenAI-ES: the fixed noise deviation, in weight units
    float openAiEsLearningRate = 0.0f; // OpenAI-ES: Adam's step size
    float openAiEsWeightDecay = 0.0f;  // OpenAI-ES: L2 pull of the mean towards zero, 0: off
    float snesSigma = 0.0f;            // SNES: every weight's first deviation, in weight units
    float snesMeanLearningRate = 0.0f; // SNES: the mean's learning rate
    float snesSigmaLearningRate = 0.0f; // SNES: the deviations' learning rate; 0: the weight
                                        // count's (3 + ln n) / (5 sqrt n)

    bool operator==(const Settings&) const = default;
};

// The values of Settings::algorithm: the genetic algorithm, or an evolution strategy that
// replaces its breeding (session/StrategyBridge.h).
enum class Algorithm : int
{
    GA = 0,
    CmaEs = 1,
    OpenAiEs = 2,
    Snes = 3,
};

// The choice names of Algorithm, in its order ("GA", "CMA-ES", ...); "?" for another value.
const char* AlgorithmName(int algorithm);

// Every setting at its row's default (the game row's is the start-up game); the hidden layers
// are left empty for the game to fill in.
Settings DefaultSettings();

enum class SettingKind
{
    Int,         // intMember, slider in the window
    Float,       // floatMember, two-decimal slider in the window
    Switch,      // boolMember, check box; "on" or "off" on the command line (not "Bool": X11 defines it)
    Choice,      // intMember holds the index of one of choices, combo box
    Game,        // intMember holds a game table index; the choices are the game table's texts
    LayerCount,  // intMember holds the number of hidden layers (the window's "Hidden layers")
    LayerSizes,  // listMember, one node count per layer in [min, max]; comma-separated on the
                 // command line, at most the LayerCount row's max of them
};

// Where a row shows, as bits.
enum SettingSurface : unsigned
{
    kInWindow = 1u << 0,      // a widget in the "Configure" window
    kOnCommandLine = 1u << 1, // an option of evolve
};

// SettingRow::algorithm of a row every algorithm reads.
constexpr int kEveryAlgorithm = -1;

// One setting, in the style of a style-variable table: the window's label, evolve's option, the
// member it lives in, its default and range. min, max and defaultValue are doubles so that one
// field holds an int, a float or a choice index exactly.
struct SettingRow
{
    const char* label = "";          // the window's label, exactly as shown ("Mutation Rate")
    const char* option = nullptr;    // evolve's option without "--"; null when not on the command line
    const char* argument = nullptr;  // what --help shows after the option ("SECONDS", "TYPE")
    SettingKind kind = SettingKind::Int;
    unsigned surfaces = 0;           // SettingSurface bits
    // May change while a population exists, between generations: the window leaves it open
    // after "Construct" and EvolutionSession::ChangeSettings hands it to the running evolver.
    // Every other setting needs a rebuild.
    bool live = false;
    int Settings::* intMember = nullptr;                // Int, Choice, Game, LayerCount
    float Settings::* floatMember = nullptr;            // Float
    bool Settings::* boolMember = nullptr;              // Switch
    std::vector<int> Settings::* listMember = nullptr;  // LayerSizes
    double defaultValue = 0.0;       // Int, Float, Switch (0 or 1), Choice (an index), LayerCount,
                                     // Game (the start-up game's index)
    double min = 0.0;                // Int, Float, Choice, LayerCount, LayerSizes (per layer); inclusive
    double max = 0.0;
    const char* unit = "";           // plural unit of min and max ("seconds"); "" for plain numbers
    // One line saying what the setting does. --help shows it before the range of Int, Float and
    // Switch rows; a choice row's names speak for themselves there.
    const char* help = "";
    std::span<const char* const> choices = {}; // Choice: the names, as the window shows them; the
                                               // command line takes them in any case
    int windowChoices = 0;           // Choice: how many of the first choices the window offers
    const char* windowFormat = nullptr; // Int and Float: the slider's printf format
    bool logarithmic = false;        // Int and Float: the slider is logarithmic
    // The Algorithm value whose setting this is: the window shows it and evolve takes it only
    // with that algorithm chosen. kEveryAlgorithm: a setting of every algorithm.
    int algorithm = kEveryAlgorithm;
    // A setting the evolver reads: writes it into the evolver's configuration, at construction
    // and, for a live row, into the running evolver's. Null for what the session reads itself
    // (the game, the topology, the episodes, "Constant seed").
    void (*toEvolver)(const Settings& settings, EvolverConfig& config) = nullptr;
};

// Every setting, in the window's order.
std::span<const SettingRow> SettingsTable();
// The row with the window label label, or null.
const SettingRow* FindSetting(std::string_view label);
// The row of the given kind; the table has exactly one Game, LayerCount and LayerSizes row.
const SettingRow& SettingOfKind(SettingKind kind);
// Whether the row is read with settings' algorithm: a row of every algorithm, or of that one.
bool RowApplies(const SettingRow& row, const Settings& settings);
// Sets the row's member to value (an int, float, 0/1 switch or choice index); value is in the
// row's range. Not for the LayerSizes row, whose value is a list.
void SetRowValue(const SettingRow& row, double value, Settings& settings);
// The row's member as a double, as SetRowValue takes it. Not for the LayerSizes row.
double RowValue(const SettingRow& row, const Settings& settings);
// Copies the row's value, of any kind, from one Settings to another; the layer sizes bring
// their count along.
void CopySetting(const SettingRow& row, const Settings& from, Settings& to);
// A value of the row as the user types it: whole numbers plain, floats in the shortest text that
// reads back as the same float.
std::string SettingValueText(const SettingRow& row, double value);
// The row's accepted range as the user types it, "0 to 1" or "100 to 5000": what an error about
// a refused value names.
std::string RangeText(const SettingRow& row);
