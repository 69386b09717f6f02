#include "session/EvolutionSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "session/GameTable.h"

namespace
{
// Atomic float addition as one read-modify-write, for the worker threads' progress reports.
void AtomicAdd(std::atomic<float>& target, float amount)
{
    float expected = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(expected, expected + amount, std::memory_order_relaxed))
    {
    }
}

EvolutionSession& SessionOf(NetworkEvolver* evolver)
{
    return *static_cast<EvolutionSession*>(evolver->config.userData);
}

// The step limit of one episode: the evolver refuses 0 steps, so 0 becomes 1.
uint32_t EpisodeLimitOf(int maxSteps)
{
    return maxSteps <= 0 ? 1u : static_cast<uint32_t>(maxSteps);
}

uint32_t EpisodeCountOf(int episodes)
{
    return episodes <= 1 ? 1u : static_cast<uint32_t>(episodes);
}

// One held-out episode of network from start; returns its fitness. Runs on a worker thread
// with its own network copy, pack and inputs.
float PlayTestEpisode(const GameSystem& game, const GameSystem::DataPack& start, NeuralNetwork& network,
                      GameSystem::DataPack& pack, float* inputs, uint32_t stepLimit,
                      const std::atomic<bool>& abandon)
{
    float fitness = 0.0f;
    bool running = true;
    game.CopyPack(pack, start);
    game.WriteInputs(pack, inputs);
    const int32_t inputCount = game.GetInputCount();
    for (uint32_t step = 0; step < stepLimit && running; ++step)
    {
        network.FeedForward(inputs, inputCount);
        game.Step(pack, network.activations, fitness, running);
        game.WriteInputs(pack, inputs);
        if (abandon.load(std::memory_order_relaxed))
            running = false;
    }
    return fitness;
}
} // namespace

uint32_t CalendarSeed()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(seconds.count());
}

EvolutionSession::EvolutionSession(uint32_t seed)
    : settings(DefaultSettings()), gameRandom(seed), testRandom(HeldOutSeedOf(seed)), seed(seed)
{
    maxSteps = MaxStepsOf(settings.maxTime);
}

EvolutionSession::~EvolutionSession()
{
    // The packs go before the game whose type they are.
    DiscardPopulation();
}

void EvolutionSession::ReplaceGame(int index, std::unique_ptr<GameSystem> newGame)
{
    settings.gameIndex = index;
    DiscardPopulation();
    game.reset();
    game = std::move(newGame);
    settings.hiddenLayerSizes.assign(1, game->GetDefaultHiddenNodes());
    settings.hiddenLayerCount = 1;
}

void EvolutionSession::SelectGame(int index)
{
    const GameEntry* entry = FindGame(index);
    if (entry == nullptr)
        throw std::invalid_argument("No game has index " + std::to_string(index));
    ReplaceGame(index, entry->create());
}

EvolverConfig EvolutionSession::MakeEvolverConfig(const NeuralNetwork& templateNetwork)
{
    EvolverConfig config = DefaultEvolverConfig();
    config.network = &templateNetwork;
    config.stepCallback = EpisodeStep;
    config.preEvaluationCallback = PrepareEpisodes;
    config.postEvaluationCallback = FinishEpisodes;
    config.userData = this;
    config.seed = seed;
    config.threadCount = kThreadCount;
    config.tournamentSize = kTournamentSize;
    for (const SettingRow& row : SettingsTable())
    {
        if (row.toEvolver != nullptr)
            row.toEvolver(settings, config);
    }
    // A limit of 0 stays 0, for the evolver to refuse.
    config.maxSteps = static_cast<uint32_t>(maxSteps) * EpisodeCountOf(settings.episodes);
    config.keepEliteFitness = settings.constantSeed;
    return config;
}

void EvolutionSession::BuildPopulation()
{
    const NeuralNetwork templateNetwork(game->GetInputCount(), settings.hiddenLayerSizes,
                                        game->GetOutputCount());
    evolver = NetworkEvolver(MakeEvolverConfig(templateNetwork));

    organismPacks.clear();
    const size_t organismCount = evolver.generationSize;
    organismPacks.reserve(organismCount);
    for (size_t i = 0; i < organismCount; ++i)
        organismPacks.emplace_back(game->CreatePack());
    episodeIndex.assign(organismCount, 0u);
    episodeFirstStep.assign(organismCount, 0u);
    episodeTotals.assign(organismCount, 0.0f);
    startPacks.clear();
    drawnStartStates = 0;
    // The held-out states belong to the run's seed; a new population meets the same ones.
    testStartPacks.clear();
    testRandom.Seed(HeldOutSeedOf(seed));

    startStateRandom = gameRandom;
    game->ResetStartState(gameRandom);
    completedGenerations.store(0);
    abandonGeneration.store(false);
}

