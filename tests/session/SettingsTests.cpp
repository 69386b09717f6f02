#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/Settings.h"
#include "strategies/CmaEs.h"
#include "strategies/OpenAiEs.h"
#include "strategies/Snes.h"
#include "tests/session/CountingGame.h"

// The settings table is read by the window, the command line and DefaultSettings(); a row that
// contradicts itself would show up as a widget or an option that refuses its own default.

TEST(SettingsTable, EveryRowIsCompleteForItsKindAndWhereItShows)
{
    std::set<std::string> labels;
    std::set<std::string> options;
    for (const SettingRow& row : SettingsTable())
    {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(labels.insert(row.label).second) << "labels are unique";
        EXPECT_NE(row.surfaces & (kInWindow | kOnCommandLine), 0u) << "shown somewhere";
        if ((row.surfaces & kOnCommandLine) != 0)
        {
            ASSERT_NE(row.option, nullptr);
            ASSERT_NE(row.argument, nullptr);
            EXPECT_TRUE(options.insert(row.option).second) << "options are unique";
        }
        else
        {
            EXPECT_EQ(row.option, nullptr);
        }

        const bool usesInt = row.kind == SettingKind::Int || row.kind == SettingKind::Choice ||
                             row.kind == SettingKind::Game || row.kind == SettingKind::LayerCount;
        EXPECT_EQ(row.intMember != nullptr, usesInt);
        EXPECT_EQ(row.floatMember != nullptr, row.kind == SettingKind::Float);
        EXPECT_EQ(row.boolMember != nullptr, row.kind == SettingKind::Switch);
        EXPECT_EQ(row.listMember != nullptr, row.kind == SettingKind::LayerSizes);
        if ((row.kind == SettingKind::Int || row.kind == SettingKind::Float) && (row.surfaces & kInWindow) != 0)
        {
            EXPECT_NE(row.windowFormat, nullptr);
        }
        if (row.kind == SettingKind::Choice)
        {
            EXPECT_GE(row.choices.size(), 2u);
            EXPECT_GE(row.windowChoices, 1);
            EXPECT_LE(row.windowChoices, static_cast<int>(row.choices.size()));
            EXPECT_EQ(row.min, 0.0);
            EXPECT_EQ(row.max, static_cast<double>(row.choices.size() - 1));
        }
        // A live row reaches a running evolver through its configuration field, unless the
        // session reads it itself: the episodes ("Max time", "Episodes", "Constant seed", which
        // also decides whether elites keep their fitness) and the run's held-out test.
        const std::set<std::string> readBySession = {"Constant seed", "Max time", "Episodes", "Test episodes"};
        if (row.live)
        {
            EXPECT_EQ(row.toEvolver == nullptr, readBySession.contains(row.label)) << row.label;
        }
    }
    // The kinds the window and the parser look up by kind.
    for (SettingKind kind : {SettingKind::Game, SettingKind::LayerCount, SettingKind::LayerSizes})
        EXPECT_EQ(SettingOfKind(kind).kind, kind);
}

TEST(SettingsTable, EveryDefaultLiesInItsRange)
{
    const Settings defaults = DefaultSettings();
    for (const SettingRow& row : SettingsTable())
    {
        SCOPED_TRACE(row.label);
        EXPECT_LE(row.min, row.max);
        switch (row.kind)
        {
        case SettingKind::Int:
        case SettingKind::Choice:
        case SettingKind::LayerCount:
            EXPECT_GE(defaults.*row.intMember, row.min);
            EXPECT_LE(defaults.*row.intMember, row.max);
            EXPECT_EQ(defaults.*row.intMember, row.defaultValue) << "a whole number";
            break;
        case SettingKind::Float:
            EXPECT_GE(defaults.*row.floatMember, static_cast<float>(row.min));
            EXPECT_LE(defaults.*row.floatMember, static_cast<float>(row.max));
            break;
        case SettingKind::Switch:
            EXPECT_TRUE(row.defaultValue == 0.0 || row.defaultValue == 1.0);
            break;
        case SettingKind::Game:
            EXPECT_NE(FindGame(defaults.*row.intMember), nullptr);
            break;
        case SettingKind::LayerSizes:
            EXPECT_TRUE((defaults.*row.listMember).empty()) << "the game's own layer";
            break;
        }
    }
}

