#pragma once

#include <atomic>
#include <cstdint>

#include "evolver/NeuralNetwork.h"
#include "games/GameSystem.h"

// One episode: one network plays one game from one start state, step by step, until the game
// ends it or the step limit is reached. Training, the held-out test, a saved organism's replay
// and the preview all play through these two functions, so a step is the same everywhere.
// Nothing here allocates; both may run on several threads at once for different packs,
// networks and inputs.

// What an episode came to.
struct EpisodeResult
{
    float fitness = 0.0f;  // the game's score of the episode, from 0
    uint32_t steps = 0;    // steps played, 1 to the step limit
    bool running = false;  // the game had not ended it when the limit (or an abandon) stopped it
    float score = 0.0f;    // the game's own score at its end (GameSystem::Score)
};

// One step: the network reads inputs, the game steps pack with the outputs (adding the step's
// reward to fitness, clearing running when it ends the episode) and inputs become the next
// observation. network.FeedForward writes the network's own activations.
inline void StepEpisode(const GameSystem& game, NeuralNetwork& network, GameSystem::DataPack& pack,
                        float* inputs, float& fitness, bool& running)
{
    const float* outputs = network.FeedForward(inputs, game.GetInputCount());
    game.Step(pack, outputs, fitness, running);
    game.WriteInputs(pack, inputs);
}

// A whole episode: pack becomes a copy of start, inputs its observation, then StepEpisode until
// the game ends it, stepLimit steps (at least 1 is played) are done, or abandon (may be null) is
// set, which ends it after the step in progress.
EpisodeResult PlayEpisode(const GameSystem& game, const GameSystem::DataPack& start, NeuralNetwork& network,
                          GameSystem::DataPack& pack, float* inputs, uint32_t stepLimit,
                          const std::atomic<bool>* abandon = nullptr);
