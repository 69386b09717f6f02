#pragma once

#include <atomic>
#include <cstdint>

#include "evolver/NeuralNetwork.h"

class NetworkEvolver;

// One member of the population, addressed by its index in NetworkEvolver::organisms.
// During a multithreaded evaluation each organism is written only by the worker thread whose
// range holds its index.
struct Organism
{
    NeuralNetwork network;    // the genome: network.weights, network.weightCount genes
    float* inputs = nullptr;  // inputCount floats: the observation for the next step, written by
                              // the caller's callbacks, read by FeedForward; owned by the evolver
    uint32_t steps = 0;       // steps taken in the current episode
    float fitness = 0.0f;     // score of the current episode, higher is better; may be negative
    bool running = false;     // true while the episode goes on; the step callback clears it
};

// Each stored in one byte, read as a signed number: any value outside the list (a negative one
// included) is rejected when a generation is bred.
enum class SelectionType : int8_t
{
    Proportional = 0, // fitness-proportional, by stochastic acceptance
    Ranked = 1,       // linear rank
    Tournament = 2,   // the fittest two of tournamentSize candidates drawn with replacement,
                      // but the first one drawn holds both places at a fitness of 0 whatever
                      // its own: a later candidate below 0 is never picked, and when every
                      // later one is below 0 the first is both parents
    Custom = 3,       // NetworkEvolver::selectionCallback
};

enum class CrossoverType : int8_t
{
    Uniform = 0,                // each gene from either parent
    Point = 1,                  // a tail of genes from parent B
    TwoPoint = 2,               // a span of genes from parent B
    Arithmetic = 3,             // the parents' average
    ArithmeticProportional = 4, // average weighted by the parents' fitness
    Custom = 5,                 // NetworkEvolver::crossoverCallback
};

enum class MutationType : int8_t
{
    Set = 0,    // a gene becomes a uniform draw in [-1, 1)
    Add = 1,    // a gene moves by a scaled normal draw, clamped to [-1, 1]
    Custom = 2, // NetworkEvolver::mutationCallback
};

// Callbacks are plain functions; they reach the caller's state through NetworkEvolver::userData.
// A null pointer means "not set".

// One step of one organism's episode, called right after FeedForward on its inputs. Reads the
// outputs at the start of organism->network.activations, advances the caller's game for that
// organism, adds the reward to fitness, clears running when the episode is over and writes the
// next observation into inputs. With multithreadEpisodes it runs on several worker threads at
// once for different organisms: it may touch only state that belongs to the organism given.
using StepCallback = void (*)(NetworkEvolver* evolver, Organism* organism, uint32_t index);
// Plays the whole evaluation of one organism itself (one or several episodes, its own step
// loop) instead of being stepped by the evolver: FeedForward, the game step and the observation
// are the callback's. Sets the organism's steps, fitness and running. Same threading as
// StepCallback.
using EvaluationCallback = void (*)(NetworkEvolver* evolver, Organism* organism, uint32_t index);
// Makes the next population from the evaluated one ("tell" the fitnesses, "ask" for new
// candidates), in place of the genetic algorithm: reads every organism's fitness and writes the
// weights the next generation evaluates into the organisms' networks (the topology stays). The
// evolver then starts every organism's episode afresh (steps 0, fitness 0, running). Its own
// state (a mean, a step size) it keeps behind NetworkEvolver::config.optimizerState. Called on the
// thread that runs the generations, from the second generation on; the evaluation of each
// generation (episodes, worker threads, the evaluation share, progress) is the evolver's, as for
// the genetic algorithm.
using NextPopulationCallback = void (*)(NetworkEvolver* evolver);
// Called once before (pre) or after (post) the episodes of a generation, on the calling thread.
using GenerationCallback = void (*)(NetworkEvolver* evolver, Organism* organisms);
// Chooses one parent from the organism array and writes it to *parent.
using SelectionCallback = void (*)(Organism* organisms, Organism** parent);
// Writes the child's weights (which start as a copy of parent A's) from the two parents.
using CrossoverCallback = void (*)(float* childWeights, const Organism* parentA,
                                   const Organism* parentB, const float* weightsA,
                                   const float* weightsB);
// Applies one mutation to the organism's weights.
using MutationCallback = void (*)(float* weights, Organism* organism);

// The construction record of NetworkEvolver, kept by the evolver as its settings
// (NetworkEvolver::config). Start one from DefaultEvolverConfig().
struct EvolverConfig
{
    const NeuralNetwork* network = nullptr; // template: only its topology is used; required
    StepCallback stepCallback = nullptr;    // required unless evaluationCallback is set
    // When set, evaluates each organism instead of the evolver's step loop (which calls
    // stepCallback up to maxSteps times); maxSteps is then the callback's to read.
    EvaluationCallback evaluationCallback = nullptr;
    GenerationCallback preEvaluationCallback = nullptr;  // optional
    GenerationCallback postEvaluationCallback = nullptr; // optional
    void* userData = nullptr;   // stored for the callbacks; may be null
    // Another way to make the next population; null: the genetic algorithm below (selection,
    // crossover, mutation, elites). keepEliteFitness is the genetic algorithm's alone.
    NextPopulationCallback nextPopulation = nullptr;
    void* optimizerState = nullptr; // stored for nextPopulation; may be null
    uint32_t generationSize = 0; // organisms, >= 1
    uint32_t maxSteps = 0;       // step limit of one episode, >= 1
    uint32_t seed = 0;           // engine seed; 0 seeds from the platform's random device
    float elitePercent = 0.0f;   // fraction carried unchanged into the next generation; below 0
                                 // or not a number keeps none, 1 or more keeps all
    float mutationRate = 0.0f;   // continuation probability of a child's run of mutations; 1 or
                                 // more gives every child one mutation per weight
    float mutationScale = 1.0f;  // factor of the normal draw in Add mutation
    uint32_t threadCount = 1;    // worker threads when multithreadEpisodes is set
    uint32_t tournamentSize = 0; // candidates of one Tournament selection; 0 means automatic
    MutationType mutationType = MutationType::Add;
    CrossoverType crossoverType = CrossoverType::Arithmetic;
    SelectionType selectionType = SelectionType::Proportional;
    bool multithreadEpisodes = false; // evaluate on threadCount worker threads
    bool keepEliteFitness = false;    // elites keep their fitness and are not run again
    // Read by construction only, like network, and null in NetworkEvolver::config afterwards;
    // both optional. Construction adds 1 to filledOrganisms for each organism it fills, for a
    // progress report another thread may read; once abandonConstruction reads true, it releases
    // what it has allocated and throws. A large population takes seconds to fill.
    std::atomic<uint32_t>* filledOrganisms = nullptr;
    const std::atomic<bool>* abandonConstruction = nullptr;
};

// The configuration every field of which is at its default above: no network and no step
// callback yet (construction refuses it until they are set), generationSize and maxSteps 0.
inline EvolverConfig DefaultEvolverConfig()
{
    return EvolverConfig{};
}
