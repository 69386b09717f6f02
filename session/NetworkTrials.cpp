/*
 * Plays one network on a list of start states, splitting the episodes over the evolver's worker
 * pool, and uses that to score an evolution strategy's centre. Each worker owns a network copy, a
 * pack and an input buffer, made before any thread starts, and writes only the result slots of its
 * own contiguous range, so results line up with starts whatever the thread count.
 */
#include "session/NetworkTrials.h"

#include <algorithm>
#include <cstring>

std::vector<EpisodeResult> PlayNetworkEpisodes(EvolutionSession& session, const NeuralNetwork& network,
                                               std::span<const std::unique_ptr<GameSystem::DataPack>> starts,
                                               uint32_t stepLimit)
{
    const uint32_t count = static_cast<uint32_t>(starts.size());
    std::vector<EpisodeResult> results(count);
    if (count == 0)
        return results;
    const NetworkEvolver& evolver = session.evolver;
    // The thread count is capped at the episode count so no worker gets an empty range; otherwise
    // one worker plays everything on the calling thread.
    const uint32_t threads = session.settings.multithreadEpisodes && evolver.config.threadCount > 0
                                 ? std::min(evolver.config.threadCount, count)
                                 : 1u;
    // Every worker gets its own copy of the network (FeedForward writes into it), a pack and
    // inputs, all made here so that a worker cannot fail; each episode's result goes to its own
    // slot.
    struct Worker
    {
        NeuralNetwork network;
        std::unique_ptr<GameSystem::DataPack> pack;
        std::vector<float> inputs;
    };
    std::vector<Worker> workers(threads);
    for (Worker& worker : workers)
    {
        worker.network = network;
        worker.pack.reset(session.game->CreatePack());
        worker.inputs.assign(static_cast<size_t>(session.game->GetInputCount()), 0.0f);
    }
    struct Trial
    {
        const EvolutionSession* session;
        std::span<const std::unique_ptr<GameSystem::DataPack>> starts;
        std::vector<Worker>* workers;
        std::vector<EpisodeResult>* results;
        uint32_t stepLimit;
    };
    // The job lambda captures nothing, so all it needs travels through this context; a stepLimit
    // of 0 is raised to 1.
    Trial trial{&session, starts, &workers, &results, std::max(stepLimit, 1u)};
    // Worker t plays a contiguous run of the start states, the first count % threads one more.
    const WorkerPool::Job play = [](void* context, uint32_t t) {
        const Trial& x = *static_cast<const Trial*>(context);
        const uint32_t threads = static_cast<uint32_t>(x.workers->size());
        const uint32_t count = static_cast<uint32_t>(x.starts.size());
        // For count 10 and threads 3: count / threads is 3 and count % threads is 1, so worker 0
        // plays [0,4), worker 1 [4,7) and worker 2 [7,10).
        const uint32_t begin = t * (count / threads) + std::min(t, count % threads);
        const uint32_t end = begin + count / threads + (t < count % threads ? 1u : 0u);
        Worker& worker = (*x.workers)[t];
        for (uint32_t e = begin; e < end; ++e)
            (*x.results)[e] = PlayEpisode(*x.session->game, *x.starts[e], worker.network, *worker.pack,
                                          worker.inputs.data(), x.stepLimit, &x.session->abandonGeneration);
    };
    if (threads == 1)
        play(&trial, 0);
    else
        session.evolver.RunOnWorkers(threads, play, &trial);
    return results;
}

StrategyBridge::CentreResult PlayCentre(EvolutionSession& session)
{
    const NetworkEvolver& evolver = session.evolver;
    NeuralNetwork centre = evolver.organisms[0].network;
    // Only the weights are replaced: weightCount floats from CentreWeights over organism 0's
    // topology.
    std::memcpy(centre.weights, session.optimizer->CentreWeights(evolver), sizeof(float) * centre.weightCount);
    // As many starts as the generation used, at most the packs available; with none, a default
    // result returns and the optimizer's centre is left as it was.
    const uint32_t episodes = std::min<uint32_t>(session.generationEpisodes, static_cast<uint32_t>(session.startPacks.size()));
    if (episodes == 0)
        return {};
    const std::vector<EpisodeResult> played = PlayNetworkEpisodes(
        session, centre, std::span(session.startPacks).first(episodes), evolver.config.maxSteps);

    // As EvaluateOrganism scores an organism.
    StrategyBridge::CentreResult result;
    result.played = true;
    float total = 0.0f;
    for (const EpisodeResult& episode : played)
    {
        total += episode.fitness;
        result.steps += episode.steps;
    }
    // One episode keeps its fitness exactly; otherwise the float sum in episode order is divided
    // by the count, so 2.0 and 3.0 give 2.5.
    result.fitness = episodes == 1 ? played[0].fitness : total / static_cast<float>(episodes);
    session.optimizer->centre = result;
    return result;
}
