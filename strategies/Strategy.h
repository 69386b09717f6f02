#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// An evolution strategy: a search distribution over a flat vector of dimension weights, asked
// for a population of candidates and told their fitnesses, in turn:
//
//   strategy.Ask(candidates);   // populationSize x dimension floats, one row per candidate
//   ... evaluate each row ...
//   strategy.Tell(fitnesses);   // populationSize floats, higher is better, same row order
//   strategy.Mean();            // the centre: the strategy's answer so far
//
// Evaluation belongs to the caller. Every row of noise comes from an engine of its own, seeded by
// the config's seed, the generation and the row (strategies/NoiseDraws.h), so one seed gives the
// same candidates on every run, machine and number of workers. Ask and Tell allocate nothing: all
// storage is made at construction. One thread at a time calls a strategy; it may spread Ask's
// rows and Tell's per-weight sums over the host's workers (SetWorkers), each worker writing
// values of its own, and every sum keeps one fixed order whatever the workers.
//
// Errors are std::invalid_argument with a one-line message: bad settings at construction
// (naming the value and its range), a NaN fitness in Tell, a refused state in Restore; and
// std::logic_error for calls out of turn (Tell without Ask, State or Restore while an Ask waits
// for its Tell). A refused call changes nothing.

// 4 + floor(3 ln n) for n weights (n taken as at least 1): the population every strategy's
// defaults start from.
uint32_t DefaultPopulationSize(uint32_t dimension);

// The value type of a state block.
enum class StateType : uint8_t
{
    Float32 = 0,
    Float64 = 1,
    UInt32 = 2,
};

// Bytes of one value of type: 4 or 8.
size_t StateValueBytes(StateType type);
// "float32", "float64" or "uint32": how messages and files name type.
const char* StateTypeName(StateType type);
// The type that StateTypeName gives name; false when none does.
bool ReadStateType(const std::string& name, StateType& type);

// One named piece of a strategy's state: count values of type at data.
struct StateBlock
{
    const char* name = "";  // stable lower_snake_case, unique within a strategy
    StateType type = StateType::Float32;
    size_t count = 0;       // values, not bytes
    const void* data = nullptr;
};

// The host's workers a strategy may spread its work over, as the session's WorkerPool runs a
// round: run(host, count, job, context) calls job(context, w) for w = 0 .. count - 1 on count
// threads at once and returns when every call has.
struct StrategyWorkers
{
    using Job = void (*)(void* context, uint32_t worker);
    void (*run)(void* host, uint32_t count, Job job, void* context) = nullptr; // null: the caller's thread
    void* host = nullptr;
    uint32_t count = 1; // workers, >= 1
};

// The way noise is drawn, saved with the state: a state drawn another way cannot continue. 1 was
// one MT19937 engine for all the noise, through Marsaglia's polar method (states with an "engine"
// block); 2 is an engine per row through the ziggurat.
inline constexpr uint32_t kNoiseScheme = 2;

class Strategy
{
public:
    virtual ~Strategy() = default;
    Strategy(const Strategy&) = delete;
    Strategy& operator=(const Strategy&) = delete;

    // Writes PopulationSize() x Dimension() floats, candidate k in row k. An Ask that was not
    // told is forgotten: the next Ask draws the same population again (the draws depend on the
    // generation only).
    void Ask(float* candidates);
    // Ask, candidate k written to rows[k] (Dimension() floats each): for a caller whose
    // candidates live apart, such as the organisms of a population.
    void AskInto(float* const* rows);
    // Updates the distribution from the fitnesses of the last Ask's candidates (higher is
    // better; infinities rank as usual, NaN is refused). Candidates of equal fitness get equal
    // weight, whatever their order.
    virtual void Tell(const float* fitnesses) = 0;
    // The current mean, Dimension() floats; valid until the next Tell or Restore.
    const float* Mean() const { return mean.data(); }
    // Moves the mean to start (Dimension() floats) before anything was asked: for a host that
    // builds the strategy, and so its memory, before it knows where to start. Throws
    // std::logic_error once an Ask or a Tell was made.
    void StartAt(const float* start);

