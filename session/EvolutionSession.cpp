/*
 * Runs neuroevolution over one game. BuildPopulation turns the settings into an evolver, an
 * optional evolution-strategy optimizer and one pack per organism. The evolver then calls back
 * into the session: PrepareEpisodes picks start states, EvaluateOrganism plays episodes on worker
 * threads, and FinishEpisodes publishes progress. Start states after the first are seeded from the
 * run's seed and an index, so they can be drawn again exactly.
 */
#include "session/EvolutionSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "session/Episode.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"
#include "session/NetworkTrials.h"
#include "session/StartStateSeed.h"
#include "session/StrategyBridge.h"

namespace
{
// Atomic float addition as one read-modify-write, for the worker threads' progress reports.
void AtomicAdd(std::atomic<float>& target, float amount)
{
    // On failure, compare_exchange_weak reloads expected with the current value, even after a
    // spurious failure, so each retry adds amount to whatever another thread just wrote.
    float expected = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(expected, expected + amount, std::memory_order_relaxed))
    {
    }
}

// Only for evolvers built from MakeEvolverConfig, which stores the session in userData.
EvolutionSession& SessionOf(NetworkEvolver* evolver)
{
    return *static_cast<EvolutionSession*>(evolver->config.userData);
}

// The step limit of one episode: the evolver refuses 0 steps, so 0 becomes 1.
uint32_t EpisodeLimitOf(int maxSteps)
{
    return maxSteps <= 0 ? 1u : static_cast<uint32_t>(maxSteps);
}

// -3 and 0 both give 1; 4 gives 4.
uint32_t EpisodeCountOf(int episodes)
{
    return episodes <= 1 ? 1u : static_cast<uint32_t>(episodes);
}

} // namespace

uint32_t CalendarSeed()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint32_t>(seconds.count());
}

EvolutionSession::EvolutionSession(uint32_t seed)
    : settings(DefaultSettings()), gameRandom(seed), seed(seed)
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
    // The population and its packs must go before the old game, since they are of its type.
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
    config.evaluationCallback = EvaluateOrganism;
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
    config.maxSteps = static_cast<uint32_t>(maxSteps);
    config.keepEliteFitness = settings.constantSeed;
    if (optimizer != nullptr)
    {
        config.nextPopulation = StrategyBridge::NextPopulation;
        config.optimizerState = optimizer.get();
    }
    return config;
}

void EvolutionSession::BuildPopulation()
{
    buildSteps.store(0);
    const NeuralNetwork templateNetwork(game->GetInputCount(), settings.hiddenLayerSizes,
                                        game->GetOutputCount());
    const Algorithm algorithm = static_cast<Algorithm>(settings.algorithm);
    std::unique_ptr<StrategyBridge> nextOptimizer;
    // MakeEvolverConfig installs the nextPopulation seam only when optimizer is non-null, so the
    // optimizer must be set first; the GA path sets it to null, releasing any earlier one.
    if (algorithm != Algorithm::GA)
        nextOptimizer = std::make_unique<StrategyBridge>(settings, seed);
    optimizer = std::move(nextOptimizer);
    EvolverConfig config = MakeEvolverConfig(templateNetwork);
    config.filledOrganisms = &buildSteps;
    config.abandonConstruction = &abandonBuild;
    evolver = NetworkEvolver(config);
    if (optimizer != nullptr)
        optimizer->Prepare(evolver.generationSize, templateNetwork.weightCount);

    organismPacks.clear();
    organismPacks.reserve(evolver.generationSize);
    for (uint32_t i = 0; i < evolver.generationSize; ++i)
    {
        // Checked once per pack, so an abandon request takes effect within one pack.
        if (abandonBuild.load(std::memory_order_relaxed))
            throw std::runtime_error("Construction was abandoned");
        organismPacks.emplace_back(game->CreatePack());
        buildSteps.fetch_add(1, std::memory_order_relaxed);
    }
    startPacks.clear();
    drawnStartStates = 0;
    // The held-out states belong to the run's seed; a new population meets the same ones.
    testStartPacks.clear();

    // Saved before the draw, so this engine state can recreate the start state the game now holds.
    startStateRandom = gameRandom;
    game->ResetStartState(gameRandom);
    completedGenerations.store(0);
    abandonGeneration.store(false);
}

// A population of 50 gives 100; a negative population counts as 0.
uint32_t EvolutionSession::BuildSteps() const
{
    // An organism and its pack each.
    return 2u * static_cast<uint32_t>(std::max(settings.population, 0));
}

