#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "session/Settings.h"
#include "session/TrackFile.h"

// An organism file: one network (a champion) with what replays its recorded episode exactly.
// Readable JSON:
//   {"format": "neuroevolution-organism", "version": 1,
//    "game": "Racer", "layers": [7, 10, 2], "weights": [0.5, -0.25, ...],
//    "fitness": 3.25, "steps": 2999, "generation": 20,
//    "settings": {...}, "track": {...} (Racer only),
//    "startStateRandom": 1234567}
// Weights and fitness are written as the shortest decimal that reads back as the same 32-bit
// float. startStateRandom is the game engine's state from which the start state of the recorded
// episode was drawn; the game, the track and it recreate that start state.
struct OrganismRecord
{
    Settings settings;            // of the run the organism comes from (game, max time...)
    std::vector<int> layers;      // inputs, hidden layer sizes, outputs
    std::vector<float> weights;   // the network's weights in NeuralNetwork order
    float fitness = 0.0f;         // recorded score of its episode
    uint32_t steps = 0;           // recorded steps of its episode
    uint32_t generation = 0;      // the generation it was scored in
    bool hasTrack = false;        // the game is Racer
    TrackShape track;
    uint32_t startStateRandom = 1;
};

inline constexpr const char* kOrganismFormat = "neuroevolution-organism";
inline constexpr int kOrganismVersion = 1;

// The run's champion after its last completed generation: the best organism (the first of
// equals); for an evolution strategy's run whose centre was played, the centre with its fitness
// and steps (StrategyBridge::centre).
OrganismRecord CaptureBestOrganism(const EvolutionSession& session);

// Writes the record atomically; one line naming the file and the fault, or "".
std::string SaveOrganismFile(const std::string& path, const OrganismRecord& record);
// Reads and checks an organism file: format and version, a game of the game table, the
// settings, layers that are the game's input and output counts around the saved hidden layers,
// as many finite weights as that topology has, the track. On a fault record is untouched.
std::string LoadOrganismFile(const std::string& path, OrganismRecord& record);

// The network of the record (its topology and weights).
NeuralNetwork NetworkOf(const OrganismRecord& record);

// Replays the record's episode without a window on a new game of its own: same game, track and
// start state, the step limit of its max time. Returns the fitness, which equals the recorded
// one when the episode was scored on that start state.
float ReplayOrganism(const OrganismRecord& record);