void EvolutionSession::DiscardPopulation()
{
    evolver = NetworkEvolver();
    organismPacks.clear();
    startPacks.clear();
    testStartPacks.clear();
    drawnStartStates = 0;
    completedGenerations.store(0);
}

void EvolutionSession::ChangeSettings(const Settings& next)
{
    const bool seedSwitched = next.constantSeed != settings.constantSeed;
    const bool timeChanged = next.maxTime != settings.maxTime;
    settings = next;
    if (timeChanged)
        maxSteps = MaxStepsOf(settings.maxTime);
    EvolverConfig& running = evolver.config;
    for (const SettingRow& row : SettingsTable())
    {
        if (row.live && row.toEvolver != nullptr)
            row.toEvolver(settings, running);
    }
    running.maxSteps = EpisodeCountOf(settings.episodes) * EpisodeLimitOf(maxSteps);
    if (seedSwitched)
    {
        evolver.keepEliteFitnessPending = settings.constantSeed;
        if (!settings.constantSeed)
            running.keepEliteFitness = false;
    }
}

void EvolutionSession::ForgetEliteFitness()
{
    evolver.config.keepEliteFitness = false;
    evolver.keepEliteFitnessPending = settings.constantSeed;
}

int EvolutionSession::MaxStepsOf(float maxTime)
{
    return static_cast<int>(maxTime / kFixedStep);
}

uint32_t EvolutionSession::HeldOutSeedOf(uint32_t seed)
{
    // A fixed odd multiplier and offset: a bijection of the seed that moves every seed away
    // from itself, so that the held-out engine never replays the training engine's states.
    return seed * 2654435761u + 0x9E3779B9u;
}

void EvolutionSession::DrawStartState(MinStdRandom& engine, GameSystem::DataPack& destination)
{
    game->ResetStartState(engine);
    game->CopyPack(destination, game->GetStartPack());
    MinStdRandom replay = startStateRandom;
    game->ResetStartState(replay);
}

void EvolutionSession::RedrawKeptStartStates()
{
    const uint32_t count = EpisodeCountOf(settings.episodes);
    while (startPacks.size() < count)
        startPacks.emplace_back(game->CreatePack());
    game->CopyPack(*startPacks[0], game->GetStartPack());
    drawnStartStates = 0;
    while (drawnStartStates + 1 < count)
    {
        ++drawnStartStates;
        DrawStartState(gameRandom, *startPacks[drawnStartStates]);
    }
}

float EvolutionSession::RunHeldOutTest()
{
    const uint32_t count = settings.testEpisodes <= 0 ? 0u : static_cast<uint32_t>(settings.testEpisodes);
    if (count == 0 || !evolver.initiated || evolver.generationSize == 0)
        return NAN;

    while (testStartPacks.size() < count)
    {
        testStartPacks.emplace_back(game->CreatePack());
        DrawStartState(testRandom, *testStartPacks.back());
    }

    uint32_t best = 0;
    bool found = false;
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        const float fitness = evolver.organisms[i].fitness;
        if (!std::isnan(fitness) && (!found || fitness > evolver.organisms[best].fitness))
        {
            best = i;
            found = true;
        }
    }
    const NeuralNetwork& champion = evolver.organisms[best].network;

    // Every worker gets its own copy of the network (FeedForward writes into it), a pack and
    // inputs, all made here so that a worker cannot fail; each episode's fitness goes to its
    // own slot.
    const uint32_t threads = settings.multithreadEpisodes && evolver.config.threadCount > 0 ? std::min(evolver.config.threadCount, count) : 1u;
    struct Worker
    {
        NeuralNetwork network;
        std::unique_ptr<GameSystem::DataPack> pack;
        std::vector<float> inputs;
    };
    std::vector<Worker> workers(threads);
    for (Worker& worker : workers)
    {
        worker.network = champion;
        worker.pack.reset(game->CreatePack());
        worker.inputs.assign(static_cast<size_t>(game->GetInputCount()), 0.0f);
    }
    std::vector<float> results(count, 0.0f);
    const uint32_t stepLimit = EpisodeLimitOf(maxSteps);
    const auto playRange = [&](Worker& worker, uint32_t begin, uint32_t end) {
        for (uint32_t e = begin; e < end; ++e)
            results[e] = PlayTestEpisode(*game, *testStartPacks[e], worker.network, *worker.pack,
                                         worker.inputs.data(), stepLimit, abandonGeneration);
    };

    if (threads == 1)
    {
        playRange(workers[0], 0, count);
    }
    else
    {
        std::vector<std::thread> running;
        running.reserve(threads);
        std::exception_ptr failure;
        uint32_t begin = 0;
        for (uint32_t t = 0; t < threads; ++t)
        {
            const uint32_t end = begin + count / threads + (t < count % threads ? 1u : 0u);
            try
            {
                running.emplace_back(playRange, std::ref(workers[t]), begin, end);
            }
            catch (...)
            {
                // A thread that cannot start: the started ones are joined before this throws.
                failure = std::current_exception();
                break;
            }
            begin = end;
        }
        for (std::thread& thread : running)
            thread.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    float sum = 0.0f;
    for (const float fitness : results)
        sum += fitness;
    return sum / static_cast<float>(count);
}