    const char* Kind() const { return kind; } // "CMA-ES", "OpenAI-ES" or "SNES"
    uint32_t Dimension() const { return dimension; }
    uint32_t PopulationSize() const { return populationSize; }
    uint32_t Generation() const { return generation; } // Tells done since construction
    bool AskPending() const { return askPending; }
    // Bytes held by the strategy: its state and its preallocated scratch (the last population's
    // noise included).
    virtual size_t MemoryBytes() const = 0;

    // Where Ask and Tell spread their work from now on; by default the calling thread. The
    // results are the same bits on any workers.
    void SetWorkers(const StrategyWorkers& hostWorkers) { workers = hostWorkers; }

    // The whole state that decides the coming generations, as named blocks viewing this object
    // (valid until the next Ask, Tell or Restore). Between generations only: throws
    // std::logic_error while an Ask waits for its Tell.
    std::vector<StateBlock> State();
    // While an Ask waits for its Tell: the blocks that State() gave just before that Ask. An Ask
    // changes nothing that the state holds, so Restore of these blocks and a new Ask give the
    // pending candidates again. Valid as State()'s blocks are. Throws std::logic_error when no
    // Ask is pending.
    std::vector<StateBlock> StateBeforeAsk();
    // Installs blocks saved by State() of a strategy of the same kind and config; the next Ask
    // then continues bit for bit. Every block must be present once, with the type and count that
    // State() gives, finite values and the strategy's own limits (a positive sigma, ...);
    // otherwise throws std::invalid_argument naming the block and changes nothing. A state whose
    // noise was drawn another way (an older version's) is refused with a message that says so.
    // Forgets a pending Ask.
    void Restore(std::span<const StateBlock> blocks);
    // Why Restore would refuse the current state (a value that is not finite, or beyond the
    // strategy's limits), as one line naming the block; empty when it would take it. A run whose
    // state went wrong stops here instead of saving what cannot be read back.
    std::string StateFault() const;

protected:
    // A block of this strategy's own storage, registered by the constructor.
    struct Field
    {
        const char* name;
        StateType type;
        void* data;
        size_t count;
    };

    // From checked settings: the mean starts at initialMean, or at zeros when it is empty.
    Strategy(const char* kind, uint32_t dimension, uint32_t populationSize, uint32_t seed,
             const std::vector<float>& initialMean);
    // The same from a strategy's checked construction record (CheckConfig).
    template <typename Config>
    Strategy(const char* kind, const Config& checked)
        : Strategy(kind, checked.dimension, checked.populationSize, checked.seed, checked.initialMean)
    {
    }
    // Registers the strategy's own blocks, then the common ones (mean, generation, seed,
    // noise_scheme).
    void RegisterFields(std::initializer_list<Field> own);
    // Ask's work for noise row row (noiseRows of them, dimension values each): the row is drawn,
    // then this writes the candidates that come from it into their rows. Runs on several
    // workers at once for different rows.
    virtual void Sample(uint32_t row, float* const* rows) = 0;
    // Ask's work after every row: the candidates that come from no row. Calling thread.
    virtual void SampleRest(float* const*) {}
    // Runs body(begin, end) over [0, total) cut into chunks of chunkSize items, chunk c on worker
    // c mod the workers; on the calling thread alone when the work (total x workPerItem values)
    // is too small to be worth waking the workers. A body writes only the items of its chunk and
    // sums over nothing outside them, so the result does not depend on the workers.
    template <typename Body>
    void ForChunks(size_t total, size_t chunkSize, size_t workPerItem, const Body& body);
    // The start of every Tell: refuses NaN fitnesses and a Tell without an Ask, then ranks the
    // candidates into order and gives each its rank's weight in weights.
    void RankFitnesses(const float* fitnesses);
    // The end of every Tell: counts the generation and closes the Ask.
    void Told();
    // Row k of noise, dimension floats.
    const float* NoiseRow(uint32_t k) const { return noise.data() + static_cast<size_t>(k) * dimension; }
    // Bytes of the common storage below, for MemoryBytes.
    size_t CommonBytes() const;
    // The strategy's own limits on its state (a positive sigma, and no value beyond what its
    // updates can reach): an empty string, or the one-line fault. Restore asks after it has
    // installed the blocks, and puts the old values back on a fault.
    virtual std::string OwnStateFault() const = 0;
    // After Restore has installed blocks: rebuilds whatever is derived from the state.
    virtual void Rebuild() {}

