/*
 * Builds and tears down a NetworkEvolver and holds the small helpers that breeding shares. The
 * constructor validates the config, clamps the tournament size, allocates the population and the
 * ranking, seeds the engine and fills each organism with a copy of the template with normal
 * weights. If any of these steps throws, everything allocated so far is freed. Move assignment
 * transfers ownership after releasing its own, Release frees the organisms, the spare population
 * and the ranking, and Random01, RandomIndex and EliteCount turn engine draws and the elite
 * fraction into probabilities, indices and counts.
 */
#include "evolver/NetworkEvolver.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace
{
// The checks run in the order that the header documents their messages.
void CheckConfig(const EvolverConfig& config)
{
    if (config.generationSize == 0)
    {
        throw std::runtime_error("Generation size cannot be 0");
    }
    if (config.maxSteps == 0)
    {
        throw std::runtime_error("Max steps cannot be 0");
    }
    if (config.stepCallback == nullptr && config.evaluationCallback == nullptr)
    {
        throw std::runtime_error("Step callback cannot be nullptr");
    }
    if (config.network == nullptr || !config.network->ownsData)
    {
        throw std::runtime_error("Template network cannot be nullptr or empty");
    }
}
} // namespace

NetworkEvolver::NetworkEvolver(const EvolverConfig& configuration) : config(configuration)
{
    // Only the template's topology is used, and only here: no pointer to it outlives construction.
    config.network = nullptr;
    config.filledOrganisms = nullptr;
    config.abandonConstruction = nullptr;
    generationSize = config.generationSize;
    // Validation reads configuration, because the copy's network pointer is already null.
    CheckConfig(configuration);

    const NeuralNetwork& templateNetwork = *configuration.network;
    inputCount = static_cast<uint32_t>(templateNetwork.inputCount);
    outputCount = templateNetwork.GetOutputCount();

    // The nothrow form turns an allocation failure into the documented message, and ()
    // value-initialises every organism.
    Organism* population = new (std::nothrow) Organism[generationSize]();
    if (population == nullptr)
    {
        throw std::runtime_error("Cannot allocate new organism array.");
    }

    if (config.tournamentSize == 0)
    {
        // A size of 500 gives 10, 100 gives 2, which is raised to 3, and 5000 gives 100, which is
        // capped at 20.
        config.tournamentSize = std::clamp(generationSize / 50, 3u, 20u);
    }
    else
    {
        config.tournamentSize = std::max(config.tournamentSize, 3u);
    }

    try
    {
        // The second half is the sort's scratch, so that ranking allocates only here.
        ranking = new uint32_t[2 * static_cast<size_t>(generationSize)];
        for (uint32_t i = 0; i < generationSize; ++i)
        {
            ranking[i] = i;
        }

        // A seed of 0 means a nondeterministic seed from std::random_device.
        randomEngine.seed(config.seed != 0 ? config.seed : std::random_device{}());
        FillPopulation(population, templateNetwork, configuration.filledOrganisms,
                       configuration.abandonConstruction);
    }
    catch (...)
    {
        // Organisms that were not filled are still value-initialised, so their inputs pointers are
        // null.
        FreeOrganisms(population, generationSize);
        delete[] ranking;
        ranking = nullptr;
        throw;
    }

    organisms = population;
    // Set last, so that Release does nothing for an evolver whose construction threw.
    initiated = true;
}

