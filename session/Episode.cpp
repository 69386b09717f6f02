/*
 * Copies start into pack, then repeats StepEpisode until the game ends the episode, the limit is
 * reached or abandon is set; the score is read from the final pack.
 */
#include "session/Episode.h"

EpisodeResult PlayEpisode(const GameSystem& game, const GameSystem::DataPack& start, NeuralNetwork& network,
                          GameSystem::DataPack& pack, float* inputs, uint32_t stepLimit,
                          const std::atomic<bool>* abandon)
{
    EpisodeResult result;
    result.running = true;
    game.CopyPack(pack, start);
    game.WriteInputs(pack, inputs);
    do
    {
        StepEpisode(game, network, pack, inputs, result.fitness, result.running);
        ++result.steps;
        // Checked after the step, so the step in progress still counts.
        if (abandon != nullptr && abandon->load(std::memory_order_relaxed))
            result.running = false;
    } while (result.steps < stepLimit && result.running);
    result.score = game.Score(pack);
    return result;
}
