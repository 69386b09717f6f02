#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "evolver/NetworkEvolver.h"
#include "games/GameSystem.h"
#include "games/MinStdRandom.h"
#include "session/Settings.h"

class StrategyBridge;

// The window-free half of the workbench: the settings that build an evolver, the current game,
// the evolver with one game state (pack) per organism, and the three callbacks through which the
// evolver has each organism play its episodes (session/Episode.h). The Application adds the window, the
// preview and the tool windows on top of it; the headless runner uses it as it is.
//
// Threads. Everything here belongs to the thread that owns the session (the GUI thread in the
// workbench), except while a generation runs: then the thread that calls evolver.RunGeneration()
// uses evolver, game, gameRandom, organismPacks and the episode members below, and EvaluateOrganism
// runs on up to evolver.config.threadCount worker threads at once, each touching only its own
// organisms' packs. The owner leaves those members and settings alone until the
// generation has returned. The atomics may be read from any thread at any time.
class EvolutionSession
{
public:
    static constexpr uint32_t kThreadCount = 10;    // worker threads of a multithreaded evaluation
    static constexpr uint32_t kTournamentSize = 5;

    // What the user chose (Settings.h). Read freely by the thread that owns the session; changed
    // only through ChangeSettings (and, for the game and the topology, ReplaceGame), so that a
    // running evolver follows every live change.
    Settings settings;

    NetworkEvolver evolver;             // not initiated until BuildPopulation
    // The evolution strategy that breeds in place of the genetic algorithm when the "Algorithm"
    // setting is not GA (the evolver's nextPopulation and optimizerState point at it); null for
    // the GA. Made by BuildPopulation, released with the population.
    std::unique_ptr<StrategyBridge> optimizer;
    std::unique_ptr<GameSystem> game;   // the current game; set by ReplaceGame
    MinStdRandom gameRandom;            // draws the games' start states (ResetStartState)
    // gameRandom as it was just before the current start state was drawn: what recreates that
    // start state when a saved run is resumed or a saved organism replayed, and what gives the
    // game its start pack back after something else drew one (DrawStartState). Written with it.
    MinStdRandom startStateRandom;
    // One game state per organism, index = organism index; exactly evolver.generationSize
    // packs while the evolver is initiated, none otherwise.
    std::vector<std::unique_ptr<GameSystem::DataPack>> organismPacks;

    // Steps per episode, MaxStepsOf(settings.maxTime): not a setting of its own. Written when
    // ChangeSettings changes "Max time" (tests set it directly for short episodes).
    int maxSteps = 0;

    // Episodes of a generation. An organism plays `episodes` episodes in a row (PlayEpisode,
    // each of up to evolver.config.maxSteps steps), one from each start state.
    // Start state k of the generation, k = 0 .. episodes - 1. State 0 is copied from the game's
    // start pack every generation; each of the others is drawn from an engine of its own, seeded
    // with StartStateSeed(seed, Training, TrainingStartIndex(startStateRandom.state, k)), and
    // kept while "Constant seed" keeps the start states. Written by PrepareEpisodes, read by the
    // workers.
    std::vector<std::unique_ptr<GameSystem::DataPack>> startPacks;
    size_t drawnStartStates = 0;        // start states after the first that are drawn and kept
    uint32_t generationEpisodes = 1;    // episodes of the generation being run, >= 1

    // The held-out test: start states never used for training, state m drawn from an engine
    // seeded with StartStateSeed(seed, HeldOut, m) and kept for the whole run, so that every
    // generation's best meets the same ones.
    std::vector<std::unique_ptr<GameSystem::DataPack>> testStartPacks;

    // Fraction of the current generation's episodes that have ended, 0 to 1. Written by the
    // thread that runs the generation and, by atomic addition, by the worker threads.
    std::atomic<float> generationProgress{0.0f};
    // Episode steps played in the current generation, over all organisms (elites whose fitness
    // is kept take none). Zeroed by PrepareEpisodes; each episode adds its steps once, at its
    // last step, by atomic addition. The headless runner reports steps per second from it.
    std::atomic<uint64_t> episodeSteps{0};
    // The evolver's generation count, mirrored for threads that must not read the evolver
    // while a generation runs (the GUI). Written by BuildPopulation, DiscardPopulation and
    // FinishEpisodes (which runs just before the evolver counts the generation).
    std::atomic<uint32_t> completedGenerations{0};
    // Set to give up the generation in progress (closing the window): every episode then ends
    // at its next step, and the generation's results are worthless. Cleared by BuildPopulation.
    std::atomic<bool> abandonGeneration{false};
    // Set to give up the BuildPopulation in progress (closing the window): it then releases
    // what it built and throws. The owner clears it before it starts a build; nothing here does,
    // so that a request made just as a build starts is not lost.
    std::atomic<bool> abandonBuild{false};
    // What the BuildPopulation in progress has done: organisms filled plus organism packs made,
    // out of BuildSteps() (BuildPopulation zeroes it). Written by the building thread.
    std::atomic<uint32_t> buildSteps{0};

    uint32_t seed = 0;                  // seeds gameRandom and is the evolver's seed

    // gameRandom is seeded with seed; every setting at its default (DefaultSettings); no game yet.
    explicit EvolutionSession(uint32_t seed);
    EvolutionSession(const EvolutionSession&) = delete;
    EvolutionSession& operator=(const EvolutionSession&) = delete;
    ~EvolutionSession();