// The workbench's start-up settings, pinned: a changed default changes what users get.
TEST(SettingsTable, DefaultsAreTheWorkbenchStartUpSettings)
{
    const Settings s = DefaultSettings();
    EXPECT_EQ(s.gameIndex, StartupGameIndex());
    EXPECT_EQ(s.hiddenLayerCount, 1);
    EXPECT_TRUE(s.hiddenLayerSizes.empty());
    EXPECT_EQ(s.population, 1000);
    EXPECT_TRUE(s.multithreadEpisodes);
    EXPECT_TRUE(s.constantSeed);
    EXPECT_EQ(s.maxTime, 60.0f);
    EXPECT_EQ(s.elitePercent, 0.05f);
    EXPECT_EQ(s.mutationRate, 0.2f);
    EXPECT_EQ(s.mutationType, 0);
    EXPECT_EQ(s.crossoverType, 0);
    EXPECT_EQ(s.selectionType, 0);

    // A new session starts from them.
    const EvolutionSession session(1);
    EXPECT_EQ(session.settings, s);
    EXPECT_EQ(session.maxSteps, 3000);
}

// Exactly these may change while a population exists; the topology and the population need a
// rebuild.
TEST(SettingsTable, TheLiveSettingsAreTheOnesTheWindowLeavesOpenAfterConstruct)
{
    const std::set<std::string> expected = {"Multithread episodes", "Constant seed", "Max time",
                                            "Episodes", "Test episodes", "Elite percent",
                                            "Mutation Rate", "Mutation Type", "Mutation Scale", "Crossover Type",
                                            "Selection Type"};
    std::set<std::string> live;
    for (const SettingRow& row : SettingsTable())
        if (row.live)
            live.insert(row.label);
    EXPECT_EQ(live, expected);
}

// A live change must leave the running evolver as a rebuild with the new value would make it.
TEST(SettingsTable, ApplyingALiveRowGivesTheEvolverWhatABuildWould)
{
    for (const SettingRow& row : SettingsTable())
    {
        if (!row.live)
            continue;
        SCOPED_TRACE(row.label);
        EvolutionSession session(12345);
        session.ReplaceGame(1, std::make_unique<CountingGame>());
        session.settings.population = 100;
        session.BuildPopulation();

        // A value other than the default: the far end of the range, the last choice, the other
        // switch position.
        Settings next = session.settings;
        switch (row.kind)
        {
        case SettingKind::Float:
            next.*row.floatMember = static_cast<float>(row.defaultValue == row.max ? row.min : row.max);
            break;
        case SettingKind::Int:
        case SettingKind::Choice:
            next.*row.intMember = static_cast<int>(row.defaultValue == row.max ? row.min : row.max);
            break;
        case SettingKind::Switch:
            next.*row.boolMember = !(next.*row.boolMember);
            break;
        default:
            FAIL() << "no live row of this kind yet; extend the test";
        }
        session.ChangeSettings(next);
        EXPECT_EQ(session.settings, next);

        const NeuralNetwork network(1, {1}, 1);
        const EvolverConfig built = session.MakeEvolverConfig(network);
        const EvolverConfig& running = session.evolver.config;
        EXPECT_EQ(running.maxSteps, built.maxSteps);
        EXPECT_EQ(running.elitePercent, built.elitePercent);
        EXPECT_EQ(running.mutationRate, built.mutationRate);
        EXPECT_EQ(running.mutationScale, built.mutationScale);
        EXPECT_EQ(running.mutationType, built.mutationType);
        EXPECT_EQ(running.crossoverType, built.crossoverType);
        EXPECT_EQ(running.selectionType, built.selectionType);
        EXPECT_EQ(running.multithreadEpisodes, built.multithreadEpisodes);
        // Keeping the elites' fitness starts after the next evaluation, never at once.
        EXPECT_EQ(running.keepEliteFitness || session.evolver.keepEliteFitnessPending, built.keepEliteFitness);
    }
}

