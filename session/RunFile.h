#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "session/GenerationRecord.h"
#include "session/Settings.h"
#include "session/TrackFile.h"
#include "strategies/Strategy.h"

// A run file: everything that decides the next generations of a run, so that a run saved after
// generation N and resumed gives exactly the generations that an uninterrupted run gives.
// The file is one CBOR item (RFC 8949) encoding the object
//   format "neuroevolution-run", version 1,
//   settings {label: value} (FileCodec.h; a row absent from an older file reads as its default),
//   seed (1 to 2^32 - 1), generation (completed),
//   history {average, maximum, minimum}: one float32 block each, a value per generation,
//     bestSteps: a count per generation, bestTest: a float32 block, not-a-number for a
//     generation without a held-out test (both absent from older files: 0 and untested),
//   track (Racer only, as in TrackFile.h),
//   layers [inputs, hidden..., outputs], weightCount (per organism),
//   weights: population x weightCount float32, organism after organism,
//   fitness: population float32, steps: population uint32, running: population bytes 0 or 1,
//   ranking: the evolver's last ranking (a permutation of the organism indices), which decides
//     the order of equal fitnesses in the next one,
//   engine: the evolver's MT19937 state as the standard library prints it,
//   normal {cached, hasCached}, keepEliteFitness, keepEliteFitnessPending,
//   gameRandom, startStateRandom: the game engine's state now and before the start state,
//   ownStartEngines: true when the training start states after the first come from engines of
//     their own (StartStateSeed.h); absent from older files, whose kept ones were drawn from the
//     game engine.
// A run of an evolution strategy ("Algorithm" not GA) adds
//   history centre: a float32 block, the centre's fitness per generation (not-a-number for none),
//     and centreSteps: a count per generation,
//   optimizer {block name: {type "float32" | "float64" | "uint32", values: a byte string}}: the
//     strategy's state (strategies/Strategy.h) from before the Ask that drew the saved
//     population; present from generation 2 on, when the strategy exists.
// A run of the genetic algorithm has neither.
// Every float32 block is a CBOR byte string of little-endian IEEE-754 values: 4 bytes a weight;
// an optimizer block's values are little-endian too.

// One block of an evolution strategy's saved state, owning its values.
struct OptimizerBlock
{
    std::string name;                   // the strategy's block name ("mean", "sigma", ...)
    StateType type = StateType::Float32;
    size_t count = 0;                   // values
    std::vector<std::uint8_t> bytes;    // count values of type, little-endian
};

// Views of blocks for Strategy::Restore, valid while blocks lives unchanged.
std::vector<StateBlock> OptimizerViews(std::span<const OptimizerBlock> blocks);
struct RunSnapshot
{
    Settings settings;                  // every setting of the run, the game among them
    uint32_t seed = 0;                  // the run's seed, as evolve prints it
    uint32_t generation = 0;            // generations completed
    std::vector<GenerationRecord> history; // one per completed generation, oldest first; a file
                                          // keeps the fitness statistics, bestSteps and bestTest
                                          // (the rest reads as 0, generation numbered from 1)
    bool hasTrack = false;              // the game has an editable track (the racer)
    TrackShape track;
    std::vector<int> layers;            // inputs, hidden layer sizes, outputs
    uint32_t weightCount = 0;           // weights of one organism
    std::vector<float> weights;         // population x weightCount
    std::vector<float> fitness;         // one per organism
    std::vector<uint32_t> steps;
    std::vector<uint8_t> running;
    std::vector<uint32_t> ranking;      // the evolver's ranking, a permutation of 0 .. population - 1
    std::string engine;                 // the evolver's randomEngine, as operator<< writes it
    float normalCached = 0.0f;          // the evolver's normalDistribution cache
    bool normalHasCached = false;
    bool keepEliteFitness = false;
    bool keepEliteFitnessPending = false;
    uint32_t gameRandom = 1;            // MinStdRandom states of the session
    uint32_t startStateRandom = 1;
    // The kept training start states were drawn from engines of their own. False for a file of
    // an older version: its run goes on with such states, and with "Constant seed" on and more
    // than one episode its elites' kept fitness, earned on the old ones, is forgotten.
    bool ownStartEngines = true;
    // An evolution strategy's state from before the Ask that drew the saved population
    // (StrategyBridge::SavedState); empty for the genetic algorithm and up to a strategy's first
    // generation. A loaded snapshot's blocks were checked: they draw the saved population again.
    std::vector<OptimizerBlock> optimizer;
};

inline constexpr const char* kRunFormat = "neuroevolution-run";
inline constexpr int kRunVersion = 1;

// The state of a session whose population exists and whose generation is not running, with
// the history of its completed generations (the caller keeps it: the workbench's plot,
// evolve's table).
RunSnapshot CaptureRun(const EvolutionSession& session, std::span<const GenerationRecord> history);

// Why a run file of the session's current generation would be refused when read back: a
// weight, a fitness or a statistic of history's last generation that is not finite, or an
// optimizer state the strategy could not continue from. Empty when the generation is sound. A
// run that goes non-finite stops on it rather than save what no one can resume.
std::string UnsoundGeneration(const EvolutionSession& session, std::span<const GenerationRecord> history);
// Writes the snapshot atomically. Returns one line naming the file and the fault, or "".
std::string SaveRunFile(const std::string& path, const RunSnapshot& snapshot);
// Reads and checks a run file completely: format and version, every setting in its row's range,
// a game of the game table, the track, the topology against the game's input and output counts,
// every block's size against the header, finite weights and fitness, the engine states, an
// evolution strategy's state (restored and asked again, it must draw the saved population), and
// no bytes after the encoded item. On a fault snapshot is untouched and the result is one line
// naming the file and the fault.
std::string LoadRunFile(const std::string& path, RunSnapshot& snapshot);

// Makes the session continue the snapshot's run: its game (a new one), track and settings, a
// population built from them and then overwritten by the snapshot's organisms and engine
// states, and the generation count. The owner's packs of the session's old game must be gone.
// Throws what BuildPopulation throws. After it, session.completedGenerations is the snapshot's
// generation.
void RestoreRun(EvolutionSession& session, const RunSnapshot& snapshot);