    // Makes newGame the current game with index index: drops the population and its packs,
    // destroys the old game, and sets the topology to one hidden layer of the game's default
    // size. The owner's own packs of the old game must be gone before.
    void ReplaceGame(int index, std::unique_ptr<GameSystem> newGame);
    // ReplaceGame with the game table's game of index. Throws std::invalid_argument naming the
    // index when the table has no such game.
    void SelectGame(int index);

    // The evolver's construction record for the current settings: the rows' fields
    // (SettingRow::toEvolver), this session as userData, the three episode callbacks, and the
    // optimizer's seam when there is one.
    // templateNetwork must outlive the construction.
    EvolverConfig MakeEvolverConfig(const NeuralNetwork& templateNetwork);
    // Builds a generation-0 evolver from the settings (the previous population is released),
    // with a fresh optimizer when the algorithm is an evolution strategy,
    // one fresh pack per organism, and draws the game's start state once. Throws what the
    // network or the evolver throw for a rejected topology or configuration, std::bad_alloc for
    // a population that does not fit in memory, and std::runtime_error once abandonBuild is
    // set; after a throw the population is half-made: DiscardPopulation before using the session.
    // May run on a thread other than the owner's, which then leaves the session alone until it
    // returns (as during a generation), reading only the atomics.
    void BuildPopulation();
    // The steps of a build of the present settings' population, what buildSteps counts up to.
    uint32_t BuildSteps() const;
    // Releases the population and every organism pack; the game and the settings stay.
    void DiscardPopulation();

    // The one way the settings change: next becomes the settings, maxSteps follows a changed
    // "Max time", and the running evolver takes every live row's value (the episode count and
    // step limit, the rates and operators). "Constant seed" switched on makes the evolver keep
    // the elites' fitness from the end of its next evaluation on; switched off, it stops at once.
    // With it on, a change of the step limit or of "Episodes" forgets the elites' fitness
    // (ForgetEliteFitness): it was earned in episodes of another length or on other start states.
    // Values are trusted: each was checked against its row where it entered. Not while a
    // generation runs.
    void ChangeSettings(const Settings& next);

    // The game's world changed (the racer's track was edited): fitness kept from before was
    // earned in another world. The next evaluation runs every organism; with constantSeed on,
    // the elites keep their fitness again from its end on. Not while a generation runs.
    void ForgetEliteFitness();

    // Whole steps of kFixedStep in maxTime seconds, truncated.
    static int MaxStepsOf(float maxTime);
    // The most steps an organism can take in one generation: every episode played to the step
    // limit. What an organism's steps are counted out of.
    uint32_t OrganismStepLimit() const;

    // Draws a start state from engine into destination, then gives the game back its own start
    // pack, so that the training's start state stays as it was. Relies on a game's start state
    // being a function of the engine it is drawn from. The thread that owns the session, while
    // no generation runs.
    void DrawStartState(MinStdRandom& engine, GameSystem::DataPack& destination);
    // Training start state k >= 1 of the set whose first state startStateRandom drew, from its
    // own engine (StartStateSeed), into destination. Same thread rules as DrawStartState.
    void DrawTrainingStartState(uint32_t k, GameSystem::DataPack& destination);
    // A resumed run with "Constant seed" on: draws again the episodes' later start states kept
    // with the first, which startStateRandom drew. Exact, as each is a function of the run's
    // seed, that engine state and its index. Same thread rules as DrawStartState.
    void RedrawKeptStartStates();

    // What the champion came to on the held-out start states.
    struct HeldOutResult
    {
        float fitness = NAN;        // mean fitness, summed in start-state order
        float score = NAN;          // mean of the game's own score (GameSystem::Score), same order
        uint32_t wholeEpisodes = 0; // episodes it lived to the step limit (the whole Max time)
    };

    // The held-out test of the current population: its champion (the organism of highest
    // fitness, lowest index on ties, never a not-a-number; for an evolution strategy's run the
    // centre, StrategyBridge::CentreWeights) plays the first testEpisodes held-out start states,
    // one episode each of maxSteps steps (at least 1), on the evolver's worker pool when it
    // plays its episodes on worker threads. Means in start-state order, so that neither the
    // thread count nor the timing changes them; not-a-number (and no whole episode) when
    // testEpisodes is 0 or there is no population. Touches neither gameRandom nor the evolver:
    // the training goes on as without the test. Thread that owns the session, between
    // generations.
    HeldOutResult RunHeldOutTest();

    // The evolver's callbacks; userData is the session.
    // Before the episodes: new start states unless constantSeed keeps those drawn (a larger
    // episode count draws the ones missing); progress 0.
    static void PrepareEpisodes(NetworkEvolver* evolver, Organism* organisms);
    // Organism index plays the generation's episodes on its own pack, one from each start
    // state in order, each counted in the progress as it ends. Its steps are those of all its
    // episodes; with one episode its fitness and running are the episode's own, with several
    // the fitness is their sum in order over the count, and running false. Each episode's
    // fitness starts from 0 rather than carrying on because a game may set it outright (the
    // snake's length). May run on several worker threads at once for different organisms.
    static void EvaluateOrganism(NetworkEvolver* evolver, Organism* organism, uint32_t index);
    // After the episodes: progress 1.
    static void FinishEpisodes(NetworkEvolver* evolver, Organism* organisms);
};

// The current calendar time in seconds, low 32 bits: the workbench's start-up seed.
uint32_t CalendarSeed();
