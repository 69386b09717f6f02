/*
 * Provides the machinery that every strategy shares. RegisterFields lists the strategy's own
 * blocks, then the common ones, and this list drives State, StateFault and Restore. Ask draws each
 * noise row from its own engine and hands it to the strategy's Sample, spread over workers. Each
 * Tell starts with RankFitnesses and ends with Told, which alternates askPending with Ask. Restore
 * checks the blocks, installs them, lets the strategy judge its own limits, and puts the previous
 * bytes back on a refusal.
 */
#include "strategies/Strategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "strategies/NoiseDraws.h"
#include "strategies/Ranking.h"

size_t StateValueBytes(StateType type)
{
    // Float32 and UInt32 are both four bytes.
    return type == StateType::Float64 ? sizeof(double) : 4;
}

const char* StateTypeName(StateType type)
{
    switch (type)
    {
    case StateType::Float32:
        return "float32";
    case StateType::Float64:
        return "float64";
    case StateType::UInt32:
        return "uint32";
    }
    // Reached only for a value outside the enum's three members.
    return "unknown";
}

bool ReadStateType(const std::string& name, StateType& type)
{
    // Parsing goes through StateTypeName itself, so names read from files always match the names
    // written.
    for (const StateType candidate : {StateType::Float32, StateType::Float64, StateType::UInt32})
    {
        if (name == StateTypeName(candidate))
        {
            type = candidate;
            return true;
        }
    }
    return false;
}

namespace
{
// A block name from a file, fit for a one-line message: a byte outside printable ASCII (a
// newline, a terminal's escape) shows as \xHH, and a long name is cut.
std::string Shown(const char* name)
{
    std::string shown;
    const size_t length = std::strlen(name);
    // At most 64 bytes are shown; for example, a newline becomes the four characters \x0a, which
    // fit the 8-byte buffer with its terminator.
    for (size_t i = 0; i < std::min<size_t>(length, 64); ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c >= 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
        else
            shown += static_cast<char>(c);
    }
    return length > 64 ? shown + "..." : shown;
}

// The index of the first value that is not finite, or count.
size_t FirstNonFinite(const StateBlock& block)
{
    for (size_t i = 0; i < block.count; ++i)
    {
        // Both callers skip UInt32 fields, so every block arriving here holds Float32 or Float64
        // values.
        const bool finite = block.type == StateType::Float32
                                ? std::isfinite(static_cast<const float*>(block.data)[i])
                                : std::isfinite(static_cast<const double*>(block.data)[i]);
        if (!finite)
            return i;
    }
    return block.count;
}
} // namespace

uint32_t DefaultPopulationSize(uint32_t dimension)
{
    // For n = 100, 3 ln 100 is 13.8, which floors to 13, giving a population of 17; a dimension of
    // 0 or 1 gives 4.
    return 4 + static_cast<uint32_t>(std::floor(3.0 * std::log(std::max(1u, dimension))));
}

Strategy::Strategy(const char* kind, uint32_t dimension, uint32_t populationSize, uint32_t seed,
                   const std::vector<float>& initialMean)
    : kind(kind), dimension(dimension), populationSize(populationSize),
      seed(seed), mean(initialMean.empty() ? std::vector<float>(dimension, 0.0f) : initialMean),
      order(populationSize, 0), rankWeights(populationSize, 0.0), weights(populationSize, 0.0),
      rowStarts(populationSize, nullptr)
{
}

void Strategy::RegisterFields(std::initializer_list<Field> own)
{
    // The strategy's own fields come first and the common ones after, in the order State returns
    // and CopyIntoFields indexes. The field keeps mean.data(), so mean must never be resized.
    fields.assign(own);
    fields.push_back({"mean", StateType::Float32, mean.data(), mean.size()});
    fields.push_back({"generation", StateType::UInt32, &generation, 1});
    fields.push_back({"seed", StateType::UInt32, &seed, 1});
    fields.push_back({"noise_scheme", StateType::UInt32, &noiseScheme, 1});
}

void Strategy::DrawRow(uint32_t row)
{
    // The engine depends only on seed, generation and row, so any worker draws the same values,
    // and an untold Ask repeated in the same generation redraws them.
    RowEngine engine = RowEngineFor(seed, generation, row);
    float* values = noise.data() + static_cast<size_t>(row) * dimension;
    for (uint32_t i = 0; i < dimension; ++i)
    {
        values[i] = StandardNormal(engine);
    }
}

