#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "evolver/NetworkEvolver.h"

namespace
{
// Highest fitness first. Not-a-number fitness ranks with minus infinity, which keeps the
// ordering strict and weak whatever a callback scores.
float RankKey(float fitness)
{
    return std::isnan(fitness) ? -INFINITY : fitness;
}

// Sorts ranking[0 .. count) best first by a stable bottom-up merge sort through scratch, which
// holds count entries: the order std::stable_sort gives (a stable sort's result is unique), but
// without the buffer that it allocates on every call.
void SortRanking(uint32_t* ranking, uint32_t* scratch, uint32_t count, const Organism* organisms)
{
    auto better = [organisms](uint32_t a, uint32_t b) {
        return RankKey(organisms[a].fitness) > RankKey(organisms[b].fitness);
    };
    uint32_t* from = ranking;
    uint32_t* to = scratch;
    for (uint32_t width = 1; width < count; width *= 2)
    {
        for (uint32_t start = 0; start < count; start += 2 * width)
        {
            const uint32_t middle = std::min(start + width, count);
            const uint32_t end = std::min(start + 2 * width, count);
            uint32_t left = start;
            uint32_t right = middle;
            uint32_t out = start;
            // The left run wins ties: equal fitnesses keep their order.
            while (left < middle && right < end)
                to[out++] = better(from[right], from[left]) ? from[right++] : from[left++];
            while (left < middle)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        std::swap(from, to);
    }
    if (from != ranking)
        std::memcpy(ranking, from, sizeof(uint32_t) * count);
}

bool IsValid(SelectionType type)
{
    const int8_t value = static_cast<int8_t>(type);
    return value >= 0 && value <= static_cast<int8_t>(SelectionType::Custom);
}

bool IsValid(MutationType type)
{
    const int8_t value = static_cast<int8_t>(type);
    return value >= 0 && value <= static_cast<int8_t>(MutationType::Custom);
}
} // namespace

void NetworkEvolver::RunGeneration()
{
    if (!initiated)
    {
        throw std::runtime_error("NetworkEvolver was not initiated correctly");
    }
    if (config.nextPopulation == nullptr)
    {
        CreateNextGeneration();
    }
    else if (generation != 0)
    {
        config.nextPopulation(this);
        for (uint32_t i = 0; i < generationSize; ++i)
        {
            organisms[i].steps = 0;
            organisms[i].fitness = 0.0f;
            organisms[i].running = true;
        }
    }
    if (config.preEvaluationCallback != nullptr)
    {
        config.preEvaluationCallback(this, organisms);
    }
    RunEpisodes();
    if (config.postEvaluationCallback != nullptr)
    {
        config.postEvaluationCallback(this, organisms);
    }
    ++generation;
}

void NetworkEvolver::CreateNextGeneration()
{
    // The initial population has not been evaluated yet: nothing to breed from.
    if (generation == 0)
    {
        return;
    }

    const Organism* current = organisms;
    // A stable sort fixes the order of equal fitnesses, so a seed breeds the same offspring
    // with any standard library.
    SortRanking(ranking, ranking + generationSize, generationSize, current);
    normalDistribution.Reset();

    // The next population is written into the storage of the one before the current one and
    // swapped in at the end, so that breeding allocates only the first time. A failing step
    // leaves the current population installed; the spare one only holds scratch.
    if (spareOrganisms == nullptr)
    {
        spareOrganisms = new (std::nothrow) Organism[generationSize]();
        if (spareOrganisms == nullptr)
        {
            throw std::runtime_error("Cannot allocate new organism array.");
        }
    }
    Organism* next = spareOrganisms;

    const uint32_t eliteCount = EliteCount();
    CopyElites(next, eliteCount);
    BreedChildren(next, eliteCount);
    if (!IsValid(config.mutationType))
    {
        throw std::runtime_error("Mutation type is incorrectly defined");
    }
    // The elites are never mutated.
    for (uint32_t i = eliteCount; i < generationSize; ++i)
    {
        Mutate(next[i]);
    }

    spareOrganisms = organisms;
    organisms = next;
}

void NetworkEvolver::CopyElites(Organism* next, uint32_t eliteCount)
{
    for (uint32_t j = 0; j < eliteCount; ++j)
    {
        const Organism& source = organisms[ranking[j]];
        Organism& elite = next[j];
        elite.network = source.network;
        if (elite.inputs == nullptr)
        {
            elite.inputs = new float[inputCount];
        }
        std::memcpy(elite.inputs, source.inputs, sizeof(float) * inputCount);
        if (config.keepEliteFitness)
        {
            elite.steps = source.steps;
            elite.fitness = source.fitness;
            elite.running = source.running;
        }
        else
        {
            elite.steps = 0;
            elite.fitness = 0.0f;
            elite.running = true;
        }
    }
}

void NetworkEvolver::BreedChildren(Organism* next, uint32_t eliteCount)
{
    if (!IsValid(config.selectionType))
    {
        throw std::runtime_error("Selection type is incorrectly defined");
    }
    if (config.selectionType == SelectionType::Custom && selectionCallback == nullptr)
    {
        throw std::runtime_error(
            "Selection callback cannot be nullptr when selection type is custom");
    }

    // Once per breeding step: the shift that makes every fitness non-negative for
    // Proportional, and the rank weight unit of Ranked.
    const float worstFitness = organisms[ranking[generationSize - 1]].fitness;
    const float offset = -std::min(worstFitness, 0.0f);
    const uint64_t rankPairs = uint64_t{generationSize} * (uint64_t{generationSize} + 1);
    const float step = 2.0f / static_cast<float>(rankPairs);

    for (uint32_t i = eliteCount; i < generationSize; ++i)
    {
        Organism* parentA = nullptr;
        Organism* parentB = nullptr;
        SelectParents(offset, step, parentA, parentB);

        Organism& child = next[i];
        child.network = parentA->network;
        child.steps = 0;
        child.fitness = 0.0f;
        child.running = true;
        if (child.inputs == nullptr)
        {
            child.inputs = new float[inputCount]();
        }
        else
        {
            std::fill(child.inputs, child.inputs + inputCount, 0.0f);
        }
        Crossover(child, *parentA, *parentB);
    }
}

void NetworkEvolver::SelectParents(float offset, float step, Organism*& parentA, Organism*& parentB)
{
    switch (config.selectionType)
    {
    case SelectionType::Proportional:
        parentA = &SelectProportional(offset);
        parentB = &SelectProportional(offset);
        break;
    case SelectionType::Ranked:
        parentA = &SelectRanked(step);
        parentB = &SelectRanked(step);
        break;
    case SelectionType::Tournament:
        SelectTournament(parentA, parentB);
        break;
    case SelectionType::Custom:
        parentA = &SelectCustom();
        parentB = &SelectCustom();
        break;
    }
}

void NetworkEvolver::RunEpisodes()
{
    uint32_t first = 0;
    if (config.keepEliteFitness && generation != 0 && config.nextPopulation == nullptr)
    {
        // The elites kept their evaluation at breeding: do not run them again.
        first = EliteCount();
    }

    // This evolver's share: first, first + stride, ... below generationSize.
    const uint32_t stride = evaluationStride;
    first += (evaluationOffset + stride - first % stride) % stride;
    const uint32_t remaining = first < generationSize ? (generationSize - first + stride - 1) / stride : 0;

    if (!config.multithreadEpisodes || config.threadCount == 0)
    {
        RunEpisodeRange(first, generationSize, stride);
    }
    else
    {
        // Contiguous runs of the share: worker t takes share places, the last extra workers one
        // more; workers with nothing to do are not woken.
        struct Round
        {
            NetworkEvolver* evolver;
            uint32_t first, stride, share, extra, threads, skipped;
        };
        const uint32_t share = remaining / config.threadCount;
        const uint32_t extra = remaining % config.threadCount;
        const uint32_t workers = share > 0 ? config.threadCount : extra;
        Round round{this, first, stride, share, extra, config.threadCount, config.threadCount - workers};
        RunOnWorkers(workers, [](void* context, uint32_t worker) {
            const Round& r = *static_cast<const Round*>(context);
            const uint32_t t = worker + r.skipped;
            const uint32_t lastPlain = r.threads - r.extra; // threads from here on take one more
            const uint32_t begin = t * r.share + (t > lastPlain ? t - lastPlain : 0u);
            const uint32_t end = begin + r.share + (t >= lastPlain ? 1u : 0u);
            const uint32_t size = r.evolver->generationSize;
            r.evolver->RunEpisodeRange(r.first + begin * r.stride, std::min(size, r.first + end * r.stride), r.stride);
        }, &round);
    }

    if (keepEliteFitnessPending)
    {
        config.keepEliteFitness = true;
    }
}

void NetworkEvolver::RunOnWorkers(uint32_t count, WorkerPool::Job job, void* context)
{
    if (!pool)
    {
        pool = std::make_unique<WorkerPool>();
    }
    pool->Run(count, job, context);
}

void NetworkEvolver::RunEpisodeRange(uint32_t begin, uint32_t end, uint32_t stride)
{
    if (config.evaluationCallback != nullptr)
    {
        for (uint32_t i = begin; i < end; i += stride)
            config.evaluationCallback(this, &organisms[i], i);
        return;
    }
    for (uint32_t i = begin; i < end; i += stride)
    {
        Organism& organism = organisms[i];
        NeuralNetwork& network = organism.network;
        // maxSteps is read before every step, never cached.
        while (organism.steps < config.maxSteps && organism.running)
        {
            network.FeedForward(organism.inputs, static_cast<int32_t>(inputCount));
            config.stepCallback(this, &organism, i);
            ++organism.steps;
        }
    }
}
