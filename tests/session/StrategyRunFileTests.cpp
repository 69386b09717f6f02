// An evolution strategy's run goes wherever the genetic algorithm's goes: its run file holds the
// optimizer's whole state, so a run saved after any generation resumes bit for bit; a damaged
// state is refused like any damaged file; each generation plays the centre on the generation's
// own start states; and the champion it exports is that centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "session/GenerationRun.h"
#include "session/NetworkTrials.h"
#include "session/OrganismFile.h"
#include "session/RunFile.h"
#include "session/StrategyBridge.h"
#include "support/TestFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
constexpr Algorithm kStrategies[] = {Algorithm::CmaEs, Algorithm::OpenAiEs, Algorithm::Snes};

const char* NameOf(Algorithm algorithm)
{
    return algorithm == Algorithm::CmaEs ? "CMA-ES" : algorithm == Algorithm::OpenAiEs ? "OpenAI-ES" : "SNES";
}

class StrategyRunFileTest : public ::testing::Test
{
protected:
    const TestFolder folder{"strategy-runs"};

    std::string PathOf(const char* name) const { return (folder / name).string(); }
};

// FlappyBird with two training episodes: start states that differ, and a centre scored as the
// mean of two episodes. An odd population makes OpenAI-ES ask for its mean as the last candidate.
void BuildRun(EvolutionSession& session, Algorithm algorithm, bool multithread = false, bool constantSeed = true)
{
    session.SelectGame(FindGame("FlappyBird")->index);
    Settings settings = session.settings;
    settings.algorithm = static_cast<int>(algorithm);
    // 101 is odd so that OpenAI-ES fills indices 0 to 99 with 50 mirrored pairs and puts its mean
    // at index 100, the last organism, which later tests read as the centre.
    settings.population = 101;
    settings.episodes = 2;
    settings.maxTime = 10.0f;
    // With constantSeed false the resume test also has to recover start states drawn fresh in each
    // generation from the file, not only a fixed set.
    settings.constantSeed = constantSeed;
    settings.multithreadEpisodes = multithread;
    session.ChangeSettings(settings);
    session.BuildPopulation();
}

// Runs count generations and summarises each one right after it runs, so records[0] describes the
// first generation played and records.back() the latest.
std::vector<GenerationRecord> RunGenerations(EvolutionSession& session, int count)
{
    std::vector<GenerationRecord> records;
    for (int g = 0; g < count; ++g)
    {
        session.evolver.RunGeneration();
        records.push_back(SummariseGeneration(session, 0.0));
    }
    return records;
}

// Every organism's weights and fitness, bit for bit, as bytes.
std::string Population(const NetworkEvolver& evolver)
{
    // Appends each organism's weights and then its fitness as raw bytes, so comparing two results
    // as strings is a bitwise comparison: 0.0 and -0.0, which compare equal as floats, differ
    // here, and a NaN equals itself.
    std::string bytes;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const Organism& organism = evolver.organisms[i];
        bytes.append(reinterpret_cast<const char*>(organism.network.weights), sizeof(float) * organism.network.weightCount);
        bytes.append(reinterpret_cast<const char*>(&organism.fitness), sizeof organism.fitness);
    }
    return bytes;
}