void EvolutionSession::PrepareEpisodes(NetworkEvolver* evolver, Organism* organisms)
{
    EvolutionSession& session = SessionOf(evolver);
    GameSystem& game = *session.game;
    const uint32_t episodes = EpisodeCountOf(session.settings.episodes);
    if (!session.settings.constantSeed || evolver->generation == 0)
    {
        session.startStateRandom = session.gameRandom;
        game.ResetStartState(session.gameRandom);
        session.drawnStartStates = 0;
    }

    // The first start state is the game's own, taken afresh (an edited racer track moves it);
    // the others are drawn after it, or kept from an earlier generation.
    if (session.startPacks.size() < episodes)
    {
        session.startPacks.reserve(episodes);
        while (session.startPacks.size() < episodes)
            session.startPacks.emplace_back(game.CreatePack());
    }
    game.CopyPack(*session.startPacks[0], game.GetStartPack());
    while (session.drawnStartStates + 1 < episodes)
    {
        ++session.drawnStartStates;
        session.DrawStartState(session.gameRandom, *session.startPacks[session.drawnStartStates]);
    }
    session.generationEpisodes = episodes;
    // The evolver's limit is episodes x the episode's (ApplyEpisodes); its own copy is the one
    // the episodes are cut by.
    session.episodeStepLimit = std::max(evolver->config.maxSteps / episodes, 1u);

    const GameSystem::DataPack& start = *session.startPacks[0];
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        GameSystem::DataPack& pack = *session.organismPacks[i];
        game.CopyPack(pack, start);
        game.WriteInputs(pack, organisms[i].inputs);
        session.episodeIndex[i] = 0;
        session.episodeFirstStep[i] = 0;
        session.episodeTotals[i] = 0.0f;
    }
    session.generationProgress.store(0.0f);
    session.episodeSteps.store(0);
}

void EvolutionSession::EpisodeStep(NetworkEvolver* evolver, Organism* organism, uint32_t index)
{
    EvolutionSession& session = SessionOf(evolver);
    const GameSystem& game = *session.game;
    GameSystem::DataPack& pack = *session.organismPacks[index];

    game.Step(pack, organism->network.activations, organism->fitness, organism->running);
    game.WriteInputs(pack, organism->inputs);
    if (session.abandonGeneration.load(std::memory_order_relaxed))
        organism->running = false;

    // The steps of this episode before this one; the evolver stops the last episode after
    // episodes x episodeStepLimit steps, and every other one is cut here at episodeStepLimit.
    // The share is 1 / (population x episodes): the evolver was built with generationSize =
    // population, and its own copy is the one no other thread can change meanwhile.
    const uint32_t episodeStep = organism->steps - session.episodeFirstStep[index];
    if (episodeStep >= session.episodeStepLimit - 1u || !organism->running)
    {
        const uint32_t episodes = session.generationEpisodes;
        AtomicAdd(session.generationProgress, 1.0f / static_cast<float>(evolver->generationSize * episodes));
        session.episodeSteps.fetch_add(episodeStep + 1u, std::memory_order_relaxed);
        if (episodes == 1)
            return;
        const uint32_t next = ++session.episodeIndex[index];
        if (next < episodes && !session.abandonGeneration.load(std::memory_order_relaxed))
        {
            session.episodeTotals[index] += organism->fitness;
            organism->fitness = 0.0f;
            organism->running = true;
            session.episodeFirstStep[index] = organism->steps + 1u;
            game.CopyPack(pack, *session.startPacks[next]);
            game.WriteInputs(pack, organism->inputs);
        }
        else
        {
            organism->fitness = (session.episodeTotals[index] + organism->fitness) / static_cast<float>(episodes);
            organism->running = false;
        }
    }
}

void EvolutionSession::FinishEpisodes(NetworkEvolver* evolver, Organism* organisms)
{
    (void)organisms;
    EvolutionSession& session = SessionOf(evolver);
    session.generationProgress.store(1.0f);
    session.completedGenerations.store(evolver->generation + 1);
}