void EvolutionSession::DiscardPopulation()
{
    evolver = NetworkEvolver();
    optimizer.reset();
    organismPacks.clear();
    startPacks.clear();
    testStartPacks.clear();
    drawnStartStates = 0;
    completedGenerations.store(0);
}

void EvolutionSession::ChangeSettings(const Settings& next)
{
    // These flags and oldLimit compare against the old settings, so they are taken before next
    // replaces them.
    const bool seedSwitched = next.constantSeed != settings.constantSeed;
    const bool timeChanged = next.maxTime != settings.maxTime;
    // Counts are clamped before comparing: going from 0 to 1 episodes is no change, because both
    // play one.
    const bool episodesChanged = EpisodeCountOf(next.episodes) != EpisodeCountOf(settings.episodes);
    const uint32_t oldLimit = EpisodeLimitOf(maxSteps);
    settings = next;
    if (timeChanged)
        maxSteps = MaxStepsOf(settings.maxTime);
    EvolverConfig& running = evolver.config;
    for (const SettingRow& row : SettingsTable())
    {
        if (row.live && row.toEvolver != nullptr)
            row.toEvolver(settings, running);
    }
    // Unlike MakeEvolverConfig, this hands the running evolver the clamped limit, so a limit of 0
    // becomes 1 instead of reaching the evolver.
    running.maxSteps = EpisodeLimitOf(maxSteps);
    if (seedSwitched)
    {
        // Switching on only arms the pending flag; switching off also clears the active flag at
        // once.
        evolver.keepEliteFitnessPending = settings.constantSeed;
        if (!settings.constantSeed)
            running.keepEliteFitness = false;
    }
    // A kept fitness is a score in episodes of the old length on the old start states: the next
    // generation plays every organism again.
    if (settings.constantSeed && (episodesChanged || EpisodeLimitOf(maxSteps) != oldLimit))
        ForgetEliteFitness();
}

void EvolutionSession::ForgetEliteFitness()
{
    evolver.config.keepEliteFitness = false;
    evolver.keepEliteFitnessPending = settings.constantSeed;
}

int EvolutionSession::MaxStepsOf(float maxTime)
{
    // Truncates toward zero, so a maxTime shorter than one kFixedStep gives 0.
    return static_cast<int>(maxTime / kFixedStep);
}

uint32_t EvolutionSession::OrganismStepLimit() const
{
    // For example, 3 episodes with a limit of 500 steps give 1500.
    return EpisodeCountOf(settings.episodes) * evolver.config.maxSteps;
}

void EvolutionSession::DrawStartState(MinStdRandom& engine, GameSystem::DataPack& destination)
{
    // Drawing overwrites the game's start pack, so the result is copied out first. Replaying a
    // copy of startStateRandom then restores the training start pack without advancing
    // startStateRandom itself.
    game->ResetStartState(engine);
    game->CopyPack(destination, game->GetStartPack());
    MinStdRandom replay = startStateRandom;
    game->ResetStartState(replay);
}

void EvolutionSession::DrawTrainingStartState(uint32_t k, GameSystem::DataPack& destination)
{
    // Mixing startStateRandom's state with k gives each start-state set its own states, while
    // state k stays reproducible from that engine state.
    MinStdRandom engine(StartStateSeed(seed, StartStatePurpose::Training, TrainingStartIndex(startStateRandom.state, k)));
    DrawStartState(engine, destination);
}

void EvolutionSession::RedrawKeptStartStates()
{
    const uint32_t count = EpisodeCountOf(settings.episodes);
    while (startPacks.size() < count)
        startPacks.emplace_back(game->CreatePack());
    // Pack 0 copies the game's current start pack; count 3 then draws states 1 and 2.
    game->CopyPack(*startPacks[0], game->GetStartPack());
    drawnStartStates = 0;
    while (drawnStartStates + 1 < count)
    {
        ++drawnStartStates;
        DrawTrainingStartState(static_cast<uint32_t>(drawnStartStates), *startPacks[drawnStartStates]);
    }
}

