#include "session/Settings.h"

#include <cassert>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"

namespace
{
constexpr const char* kMutationTypes[] = {"Set", "Add"};
constexpr const char* kCrossoverTypes[] = {"Uniform", "Point", "TwoPoint", "Arithmetic", "ArithmeticProportional"};
// Tournament selection is for the command line only; the window offers the first two.
constexpr const char* kSelectionTypes[] = {"Proportional", "Ranked", "Tournament"};

constexpr unsigned kBoth = kInWindow | kOnCommandLine;

// Field order: label, option, argument, kind, surfaces, live, intMember, floatMember, boolMember,
// listMember, default, min, max, unit, help, choices, windowChoices, windowFormat, logarithmic,
// apply.
const SettingRow kSettings[] = {
    {"Game", "game", "NAME", SettingKind::Game, kBoth, false, &Settings::gameIndex, nullptr, nullptr,
     nullptr, 0, 0, 0, "", "", {}, 0, nullptr, false, nullptr},
    {"Hidden layers", nullptr, nullptr, SettingKind::LayerCount, kInWindow, false, &Settings::hiddenLayerCount,
     nullptr, nullptr, nullptr, 1, 1, 5, "", "", {}, 0, nullptr, false, nullptr},
    {"Nodes per layer", "hidden", "N[,N...]", SettingKind::LayerSizes, kBoth, false, nullptr, nullptr, nullptr,
     &Settings::hiddenLayerSizes, 0, 1, 100, "nodes", "hidden layers", {}, 0, nullptr, false, nullptr},
    {"Population", "population", "N", SettingKind::Int, kBoth, false, &Settings::population, nullptr, nullptr,
     nullptr, 1000, 100, 5000, "", "organisms", {}, 0, "%d", true, nullptr},
    // evolve chooses this with --threads instead.
    {"Multithread episodes", nullptr, nullptr, SettingKind::Switch, kInWindow, true, nullptr, nullptr,
     &Settings::multithreadEpisodes, nullptr, 1, 0, 1, "", "play the episodes on worker threads", {}, 0,
     nullptr, false, [](EvolutionSession& s) { s.ApplyMultithreadEpisodes(); }},
    {"Constant seed", "constant-seed", "on|off", SettingKind::Switch, kBoth, true, nullptr, nullptr,
     &Settings::constantSeed, nullptr, 1, 0, 1, "",
     "the same start state every generation, elites keep their fitness", {}, 0, nullptr, false,
     [](EvolutionSession& s) { s.ApplyConstantSeed(); }},
    {"Max time", "max-time", "SECONDS", SettingKind::Float, kBoth, true, nullptr, &Settings::maxTime, nullptr,
     nullptr, 60, 10, 180, "seconds", "episode time limit", {}, 0, "%0.2f", false,
     [](EvolutionSession& s) { s.ApplyMaxTime(); }},
    {"Elite percent", "elite", "FRACTION", SettingKind::Float, kBoth, true, nullptr, &Settings::elitePercent,
     nullptr, nullptr, 0.05, 0, 1, "", "elite fraction", {}, 0, "%0.2f", false,
     [](EvolutionSession& s) { s.ApplyElitePercent(); }},
    {"Mutation Rate", "mutation-rate", "P", SettingKind::Float, kBoth, true, nullptr, &Settings::mutationRate,
     nullptr, nullptr, 0.2, 0, 1, "", "mutation continuation probability", {}, 0, "%0.2f", false,
     [](EvolutionSession& s) { s.ApplyMutationRate(); }},
    {"Mutation Type", "mutation", "TYPE", SettingKind::Choice, kBoth, true, &Settings::mutationType, nullptr,
     nullptr, nullptr, 0, 0, 1, "", "how a mutation changes a weight", kMutationTypes, 2, nullptr, false,
     [](EvolutionSession& s) { s.ApplyMutationType(); }},
    {"Crossover Type", "crossover", "TYPE", SettingKind::Choice, kBoth, true, &Settings::crossoverType, nullptr,
     nullptr, nullptr, 0, 0, 4, "", "how two parents' weights combine", kCrossoverTypes, 5, nullptr, false,
     [](EvolutionSession& s) { s.ApplyCrossoverType(); }},
    {"Selection Type", "selection", "TYPE", SettingKind::Choice, kBoth, true, &Settings::selectionType, nullptr,
     nullptr, nullptr, 0, 0, 2, "", "how parents are chosen", kSelectionTypes, 2, nullptr, false,
     [](EvolutionSession& s) { s.ApplySelectionType(); }},
};
} // namespace

Settings DefaultSettings()
{
    Settings settings;
    for (const SettingRow& row : kSettings)
    {
        switch (row.kind)
        {
        case SettingKind::Int:
        case SettingKind::Choice:
        case SettingKind::LayerCount:
            settings.*row.intMember = static_cast<int>(row.defaultValue);
            break;
        case SettingKind::Float:
            settings.*row.floatMember = static_cast<float>(row.defaultValue);
            break;
        case SettingKind::Switch:
            settings.*row.boolMember = row.defaultValue != 0.0;
            break;
        case SettingKind::Game:
            settings.*row.intMember = StartupGameIndex();
            break;
        case SettingKind::LayerSizes:
            (settings.*row.listMember).clear();
            break;
        }
    }
    return settings;
}

std::span<const SettingRow> SettingsTable()
{
    return kSettings;
}

const SettingRow* FindSetting(std::string_view label)
{
    for (const SettingRow& row : kSettings)
    {
        if (label == row.label)
            return &row;
    }
    return nullptr;
}

const SettingRow& SettingOfKind(SettingKind kind)
{
    for (const SettingRow& row : kSettings)
    {
        if (row.kind == kind)
            return row;
    }
    assert(false && "The settings table needs one row of each of Game, LayerCount and LayerSizes");
    return kSettings[0];
}
