#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

#include "evolver/EvolverTypes.h"
#include "evolver/NeuralNetwork.h"
#include "evolver/RandomDraws.h"
#include "evolver/WorkerPool.h"

// Evolves the weights of a population of networks that share one topology.
//
// Usage: fill an EvolverConfig (template network, step callback, sizes, operator types),
// construct, set userData and any custom operator callbacks, then call RunGeneration() once per
// generation from one thread. The first call evaluates the random initial population; every
// later call breeds the next population from the last evaluation and evaluates it. After each
// call read every organism's fitness; the library keeps no statistics.
//
// Settings and callbacks are public, in config: change them only between generations.
// organisms, generationSize, inputCount, outputCount, ranking, generation and initiated are
// read-only.
//
// Errors are std::runtime_error with these messages:
//   construction: "Generation size cannot be 0", "Max steps cannot be 0",
//     "Step callback cannot be nullptr" (nor an evaluation callback set; tested in that order, nothing allocated yet),
//     "Template network cannot be nullptr or empty", "Cannot allocate new organism array.",
//     "Failed to allocate data for layer" from copying the template, and "Construction was
//     abandoned" once config.abandonConstruction reads true;
//   RunGeneration: "NetworkEvolver was not initiated correctly",
//     "Cannot allocate new organism array.", "Selection type is incorrectly defined",
//     "Selection callback cannot be nullptr when selection type is custom",
//     "Selection callback must choose an organism of the population",
//     "Crossover type is incorrectly defined",
//     "Crossover callback cannot be nullptr when crossover type is custom",
//     "Mutation type is incorrectly defined",
//     "Mutation callback cannot be nullptr when mutation type is custom";
//   and whatever a callback throws (from a worker thread too, after every worker has joined).
// A failed breeding step leaves the population installed and unchanged; a failed generation
// never counts.
class NetworkEvolver
{
public:
    std::mt19937 randomEngine;               // the only source of randomness; not used while
                                             // episodes run, so threads do not change draws
    UniformDistribution uniformDistribution; // bounds -1 and 1
    NormalDistribution normalDistribution;   // mean 0, deviation 1; used by Add mutation, its
                                             // cached value cleared at every breeding step
    uint32_t* ranking = nullptr; // generationSize organism indices, best first as of the last
                                 // breeding step's sort; the next (stable) sort starts from this
                                 // order, so equal fitnesses keep it: a resumed run restores it.
                                 // Followed by generationSize entries of the sort's scratch.

    // The settings and the callbacks, as constructed from (see EvolverConfig), and as changed
    // since between generations. config.network is null after construction: only the template's
    // topology was used. config.tournamentSize holds the derived size (at least 3),
    // config.keepEliteFitness is set by an evaluation when keepEliteFitnessPending is.
    EvolverConfig config;
    SelectionCallback selectionCallback = nullptr; // for SelectionType::Custom; set by the caller
    CrossoverCallback crossoverCallback = nullptr; // for CrossoverType::Custom; likewise
    MutationCallback mutationCallback = nullptr;   // for MutationType::Custom; likewise

    Organism* organisms = nullptr; // generationSize organisms: the current population
    uint32_t generationSize = 0;
    uint32_t inputCount = 0;  // the template's inputCount
    uint32_t outputCount = 0; // the template's output count

    uint32_t generation = 0;    // generations completed; 0 after construction

    // The share of the population that RunEpisodes plays: organism i only when
    // i % evaluationStride == evaluationOffset. Stride 1 (offset 0) plays every organism. A caller
    // that splits a generation between several evolvers holding the same population gives each a
    // different offset and fills in the other organisms' steps, fitness and running itself
    // before the next breeding step. Stride at least 1, offset below the stride.
    uint32_t evaluationStride = 1;
    uint32_t evaluationOffset = 0;
    bool initiated = false;      // true once construction has succeeded
    bool keepEliteFitnessPending = false; // the end of the next evaluation sets config.keepEliteFitness