EvolutionSession::HeldOutResult EvolutionSession::RunHeldOutTest()
{
    const uint32_t count = settings.testEpisodes <= 0 ? 0u : static_cast<uint32_t>(settings.testEpisodes);
    if (count == 0 || !evolver.initiated || evolver.generationSize == 0)
        return {};

    // Held-out packs only grow, and each is seeded by its position, so raising testEpisodes adds
    // states without changing the earlier ones.
    while (testStartPacks.size() < count)
    {
        MinStdRandom engine(StartStateSeed(seed, StartStatePurpose::HeldOut, testStartPacks.size()));
        testStartPacks.emplace_back(game->CreatePack());
        DrawStartState(engine, *testStartPacks.back());
    }

    // The run's champion: an evolution strategy's centre, the genetic algorithm's best organism.
    NeuralNetwork champion = evolver.organisms[FindBestOrganism(evolver.organisms, evolver.generationSize)].network;
    // For an evolution strategy, the best organism only supplies the network's shape; its weights
    // are overwritten with the centre's.
    if (optimizer != nullptr)
        std::memcpy(champion.weights, optimizer->CentreWeights(evolver), sizeof(float) * champion.weightCount);
    const uint32_t stepLimit = EpisodeLimitOf(maxSteps);
    const std::vector<EpisodeResult> results =
        PlayNetworkEpisodes(*this, champion, std::span(testStartPacks).first(count), stepLimit);
    HeldOutResult test;
    float fitness = 0.0f;
    float score = 0.0f;
    for (const EpisodeResult& result : results)
    {
        fitness += result.fitness;
        score += result.score;
        // Counts only episodes that the game never ended and that reached the limit.
        if (result.running && result.steps >= stepLimit)
            ++test.wholeEpisodes;
    }
    test.fitness = fitness / static_cast<float>(count);
    test.score = score / static_cast<float>(count);
    return test;
}

void EvolutionSession::PrepareEpisodes(NetworkEvolver* evolver, Organism* /*organisms: each episode starts its own*/)
{
    EvolutionSession& session = SessionOf(evolver);
    GameSystem& game = *session.game;
    const uint32_t episodes = EpisodeCountOf(session.settings.episodes);
    // Constant seed keeps the start states after generation 0. Otherwise gameRandom draws a new
    // first state, its previous state is saved in startStateRandom, and resetting drawnStartStates
    // makes every later state be drawn again.
    if (!session.settings.constantSeed || evolver->generation == 0)
    {
        session.startStateRandom = session.gameRandom;
        game.ResetStartState(session.gameRandom);
        session.drawnStartStates = 0;
    }

    // The first start state is the game's own, taken afresh (an edited racer track moves it);
    // the others come from engines of their own, or are kept from an earlier generation.
    if (session.startPacks.size() < episodes)
    {
        session.startPacks.reserve(episodes);
        while (session.startPacks.size() < episodes)
            session.startPacks.emplace_back(game.CreatePack());
    }
    game.CopyPack(*session.startPacks[0], game.GetStartPack());
    // Draws only the states that are missing: with 4 episodes and one kept state after the first,
    // it draws states 2 and 3.
    while (session.drawnStartStates + 1 < episodes)
    {
        ++session.drawnStartStates;
        session.DrawTrainingStartState(static_cast<uint32_t>(session.drawnStartStates),
                                       *session.startPacks[session.drawnStartStates]);
    }
    session.generationEpisodes = episodes;
    session.generationProgress.store(0.0f);
    session.episodeSteps.store(0);
}

void EvolutionSession::EvaluateOrganism(NetworkEvolver* evolver, Organism* organism, uint32_t index)
{
    EvolutionSession& session = SessionOf(evolver);
    // The evolver was built with generationSize = population and its own copy is the one no
    // other thread can change meanwhile: each episode is 1 / (population x episodes) of the
    // generation.
    const uint32_t episodes = session.generationEpisodes;
    // For example, a population of 100 with 4 episodes gives 1/400 per episode.
    const float share = 1.0f / static_cast<float>(evolver->generationSize * episodes);
    float total = 0.0f;
    for (uint32_t k = 0; k < episodes; ++k)
    {
        // Each episode restarts the organism's own pack from start state k, so no two threads
        // share a pack.
        const EpisodeResult episode =
            PlayEpisode(*session.game, *session.startPacks[k], organism->network, *session.organismPacks[index],
                        organism->inputs, evolver->config.maxSteps, &session.abandonGeneration);
        AtomicAdd(session.generationProgress, share);
        session.episodeSteps.fetch_add(episode.steps, std::memory_order_relaxed);
        organism->steps += episode.steps;
        if (episodes == 1)
        {
            organism->fitness = episode.fitness;
            organism->running = episode.running;
            return;
        }
        total += episode.fitness;
        if (session.abandonGeneration.load(std::memory_order_relaxed))
            break;
    }
    organism->fitness = total / static_cast<float>(episodes);
    organism->running = false;
}

void EvolutionSession::FinishEpisodes(NetworkEvolver* evolver, Organism* organisms)
{
    (void)organisms;
    EvolutionSession& session = SessionOf(evolver);
    session.generationProgress.store(1.0f);
    // The evolver counts the generation after this callback returns, so generation + 1 is the
    // count it is about to reach.
    session.completedGenerations.store(evolver->generation + 1);
}