void NetworkEvolver::FillPopulation(Organism* population, const NeuralNetwork& templateNetwork,
                                    std::atomic<uint32_t>* filled, const std::atomic<bool>* abandon)
{
    for (uint32_t i = 0; i < generationSize; ++i)
    {
        // Abandonment is checked before each organism, so a throw can come in the middle of
        // filling.
        if (abandon != nullptr && abandon->load(std::memory_order_relaxed))
        {
            throw std::runtime_error("Construction was abandoned");
        }
        Organism& organism = population[i];
        organism.network = templateNetwork;
        organism.steps = 0;
        organism.fitness = 0.0f;
        organism.running = true;
        // Each organism gets its own zeroed input array of inputCount floats.
        organism.inputs = new float[inputCount]();
        // A fresh distribution per organism: no cached polar value crosses organisms.
        NormalDistribution normal;
        float* weights = organism.network.weights;
        for (uint32_t w = 0; w < organism.network.weightCount; ++w)
        {
            weights[w] = normal(randomEngine);
        }
        if (filled != nullptr)
        {
            filled->fetch_add(1, std::memory_order_relaxed);
        }
    }
}

NetworkEvolver::NetworkEvolver(NetworkEvolver&& other) noexcept
{
    *this = std::move(other);
}

NetworkEvolver& NetworkEvolver::operator=(NetworkEvolver&& other) noexcept
{
    if (this == &other)
    {
        return *this;
    }
    // This evolver's own population is freed before other's is taken, so nothing leaks.
    Release();

    // What other owns is taken, and other left with nothing to free.
    config = other.config;
    generationSize = std::exchange(other.generationSize, 0);
    inputCount = other.inputCount;
    outputCount = other.outputCount;
    organisms = std::exchange(other.organisms, nullptr);
    spareOrganisms = std::exchange(other.spareOrganisms, nullptr);
    pool = std::move(other.pool);
    evaluationStride = other.evaluationStride;
    evaluationOffset = other.evaluationOffset;
    ranking = std::exchange(other.ranking, nullptr);
    randomEngine = other.randomEngine;
    uniformDistribution = other.uniformDistribution;
    normalDistribution = other.normalDistribution;
    initiated = std::exchange(other.initiated, false);
    keepEliteFitnessPending = other.keepEliteFitnessPending;
    // The custom operator callbacks stay this evolver's own.
    generation = 0;
    return *this;
}

NetworkEvolver::~NetworkEvolver()
{
    Release();
}

float NetworkEvolver::Random01()
{
    // Maps a uniform draw with bounds -1 and 1 onto 0 to 1. For example, -1 gives 0 and 0 gives
    // 0.5.
    return (uniformDistribution(randomEngine) + 1.0f) * 0.5f;
}

uint32_t NetworkEvolver::RandomIndex(uint32_t count)
{
    // With count 10 and a draw of 0.37, 3.7 truncates to index 3.
    const uint32_t index = static_cast<uint32_t>(Random01() * static_cast<float>(count));
    if (index < count)
    {
        return index;
    }
    // Reached only when rounding lands on count itself, or when count is 0.
    return count == 0 ? 0u : count - 1;
}

void NetworkEvolver::Release()
{
    if (!initiated)
    {
        return;
    }
    // The spare population may still be null, and FreeOrganisms returns at once for null.
    FreeOrganisms(organisms, generationSize);
    FreeOrganisms(spareOrganisms, generationSize);
    delete[] ranking;
    organisms = nullptr;
    spareOrganisms = nullptr;
    ranking = nullptr;
    initiated = false;
}

uint32_t NetworkEvolver::EliteCount() const
{
    // With 100 organisms and elitePercent 0.05, scaled is 5, so 5 elites are kept.
    const float scaled = static_cast<float>(generationSize) * config.elitePercent;
    // Negative and not-a-number fractions keep no elites rather than converting out of range.
    if (!(scaled > 0.0f))
    {
        return 0;
    }
    if (scaled >= static_cast<float>(generationSize))
    {
        return generationSize;
    }
    return std::min(static_cast<uint32_t>(scaled), generationSize);
}

void NetworkEvolver::FreeOrganisms(Organism* population, uint32_t count)
{
    if (population == nullptr)
    {
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each organism's input array and network are freed before the array itself.
        delete[] population[i].inputs;
        population[i].inputs = nullptr;
        population[i].network.Release();
    }
    delete[] population;
}