// A strategy's rows start where its published defaults are: a run that leaves them alone is the
// run of Default*Config, to the bit (the rows' floats are the configurations' floats).
TEST(SettingsTable, StrategyRowsDefaultToTheStrategiesPublishedConfiguration)
{
    const Settings s = DefaultSettings();
    const uint32_t dimension = 43;
    EXPECT_EQ(static_cast<double>(s.cmaEsSigma), DefaultCmaEsConfig(dimension).initialSigma);
    const OpenAiEsConfig openAi = DefaultOpenAiEsConfig(dimension);
    EXPECT_EQ(s.openAiEsSigma, openAi.sigma);
    EXPECT_EQ(s.openAiEsLearningRate, openAi.learningRate);
    EXPECT_EQ(s.openAiEsWeightDecay, openAi.weightDecay);
    const SnesConfig snes = DefaultSnesConfig(dimension);
    EXPECT_EQ(s.snesSigma, snes.initialSigma);
    EXPECT_EQ(s.snesMeanLearningRate, snes.meanLearningRate);
    EXPECT_EQ(s.snesSigmaLearningRate, 0.0f) << "0: the weight count's rate";
}

// Each row says whose it is; a row of one algorithm is read with that algorithm only.
TEST(SettingsTable, RowsOfOneAlgorithmApplyOnlyWithIt)
{
    const struct
    {
        const char* label;
        Algorithm owner; // GA for the rows of every algorithm, checked separately below
        bool everyAlgorithm;
    } cases[] = {
        {"Population", Algorithm::GA, true},        {"Episodes", Algorithm::GA, true},
        {"Mutation Rate", Algorithm::GA, false},    {"Selection Type", Algorithm::GA, false},
        {"CMA-ES sigma", Algorithm::CmaEs, false},  {"OpenAI-ES weight decay", Algorithm::OpenAiEs, false},
        {"SNES sigma", Algorithm::Snes, false},     {"SNES sigma rate", Algorithm::Snes, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const SettingRow* row = FindSetting(c.label);
        ASSERT_NE(row, nullptr);
        for (const Algorithm chosen : {Algorithm::GA, Algorithm::CmaEs, Algorithm::OpenAiEs, Algorithm::Snes})
        {
            Settings settings = DefaultSettings();
            settings.algorithm = static_cast<int>(chosen);
            EXPECT_EQ(RowApplies(*row, settings), c.everyAlgorithm || chosen == c.owner) << AlgorithmName(settings.algorithm);
        }
    }
    for (const SettingRow& row : SettingsTable())
    {
        SCOPED_TRACE(row.label);
        if (row.algorithm != kEveryAlgorithm)
        {
            EXPECT_NE(std::string(AlgorithmName(row.algorithm)), "?") << "names an algorithm";
            // A strategy's rows are its construction values: changing one needs a new strategy.
            EXPECT_TRUE(row.algorithm == static_cast<int>(Algorithm::GA) || !row.live);
        }
    }
}

// SetRowValue and RowValue are the table's one way to write and read a number of any kind.
TEST(SettingsTable, RowValuesRoundTripForEveryNumericKind)
{
    for (const SettingRow& row : SettingsTable())
    {
        if (row.kind == SettingKind::LayerSizes)
            continue;
        SCOPED_TRACE(row.label);
        Settings settings = DefaultSettings();
        EXPECT_EQ(RowValue(row, settings), row.kind == SettingKind::Float
                                               ? static_cast<double>(static_cast<float>(row.defaultValue))
                                               : row.defaultValue);
        const double other = row.defaultValue == row.max ? row.min : row.max;
        if (row.kind == SettingKind::Game)
            continue;
        SetRowValue(row, other, settings);
        EXPECT_EQ(RowValue(row, settings), row.kind == SettingKind::Float
                                               ? static_cast<double>(static_cast<float>(other))
                                               : other);
        EXPECT_NE(settings, DefaultSettings());
    }
}