    // A placeholder to move-assign into: engine at the default seed 5489, config
    // DefaultEvolverConfig(), nothing allocated, not initiated.
    NetworkEvolver() = default;
    // Builds generationSize organisms with copies of config.network, weights drawn from the
    // standard normal distribution in organism and weight order.
    explicit NetworkEvolver(const EvolverConfig& config);
    NetworkEvolver(const NetworkEvolver&) = delete;
    NetworkEvolver& operator=(const NetworkEvolver&) = delete;
    NetworkEvolver(NetworkEvolver&& other) noexcept;
    // Releases this population, then takes over other's population, config, engine and
    // distributions; keeps this evolver's own custom operator callbacks and sets generation to
    // 0. other is left not initiated, with no organisms.
    NetworkEvolver& operator=(NetworkEvolver&& other) noexcept;
    ~NetworkEvolver();

    // Breeds (from the second call on; config.nextPopulation instead when set), calls
    // preEvaluationCallback, runs one episode per organism, calls postEvaluationCallback and
    // counts the generation. Evaluating a population and making the next one meet only here. Calling thread only;
    // never two at once on one evolver.
    void RunGeneration();
    // The breeding half: ranks, copies the elites, makes the children, mutates them and installs
    // the new population. Does nothing in generation 0.
    void CreateNextGeneration();
    // The evaluation half: runs the episodes of this evolver's share (evaluationStride) on the
    // calling thread or on threadCount worker threads over contiguous runs of that share, and
    // joins them.
    void RunEpisodes();
    // Runs the whole episode of each organism begin, begin + stride, ... below end, in order
    // (or hands each to config.evaluationCallback).
    void RunEpisodeRange(uint32_t begin, uint32_t end, uint32_t stride = 1);
    // Runs job on count of the evolver's worker threads at once, as WorkerPool::Run: the one
    // pool of the program, so that work beside the generations (a held-out test) starts no
    // threads of its own. Between generations, from the thread that runs them.
    void RunOnWorkers(uint32_t count, WorkerPool::Job job, void* context);

    // Selection from the current population; ranking must be sorted.
    Organism& SelectProportional(float offset);
    Organism& SelectRanked(float step);
    // Both parents from one list of tournamentSize candidates.
    void SelectTournament(Organism*& parentA, Organism*& parentB);
    // Writes the child's weights; the child already holds a copy of parent A's network.
    void Crossover(Organism& child, const Organism& parentA, const Organism& parentB);
    // One child's run of mutations of mutationType.
    void Mutate(Organism& child);

    // (u + 1) x 0.5 for a uniform draw u: a float in [0, 1). Every probability test and index.
    float Random01();
    // The integer part of Random01() x count (in floats), kept below count when float rounding
    // of a very large count would reach it; 0 when count is 0.
    uint32_t RandomIndex(uint32_t count);

    // Resuming a saved run: the evolver counts generations completed as done, so that the next
    // RunGeneration breeds from the current population instead of evaluating it as generation 0.
    // The caller restores the rest of what decides the next generations itself (the organisms'
    // weights, fitness, steps and running, ranking, randomEngine, normalDistribution,
    // keepEliteFitness and keepEliteFitnessPending), all public. Between generations only.
    void ResumeAt(uint32_t completed) { generation = completed; }

    // Frees every organism (the spare population too) and the ranking; harmless when not
    // initiated.
    void Release();

private:
    Organism* spareOrganisms = nullptr; // generationSize organisms that the next breeding step
                                        // writes and swaps with organisms; null until the first
    std::unique_ptr<WorkerPool> pool;   // the episode workers, kept between generations; null
                                        // until the first generation on worker threads

    // The elite count: generationSize x elitePercent truncated, within [0, generationSize].
    uint32_t EliteCount() const;
    // Construction: every organism a copy of the template with standard normal weights, each
    // counted in filled; throws when abandon turns true (both may be null).
    void FillPopulation(Organism* population, const NeuralNetwork& templateNetwork, std::atomic<uint32_t>* filled,
                        const std::atomic<bool>* abandon);
    // Breeding's steps into next: the best eliteCount organisms copied (their evaluation kept
    // when keepEliteFitness), then a child of two selected parents in every other place.
    void CopyElites(Organism* next, uint32_t eliteCount);
    void BreedChildren(Organism* next, uint32_t eliteCount);
    // Two parents by selectionType; offset and step as SelectProportional and SelectRanked take.
    void SelectParents(float offset, float step, Organism*& parentA, Organism*& parentB);
    Organism& SelectCustom();
    // Frees each organism's inputs and network, then the array.
    static void FreeOrganisms(Organism* population, uint32_t count);
};