    // Weights per chunk of Tell's per-weight work: a chunk's running sums stay in the cache
    // while it walks every candidate's row.
    static constexpr size_t kWeightChunk = 1024;
    // Values below which a piece of work stays on the calling thread.
    static constexpr size_t kSpreadWork = size_t{1} << 18;

    const char* kind;           // "CMA-ES", "OpenAI-ES", "SNES": the head of every message
    uint32_t dimension;         // weights per candidate, >= 1
    uint32_t populationSize;    // candidates per Ask
    uint32_t generation = 0;    // Tells done
    uint32_t seed;              // with the generation and the row, seeds every row of noise
    uint32_t noiseScheme = kNoiseScheme; // saved so that a state drawn otherwise is refused
    bool askPending = false;    // an Ask waits for its Tell
    std::vector<float> mean;    // dimension floats
    std::vector<Field> fields;  // the state blocks, in State() order
    StrategyWorkers workers;    // where Ask and Tell spread their work

    // Storage every strategy uses.
    uint32_t noiseRows = 0;          // rows of noise an Ask draws; set by the strategy
    std::vector<float> noise;        // noiseRows x dimension standard normal draws of the last
                                     // Ask, row r from RowEngineFor(seed, generation, r)
    std::vector<uint32_t> order;     // populationSize: candidate indices best first (last Tell)
    std::vector<double> rankWeights; // populationSize: the weight of rank r, 0 the best; filled
                                     // by the strategy's constructor
    std::vector<double> weights;     // populationSize: the last Tell's weight per candidate
    std::vector<float*> rowStarts;   // populationSize: Ask's rows in its candidates

private:
    // Restore's steps: refuses blocks that are unknown, repeated, missing, of the wrong type or
    // count, or not finite, naming the block after head; copies sources[f] (a block, or the
    // values saved before) into field f, for every field.
    void CheckBlocks(std::span<const StateBlock> blocks, const std::string& head) const;
    void CopyIntoFields(std::span<const void* const> sources);
    // Checks the common limits, then lets the strategy check its own: an empty string, or the
    // fault.
    std::string CheckInstalled() const;
    // Every field as a block.
    std::vector<StateBlock> Blocks();
    // Draws noise row row of this generation.
    void DrawRow(uint32_t row);
};

template <typename Body>
void Strategy::ForChunks(size_t total, size_t chunkSize, size_t workPerItem, const Body& body)
{
    struct Round
    {
        const Body* body;
        size_t total;
        size_t chunkSize;
        size_t chunks;
        uint32_t workers;
    };
    const size_t chunks = (total + chunkSize - 1) / chunkSize;
    const bool spread = workers.run != nullptr && total * workPerItem >= kSpreadWork;
    const uint32_t count = spread ? static_cast<uint32_t>(std::min<size_t>(std::max(1u, workers.count), chunks)) : 1u;
    Round round{&body, total, chunkSize, chunks, count};
    const StrategyWorkers::Job job = [](void* context, uint32_t worker) {
        const Round& r = *static_cast<const Round*>(context);
        for (size_t chunk = worker; chunk < r.chunks; chunk += r.workers)
        {
            (*r.body)(chunk * r.chunkSize, std::min(r.total, (chunk + 1) * r.chunkSize));
        }
    };
    if (count <= 1)
        job(&round, 0);
    else
        workers.run(workers.host, count, job, &round);
}