// The fields a seed decides, centre included, as text that names every float exactly.
std::string Decided(const std::vector<GenerationRecord>& records)
{
    std::string text;
    for (const GenerationRecord& record : records)
    {
        // %a prints each float as an exact hexadecimal value, so two texts match only if every
        // float matches bit for bit. The centre is printed whether or not hasCentre is set.
        char line[200];
        std::snprintf(line, sizeof line, "%u %a %a %a %u %d %a %u\n", record.generation, record.average,
                      record.maximum, record.minimum, record.bestSteps, record.hasCentre ? 1 : 0, record.centre,
                      record.centreSteps);
        text += line;
    }
    return text;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as binary bytes; a missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteDocument(const std::string& path, const json& document)
{
    // Re-encodes an edited document as CBOR, the format the tests decode run files from.
    // LoadRunFile then gets a well-formed file whose content is damaged, and trunc replaces any
    // earlier bad.run.
    const std::vector<std::uint8_t> bytes = json::to_cbor(document);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

// Sets value index of a block of bytes to value.
template <typename T>
void SetValue(json& block, size_t index, T value)
{
    // Writes value over the index-th element of the block's binary, with sizeof(T) as the stride.
    // Callers pick T to match the block: 1e300 and -1.0 are doubles for double blocks, 0.125f and
    // 3e38f are floats, and 77u is an unsigned int. (index + 1) * sizeof(T) must not go past the
    // end of the block.
    std::memcpy(block.get_binary().data() + index * sizeof(T), &value, sizeof value);
}
} // namespace

TEST_F(StrategyRunFileTest, ARunSavedAfterAnyGenerationResumesAsTheUninterruptedRun)
{
    constexpr int kGenerations = 6;
    // Each strategy is run with fixed start states, and SNES is also run with constantSeed false,
    // so a resume has to reproduce start states drawn fresh each generation as well.
    for (const auto& [algorithm, constantSeed] :
         {std::pair{Algorithm::CmaEs, true}, {Algorithm::OpenAiEs, true}, {Algorithm::Snes, true}, {Algorithm::Snes, false}})
    {
        EvolutionSession whole(21);
        BuildRun(whole, algorithm, false, constantSeed);
        // The uninterrupted six-generation run is the reference that every interrupted run must
        // match.
        const std::vector<GenerationRecord> all = RunGenerations(whole, kGenerations);
        // Saving after generation 1 covers a file with no strategy yet. Saving after 2 or 4 covers
        // one that holds a strategy that has already learnt.
        for (const int saved : {1, 2, 4})
        {
            SCOPED_TRACE(std::string(NameOf(algorithm)) + (constantSeed ? "" : ", new start states each time") +
                         ", saved after generation " + std::to_string(saved));
            EvolutionSession first(21);
            BuildRun(first, algorithm, false, constantSeed);
            const std::vector<GenerationRecord> history = RunGenerations(first, saved);
            // SaveRunFile and LoadRunFile return an empty string on success and an error message
            // otherwise.
            ASSERT_EQ(SaveRunFile(PathOf("run"), CaptureRun(first, history)), "");

            // Another seed, game and algorithm before: everything must come from the file.
            EvolutionSession resumed(99);
            // The resumed session has a different seed, a different algorithm (SNES becomes
            // CMA-ES, the others become SNES), the worker pool, and changing start states. A value
            // that came from this build rather than from the file would break the comparisons
            // below.
            BuildRun(resumed, algorithm == Algorithm::Snes ? Algorithm::CmaEs : Algorithm::Snes, true, false);
            RunSnapshot snapshot;
            ASSERT_EQ(LoadRunFile(PathOf("run"), snapshot), "");
            EXPECT_EQ(Decided(snapshot.history), Decided(history));
            EXPECT_EQ(snapshot.optimizer.empty(), saved < 2) << "the strategy exists from generation 2 on";
            RestoreRun(resumed, snapshot);
            // The champion is known before any generation runs again.
            EXPECT_EQ(CaptureBestOrganism(resumed).weights, CaptureBestOrganism(first).weights);
            const std::vector<GenerationRecord> after = RunGenerations(resumed, kGenerations - saved);

            // For example, if saved is 2, the resumed session runs 4 more generations, and their
            // records must equal all[2] to all[5] of the uninterrupted run.
            EXPECT_EQ(Decided(after), Decided(std::vector<GenerationRecord>(all.begin() + saved, all.end())));
            // Both sessions have now played six generations in total, so their final populations
            // must be identical down to the byte.
            EXPECT_EQ(Population(resumed.evolver), Population(whole.evolver));
        }
    }
}

// Every generation of a strategy's run has a centre; OpenAI-ES asks for its mean as the odd
// population's last candidate, so that organism is the centre played by the evaluation itself.
// In generation 1 the centre is the best of the random population, where the mean starts.
TEST_F(StrategyRunFileTest, TheCentreIsTheMeanPlayedOnTheGenerationsStartStates)
{
    for (const bool multithread : {false, true})
    {
        SCOPED_TRACE(multithread ? "on the worker pool" : "on the calling thread");
        EvolutionSession session(5);
        BuildRun(session, Algorithm::OpenAiEs, multithread);
        Settings settings = session.settings;
        // testEpisodes 5 turns on the held-out test checked at the end. ChangeSettings is enough
        // here, and the population is not rebuilt.
        settings.testEpisodes = 5;
        session.ChangeSettings(settings);
        const std::vector<GenerationRecord> records = RunGenerations(session, 4);
        EXPECT_TRUE(records[0].hasCentre);
        // In the first generation the centre's score equals the best fitness of that random
        // population.
        EXPECT_EQ(records[0].centre, records[0].maximum);
        // Index generationSize - 1 (100 with population 101) is the candidate OpenAI-ES sets to
        // its mean.
        const Organism& last = session.evolver.organisms[session.evolver.generationSize - 1];
        EXPECT_TRUE(records.back().hasCentre);
        EXPECT_EQ(records.back().centre, last.fitness);
        EXPECT_EQ(records.back().centreSteps, last.steps);
        // memcmp checks that the optimizer's centre and the last organism's weights are identical
        // byte for byte, not just close.
        EXPECT_EQ(std::memcmp(session.optimizer->CentreWeights(session.evolver), last.network.weights,
                              sizeof(float) * last.network.weightCount),
                  0);
        // The held-out test tests the champion, which is the centre.
        float heldOut = 0.0f;
        // The last network is replayed on the test start states with the session's step limit.
        // Since bestTest is compared with EXPECT_EQ, the sum of the five episode fitnesses divided
        // by 5 has to reproduce the recorded value exactly.
        for (const EpisodeResult& episode :
             PlayNetworkEpisodes(session, last.network, session.testStartPacks, session.evolver.config.maxSteps))
            heldOut += episode.fitness;
        EXPECT_TRUE(records.back().tested);
        EXPECT_EQ(records.back().bestTest, heldOut / 5.0f);
    }

    // The genetic algorithm has no centre.
    EvolutionSession ga(5);
    // GA uses BuildRun's defaults: calling thread and fixed start states.
    BuildRun(ga, Algorithm::GA);
    EXPECT_FALSE(RunGenerations(ga, 1)[0].hasCentre);
}

// The champion of a strategy's run is its centre: exported with the centre's fitness, it replays
// to it (one episode, so that its recorded fitness is one episode's).
TEST_F(StrategyRunFileTest, TheExportedChampionIsTheCentreAndReplaysToItsFitness)
{
    for (const Algorithm algorithm : kStrategies)
    {
        SCOPED_TRACE(NameOf(algorithm));
        EvolutionSession session(8);
        // With constantSeed false the start states change each generation, so the replay below has
        // to play the champion on start states it carries itself.
        BuildRun(session, algorithm, false, false);
        Settings settings = session.settings;
        settings.episodes = 1;
        // Changing settings after BuildRun does not rebuild the population. Three generations are
        // then played with one episode each.
        session.ChangeSettings(settings);
        const std::vector<GenerationRecord> records = RunGenerations(session, 3);
        const OrganismRecord champion = CaptureBestOrganism(session);
        const float* centre = session.optimizer->CentreWeights(session.evolver);
        // The champion's weights are compared with the same number of the centre's weights, so
        // both must have the network's weight count.
        EXPECT_EQ(champion.weights, std::vector<float>(centre, centre + champion.weights.size()));
        EXPECT_EQ(champion.fitness, records.back().centre);
        EXPECT_EQ(champion.steps, records.back().centreSteps);
        ASSERT_EQ(SaveOrganismFile(PathOf("champion.json"), champion), "");
        OrganismRecord read;
        ASSERT_EQ(LoadOrganismFile(PathOf("champion.json"), read), "");
        // The champion written to the organism file and read back must score its recorded fitness
        // exactly when replayed.
        EXPECT_EQ(ReplayOrganism(read), champion.fitness);
    }
}

TEST_F(StrategyRunFileTest, TheGeneticAlgorithmsRunFileHasNoStrategyFields)
{
    EvolutionSession session(3);
    BuildRun(session, Algorithm::GA);
    const std::vector<GenerationRecord> history = RunGenerations(session, 3);
    ASSERT_EQ(SaveRunFile(PathOf("ga.run"), CaptureRun(session, history)), "");
    // The saved run file is decoded as CBOR to look for the keys the genetic algorithm must not
    // write.
    const json document = json::from_cbor(ReadBytes(PathOf("ga.run")));
    EXPECT_FALSE(document.contains("optimizer"));
    EXPECT_FALSE(document["history"].contains("centre"));
    EXPECT_FALSE(document["history"].contains("centreSteps"));
}

TEST_F(StrategyRunFileTest, ADamagedStrategyStateIsRefusedInOneLineAndChangesNothing)
{
    // Each entry names a strategy, an edit made to a good file's decoded document, and words that
    // the load error must contain.
    struct Damage
    {
        const char* name;
        Algorithm algorithm;
        void (*edit)(json& document);
        const char* fault; // words the message must hold
    };
    // The damages cover a missing state, missing, unknown or mistyped blocks, truncated values,
    // non-finite or negative values, a mean or seed that would draw a different population than
    // the one saved, finite values too large for the strategy, a state in a GA run, and a state in
    // a run that is still at generation 1.
    const Damage damages[] = {
        {"state removed", Algorithm::Snes, [](json& d) { d.erase("optimizer"); }, "\"optimizer\") is missing"},
        {"a block removed", Algorithm::Snes, [](json& d) { d["optimizer"].erase("sigmas"); }, "'sigmas' is missing"},
        {"an unknown block", Algorithm::OpenAiEs, [](json& d) { d["optimizer"]["momentum"] = d["optimizer"]["mean"]; },
         "unknown block 'momentum'"},
        {"a block of another type", Algorithm::CmaEs, [](json& d) { d["optimizer"]["sigma"]["type"] = "float32"; },
         "'sigma' holds float32"},
        {"an unknown type", Algorithm::CmaEs, [](json& d) { d["optimizer"]["sigma"]["type"] = "int8"; }, "type"},
        {"values cut short", Algorithm::OpenAiEs, [](json& d) { d["optimizer"]["adam_v"]["values"].get_binary().resize(6); },
         "whole number of values"},
        {"a mean too short", Algorithm::Snes, [](json& d) { d["optimizer"]["mean"]["values"].get_binary().resize(8); },
         "'mean' holds 2 values"},
        {"a mean that is not a number", Algorithm::OpenAiEs,
         [](json& d) { SetValue(d["optimizer"]["mean"]["values"], 3, std::numeric_limits<float>::quiet_NaN()); },
         "not finite"},
        {"a negative step size", Algorithm::CmaEs, [](json& d) { SetValue(d["optimizer"]["sigma"]["values"], 0, -1.0); },
         "sigma"},
        {"a moved mean", Algorithm::Snes, [](json& d) { SetValue(d["optimizer"]["mean"]["values"], 0, 0.125f); },
         "does not draw the saved population"},
        {"another seed", Algorithm::CmaEs, [](json& d) { SetValue(d["optimizer"]["seed"]["values"], 0, 77u); },
         "does not draw the saved population"},
        // Finite, but beyond what the strategy's own updates reach: the resumed run went
        // non-finite and saved files that were refused.
        {"a variance of 1e300", Algorithm::CmaEs, [](json& d) { SetValue(d["optimizer"]["covariance"]["values"], 0, 1e300); },
         "beyond the range of a float"},
        {"a covariance of 1e300", Algorithm::CmaEs, [](json& d) { SetValue(d["optimizer"]["covariance"]["values"], 1, 1e300); },
         "more than its diagonal allows"},
        {"an evolution path of 1e300", Algorithm::CmaEs, [](json& d) { SetValue(d["optimizer"]["path_c"]["values"], 0, 1e300); },
         "'path_c' holds 1e+300"},
        {"an Adam moment of 3e38", Algorithm::OpenAiEs, [](json& d) { SetValue(d["optimizer"]["adam_m"]["values"], 0, 3e38f); },
         "'adam_m' holds 3e+38"},
        {"not a set of blocks", Algorithm::Snes, [](json& d) { d["optimizer"] = 3; }, "named blocks"},
        {"a state in the genetic algorithm's run", Algorithm::Snes, [](json& d) { d["settings"]["Algorithm"] = 0; },
         "genetic algorithm"},
        {"a state before the strategy exists", Algorithm::Snes, [](json& d) { d["generation"] = 1;
             // A file that claims generation 1, with a one-row history of zero bytes, still
             // carries an optimizer state. The strategy exists only from generation 2, so the load
             // must refuse it.
             d["history"] = {{"average", json::binary({0, 0, 0, 0})}, {"maximum", json::binary({0, 0, 0, 0})},
                             {"minimum", json::binary({0, 0, 0, 0})}}; },
         "does not have yet"},
    };
    // Each case starts from its own good file: seed 13, three generations, saved, decoded, edited,
    // and written to bad.run.
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        EvolutionSession session(13);
        BuildRun(session, damage.algorithm);
        const std::vector<GenerationRecord> history = RunGenerations(session, 3);
        ASSERT_EQ(SaveRunFile(PathOf("good.run"), CaptureRun(session, history)), "");
        json document = json::from_cbor(ReadBytes(PathOf("good.run")));
        damage.edit(document);
        WriteDocument(PathOf("bad.run"), document);

        RunSnapshot snapshot;
        // 4242 is a marker: if it is still there after the failed load, the load left the snapshot
        // untouched.
        snapshot.generation = 4242;
        const std::string error = LoadRunFile(PathOf("bad.run"), snapshot);
        EXPECT_NE(error.find(PathOf("bad.run")), std::string::npos) << error;
        EXPECT_NE(error.find(damage.fault), std::string::npos) << error;
        // The error must fit on a single line and name both the file and the fault.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(snapshot.generation, 4242u);
        EXPECT_TRUE(snapshot.optimizer.empty());
    }
}