void Strategy::StartAt(const float* start)
{
    // Once a generation is counted or candidates are out, moving the mean would make them disagree
    // with the state.
    if (askPending || generation != 0)
        throw std::logic_error(std::string(kind) + ": the mean can only be moved before the first Ask");
    std::copy(start, start + dimension, mean.begin());
}

void Strategy::Ask(float* candidates)
{
    for (uint32_t k = 0; k < populationSize; ++k)
    {
        // The offset is computed in size_t because k x dimension can exceed 32 bits for large
        // dimensions.
        rowStarts[k] = candidates + static_cast<size_t>(k) * dimension;
    }
    AskInto(rowStarts.data());
}

void Strategy::AskInto(float* const* rows)
{
    // Rows in chunks of at least a few thousand values, so that workers seldom share a cache line.
    const size_t rowsPerChunk = std::max<size_t>(1, 4096 / dimension);
    ForChunks(noiseRows, rowsPerChunk, dimension, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row)
        {
            DrawRow(static_cast<uint32_t>(row));
            Sample(static_cast<uint32_t>(row), rows);
        }
    });
    // Runs after every row is written, on the calling thread; askPending is set only once all
    // candidates exist.
    SampleRest(rows);
    askPending = true;
}

void Strategy::RankFitnesses(const float* fitnesses)
{
    if (!askPending)
        throw std::logic_error(std::string(kind) + ": Tell needs the candidates of an Ask first");
    // NaN is refused before ranking because RankBestFirst assumes a total order, and the check
    // throws before anything has changed.
    for (uint32_t k = 0; k < populationSize; ++k)
    {
        if (std::isnan(fitnesses[k]))
            throw std::invalid_argument(std::string(kind) + ": the fitness of candidate " +
                                        std::to_string(k) + " is not a number");
    }
    RankBestFirst(fitnesses, populationSize, order.data());
    WeightsByRank(fitnesses, order.data(), rankWeights.data(), populationSize, weights.data());
}

void Strategy::Told()
{
    ++generation;
    // Closing the Ask here lets State be taken again and makes the next Ask draw the new
    // generation's noise.
    askPending = false;
}

size_t Strategy::CommonBytes() const
{
    return (mean.size() + noise.size()) * sizeof(float) + order.size() * sizeof(uint32_t) +
           rowStarts.size() * sizeof(float*) +
           (rankWeights.size() + weights.size()) * sizeof(double);
}

std::vector<StateBlock> Strategy::State()
{
    if (askPending)
        throw std::logic_error(std::string(kind) +
                               ": the state is taken between generations; Tell the pending "
                               "candidates first");
    // The blocks point into the fields' live storage; nothing is copied.
    return Blocks();
}

std::vector<StateBlock> Strategy::StateBeforeAsk()
{
    if (!askPending)
        throw std::logic_error(std::string(kind) + ": no Ask is pending; the state is State()");
    return Blocks();
}

std::vector<StateBlock> Strategy::Blocks()
{
    std::vector<StateBlock> blocks;
    // Each block is a view; its name and data point at the field's own storage.
    for (const Field& field : fields)
    {
        blocks.push_back({field.name, field.type, field.count, field.data});
    }
    return blocks;
}

namespace
{
// The block named name, nullptr when there is none; a second one is refused.
const StateBlock* FindBlock(std::span<const StateBlock> blocks, const char* name,
                            const std::string& head)
{
    const StateBlock* found = nullptr;
    for (const StateBlock& block : blocks)
    {
        // Every block is scanned, so a repeated name is refused even after a match has been found.
        if (std::strcmp(name, block.name) != 0)
            continue;
        if (found != nullptr)
            throw std::invalid_argument(head + "block '" + name + "' appears twice");
        found = &block;
    }
    return found;
}
} // namespace

