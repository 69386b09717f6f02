#include "session/EvolutionSession.h"

#include <chrono>
#include <stdexcept>
#include <string>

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
    return *static_cast<EvolutionSession*>(evolver->userData);
}
} // namespace

float ClampUnit(float x)
{
    if (x > 1.0f)
        return 1.0f;
    if (x < 0.0f)
        return 0.0f;
    return x;
}

uint32_t CalendarSeed()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(seconds.count());
}

EvolutionSession::EvolutionSession(uint32_t seed) : Settings(DefaultSettings()), gameRandom(seed), seed(seed)
{
    maxSteps = MaxStepsOf(maxTime);
}

EvolutionSession::~EvolutionSession()
{
    // The packs go before the game whose type they are.
    DiscardPopulation();
}

void EvolutionSession::ReplaceGame(int index, std::unique_ptr<GameSystem> newGame)
{
    gameIndex = index;
    DiscardPopulation();
    game.reset();
    game = std::move(newGame);
    hiddenLayerSizes.assign(1, game->GetDefaultHiddenNodes());
    hiddenLayerCount = 1;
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
    EvolverConfig config;
    config.network = &templateNetwork;
    config.stepCallback = EpisodeStep;
    config.preEvaluationCallback = PrepareEpisodes;
    config.postEvaluationCallback = FinishEpisodes;
    config.userData = this;
    config.generationSize = static_cast<uint32_t>(population);
    config.maxSteps = static_cast<uint32_t>(maxSteps);
    config.seed = seed;
    config.elitePercent = ClampUnit(elitePercent);
    config.mutationRate = ClampUnit(mutationRate);
    config.mutationScale = kMutationScale;
    config.threadCount = kThreadCount;
    config.tournamentSize = kTournamentSize;
    config.mutationType = static_cast<MutationType>(mutationType);
    config.crossoverType = static_cast<CrossoverType>(crossoverType);
    config.selectionType = static_cast<SelectionType>(selectionType);
    config.multithreadEpisodes = multithreadEpisodes;
    config.keepEliteFitness = constantSeed;
    return config;
}

void EvolutionSession::BuildPopulation()
{
    const NeuralNetwork templateNetwork(game->GetInputCount(), hiddenLayerSizes,
                                        game->GetOutputCount());
    evolver = NetworkEvolver(MakeEvolverConfig(templateNetwork));

    organismPacks.clear();
    organismPacks.reserve(static_cast<size_t>(population));
    for (int i = 0; i < population; ++i)
        organismPacks.emplace_back(game->CreatePack());

    startStateRandom = gameRandom;
    game->ResetStartState(gameRandom);
    completedGenerations.store(0);
    abandonGeneration.store(false);
}

void EvolutionSession::DiscardPopulation()
{
    evolver = NetworkEvolver();
    organismPacks.clear();
    completedGenerations.store(0);
}

void EvolutionSession::ApplyMaxTime()
{
    maxSteps = MaxStepsOf(maxTime);
    evolver.maxSteps = maxSteps == 0 ? 1u : static_cast<uint32_t>(maxSteps);
}

void EvolutionSession::ApplyElitePercent()
{
    evolver.elitePercent = ClampUnit(elitePercent);
}

void EvolutionSession::ApplyMutationRate()
{
    evolver.mutationRate = ClampUnit(mutationRate);
}

void EvolutionSession::ApplyMutationType()
{
    evolver.mutationType = static_cast<MutationType>(mutationType);
}

void EvolutionSession::ApplyCrossoverType()
{
    evolver.crossoverType = static_cast<CrossoverType>(crossoverType);
}

void EvolutionSession::ApplySelectionType()
{
    evolver.selectionType = static_cast<SelectionType>(selectionType);
}

void EvolutionSession::ApplyMultithreadEpisodes()
{
    evolver.multithreadEpisodes = multithreadEpisodes;
}

void EvolutionSession::ApplyConstantSeed()
{
    if (constantSeed)
    {
        evolver.keepEliteFitnessPending = true;
    }
    else
    {
        evolver.keepEliteFitnessPending = false;
        evolver.keepEliteFitness = false;
    }
}

int EvolutionSession::MaxStepsOf(float maxTime)
{
    return static_cast<int>(maxTime / kFixedStep);
}

void EvolutionSession::PrepareEpisodes(NetworkEvolver* evolver, Organism* organisms)
{
    EvolutionSession& session = SessionOf(evolver);
    GameSystem& game = *session.game;
    if (!session.constantSeed || evolver->generation == 0)
    {
        session.startStateRandom = session.gameRandom;
        game.ResetStartState(session.gameRandom);
    }

    const GameSystem::DataPack& start = game.GetStartPack();
    for (uint32_t i = 0; i < evolver->generationSize; ++i)
    {
        GameSystem::DataPack& pack = *session.organismPacks[i];
        game.CopyPack(pack, start);
        game.WriteInputs(pack, organisms[i].inputs);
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

    // steps counts the steps before this one; the evolver stops the episode after maxSteps.
    // The share is 1 / population: the evolver was built with generationSize = population,
    // and its own copy is the one no other thread can change meanwhile.
    if (organism->steps >= evolver->maxSteps - 1u || !organism->running)
    {
        AtomicAdd(session.generationProgress, 1.0f / static_cast<float>(evolver->generationSize));
        session.episodeSteps.fetch_add(organism->steps + 1u, std::memory_order_relaxed);
    }
}

void EvolutionSession::FinishEpisodes(NetworkEvolver* evolver, Organism* organisms)
{
    (void)organisms;
    EvolutionSession& session = SessionOf(evolver);
    session.generationProgress.store(1.0f);
    session.completedGenerations.store(evolver->generation + 1);
}