// A generation that went non-finite is one whose run file would be refused: the run stops on it
// instead of replacing the last good file. Whatever UnsoundGeneration says, reading the saved
// file back agrees.
TEST_F(StrategyRunFileTest, AGenerationIsUnsoundExactlyWhenItsRunFileWouldBeRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each poison spoils either the session after three generations or the last history row; an
    // empty fault means the generation must still count as sound.
    struct Poison
    {
        const char* name;
        void (*apply)(EvolutionSession& session, GenerationRecord& row, float bad);
        float bad;
        const char* fault; // empty: sound
    };
    const Poison poisons[] = {
        {"nothing", [](EvolutionSession&, GenerationRecord&, float) {}, 0.0f, ""},
        {"a weight NaN", [](EvolutionSession& s, GenerationRecord&, float bad) { s.evolver.organisms[5].network.weights[2] = bad; },
         nan, "organism 5 has a weight"},
        {"a weight infinite", [](EvolutionSession& s, GenerationRecord&, float bad) { s.evolver.organisms[0].network.weights[0] = bad; },
         -inf, "organism 0 has a weight"},
        {"a fitness infinite", [](EvolutionSession& s, GenerationRecord&, float bad) { s.evolver.organisms[7].fitness = bad; },
         inf, "organism 7 has a fitness"},
        {"the average NaN", [](EvolutionSession&, GenerationRecord& row, float bad) { row.average = bad; }, nan,
         "statistics"},
        {"the best test infinite", [](EvolutionSession&, GenerationRecord& row, float bad) {
             row.tested = true;
             row.bestTest = bad;
         }, inf, "statistics"},
    };
    // GA is included so that its run files obey the same rule as the strategies' run files.
    for (const Algorithm algorithm : {Algorithm::GA, Algorithm::CmaEs, Algorithm::OpenAiEs, Algorithm::Snes})
    {
        for (const Poison& poison : poisons)
        {
            SCOPED_TRACE(std::string(algorithm == Algorithm::GA ? "GA" : NameOf(algorithm)) + ", " + poison.name);
            EvolutionSession session(21);
            BuildRun(session, algorithm);
            std::vector<GenerationRecord> history = RunGenerations(session, 3);
            // Only the latest generation is poisoned, and before either check, so that
            // UnsoundGeneration and the saved file see the same state.
            poison.apply(session, history.back(), poison.bad);

            const std::string fault = UnsoundGeneration(session, history);
            // Saving has to succeed even for a poisoned generation; the refusal only comes when
            // the file is loaded back.
            ASSERT_EQ(SaveRunFile(PathOf("any.run"), CaptureRun(session, history)), "");
            RunSnapshot snapshot;
            const std::string refusal = LoadRunFile(PathOf("any.run"), snapshot);
            // For the "nothing" case both checks must pass; every other case must be caught by
            // both, with UnsoundGeneration naming the fault.
            if (*poison.fault == '\0')
            {
                EXPECT_EQ(fault, "");
                EXPECT_EQ(refusal, "");
            }
            else
            {
                EXPECT_NE(fault.find(poison.fault), std::string::npos) << fault;
                EXPECT_NE(refusal, "");
            }
        }
    }
}