void Strategy::CheckBlocks(std::span<const StateBlock> blocks, const std::string& head) const
{
    // An "engine" block without a "noise_scheme" block marks a state saved under scheme 1.
    if (FindBlock(blocks, "engine", head) != nullptr && FindBlock(blocks, "noise_scheme", head) == nullptr)
        throw std::invalid_argument(head + "saved by an older version, which drew the noise from one engine; this "
                                           "version draws it otherwise and cannot continue the run");
    // Unknown names are refused before missing ones are looked for, so any extra block fails
    // early.
    for (const StateBlock& block : blocks)
    {
        size_t matches = 0;
        for (const Field& field : fields)
        {
            matches += std::strcmp(field.name, block.name) == 0 ? 1 : 0;
        }
        if (matches == 0)
            throw std::invalid_argument(head + "unknown block '" + Shown(block.name) + "'");
    }
    for (const Field& field : fields)
    {
        const StateBlock* found = FindBlock(blocks, field.name, head);
        if (found == nullptr)
            throw std::invalid_argument(head + "block '" + field.name + "' is missing");
        if (found->type != field.type)
            throw std::invalid_argument(head + "block '" + field.name + "' holds " +
                                        StateTypeName(found->type) + " values, expected " +
                                        StateTypeName(field.type));
        if (found->count != field.count)
            throw std::invalid_argument(head + "block '" + field.name + "' holds " +
                                        std::to_string(found->count) + " values, expected " +
                                        std::to_string(field.count));
        // A block with values but no data pointer is refused; an empty block may have none.
        if (found->count > 0 && found->data == nullptr)
            throw std::invalid_argument(head + "block '" + field.name + "' has no data");
        // Integer blocks have no non-finite values to look for.
        if (field.type != StateType::UInt32)
        {
            const size_t bad = FirstNonFinite(*found);
            if (bad < found->count)
                throw std::invalid_argument(head + "block '" + field.name +
                                            "' holds a value that is not finite at " +
                                            std::to_string(bad));
        }
    }
}

void Strategy::CopyIntoFields(std::span<const void* const> sources)
{
    // sources[f] must belong to fields[f], which holds for both the blocks and the saved copies
    // Restore builds in field order.
    for (size_t f = 0; f < fields.size(); ++f)
    {
        const size_t bytes = fields[f].count * StateValueBytes(fields[f].type);
        if (bytes > 0)
            std::memcpy(fields[f].data, sources[f], bytes);
    }
}

std::string Strategy::CheckInstalled() const
{
    // The scheme is checked first, because noise drawn another way cannot continue whatever the
    // other values are.
    if (noiseScheme != kNoiseScheme)
        return "block 'noise_scheme' is " + std::to_string(noiseScheme) + ": the noise was drawn another way (this "
               "version draws by scheme " + std::to_string(kNoiseScheme) + ") and the run cannot continue";
    return OwnStateFault();
}

std::string Strategy::StateFault() const
{
    // Finiteness is checked here because CheckInstalled does not check it; in Restore, CheckBlocks
    // has already checked it.
    for (const Field& field : fields)
    {
        if (field.type == StateType::UInt32)
            continue;
        const size_t bad = FirstNonFinite({field.name, field.type, field.count, field.data});
        if (bad < field.count)
            return std::string(kind) + " state: block '" + field.name + "' holds a value that is not finite at " +
                   std::to_string(bad);
    }
    const std::string fault = CheckInstalled();
    return fault.empty() ? "" : std::string(kind) + " state: " + fault;
}

void Strategy::Restore(std::span<const StateBlock> blocks)
{
    const std::string head = std::string(kind) + " state: ";
    CheckBlocks(blocks, head);

    // Install, then let the strategy check its own limits; a refusal puts everything back.
    std::vector<std::vector<unsigned char>> saved;
    std::vector<const void*> restored;
    std::vector<const void*> old;
    for (const Field& field : fields)
    {
        const size_t bytes = field.count * StateValueBytes(field.type);
        const auto* values = static_cast<const unsigned char*>(field.data);
        saved.emplace_back(values, values + bytes);
        // CheckBlocks has already proven that each field has exactly one block, so this lookup
        // never returns null.
        restored.push_back(FindBlock(blocks, field.name, head)->data);
    }
    for (const std::vector<unsigned char>& values : saved)
    {
        old.push_back(values.data());
    }
    CopyIntoFields(restored);
    // The strategy's own limits are checked on the installed values, so OwnStateFault reads the
    // fields as usual.
    const std::string fault = CheckInstalled();
    if (!fault.empty())
    {
        CopyIntoFields(old);
        throw std::invalid_argument(head + fault);
    }
    // The pending Ask is forgotten only once the state is accepted; Rebuild then recomputes what
    // derives from it.
    askPending = false;
    Rebuild();
}
