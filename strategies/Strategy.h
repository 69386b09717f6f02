#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "evolver/RandomDraws.h"

// An evolution strategy: a search distribution over a flat vector of dimension weights, asked
// for a population of candidates and told their fitnesses, in turn:
//
//   strategy.Ask(candidates);   // populationSize x dimension floats, one row per candidate
//   ... evaluate each row ...
//   strategy.Tell(fitnesses);   // populationSize floats, higher is better, same row order
//   strategy.Mean();            // the centre: the strategy's answer so far
//
// Evaluation belongs to the caller. Every draw comes from one std::mt19937 seeded by the
// config, through the evolver's own normal draw, so one seed gives the same candidates on every
// run and machine. Ask and Tell allocate nothing: all storage is made at construction. One
// thread at a time per strategy.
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

class Strategy
{
public:
    virtual ~Strategy() = default;
    Strategy(const Strategy&) = delete;
    Strategy& operator=(const Strategy&) = delete;

    // Writes PopulationSize() x Dimension() floats, candidate k in row k. An Ask that was not
    // told is forgotten: the next Ask draws a new population.
    virtual void Ask(float* candidates) = 0;
    // Updates the distribution from the fitnesses of the last Ask's candidates (higher is
    // better; infinities rank as usual, NaN is refused). Candidates of equal fitness get equal
    // weight, whatever their order.
    virtual void Tell(const float* fitnesses) = 0;
    // The current mean, Dimension() floats; valid until the next Tell or Restore.
    const float* Mean() const { return mean.data(); }

    const char* Kind() const { return kind; } // "CMA-ES", "OpenAI-ES" or "SNES"
    uint32_t Dimension() const { return dimension; }
    uint32_t PopulationSize() const { return populationSize; }
    uint32_t Generation() const { return generation; } // Tells done since construction
    bool AskPending() const { return askPending; }
    // Bytes held by the strategy: its state and its preallocated scratch (the last population's
    // noise included).
    virtual size_t MemoryBytes() const = 0;

    // The whole state that decides the coming generations, as named blocks viewing this object
    // (valid until the next Ask, Tell or Restore). Between generations only: throws
    // std::logic_error while an Ask waits for its Tell.
    std::vector<StateBlock> State();
    // The engine as it stands: a caller that copies it just before an Ask can later take the
    // state from before that Ask (StateBeforeAsk).
    const std::mt19937& Engine() const { return engine; }
    // While an Ask waits for its Tell: the blocks that State() gave just before that Ask, given
    // the engine as Engine() was then. An Ask draws from the engine and changes nothing else
    // that the state holds, so Restore of these blocks and a new Ask give the pending candidates
    // again. Valid as State()'s blocks are. Throws std::logic_error when no Ask is pending.
    std::vector<StateBlock> StateBeforeAsk(const std::mt19937& engineBeforeAsk);
    // Installs blocks saved by State() of a strategy of the same kind and config; the next Ask
    // then continues bit for bit. Every block must be present once, with the type and count that
    // State() gives, finite values and the strategy's own limits (a positive sigma, ...);
    // otherwise throws std::invalid_argument naming the block and changes nothing. Forgets a
    // pending Ask.
    void Restore(std::span<const StateBlock> blocks);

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
    // Registers the strategy's own blocks, then the common ones (mean, generation, engine).
    void RegisterFields(std::initializer_list<Field> own);
    // Ask's draws: refills noise with standard normal values, in order.
    void DrawNoise();
    // The start of every Tell: refuses NaN fitnesses and a Tell without an Ask, then ranks the
    // candidates into order and gives each its rank's weight in weights.
    void RankFitnesses(const float* fitnesses);
    // The end of every Tell: counts the generation and closes the Ask.
    void Told();
    // Row k of noise, dimension floats.
    const float* NoiseRow(uint32_t k) const { return noise.data() + static_cast<size_t>(k) * dimension; }
    // Bytes of the common storage below, for MemoryBytes.
    size_t CommonBytes() const;
    // After Restore has installed the blocks: checks the strategy's own limits and rebuilds
    // whatever is derived from them. Returns an empty string, or the one-line fault (Restore
    // then puts the old values back).
    virtual std::string Installed() = 0;

    const char* kind;           // "CMA-ES", "OpenAI-ES", "SNES": the head of every message
    uint32_t dimension;         // weights per candidate, >= 1
    uint32_t populationSize;    // candidates per Ask
    uint32_t generation = 0;    // Tells done
    bool askPending = false;    // an Ask waits for its Tell
    std::vector<float> mean;    // dimension floats
    std::mt19937 engine;        // the only source of randomness
    NormalDistribution normal;  // mean 0, deviation 1; reset at every Ask, so it holds no state
    std::vector<Field> fields;  // the state blocks, in State() order

    // Storage every strategy uses.
    std::vector<float> noise;        // standard normal draws of the last Ask; sized by the strategy
    std::vector<uint32_t> order;     // populationSize: candidate indices best first (last Tell)
    std::vector<double> rankWeights; // populationSize: the weight of rank r, 0 the best; filled
                                     // by the strategy's constructor
    std::vector<double> weights;     // populationSize: the last Tell's weight per candidate

private:
    std::vector<uint32_t> engineWords; // the engine as its text form's numbers, for State()

    // Restore's steps: refuses blocks that are unknown, repeated, missing, of the wrong type or
    // count, or not finite, naming the block after head; copies sources[f] (a block, or the
    // values saved before) into field f, for every field.
    void CheckBlocks(std::span<const StateBlock> blocks, const std::string& head) const;
    void CopyIntoFields(std::span<const void* const> sources);
    // Rebuilds the engine from engineWords and lets the strategy check its limits: an empty
    // string, or the fault.
    std::string InstallEngine();
    // Every field as a block, the engine block holding engineState's words.
    std::vector<StateBlock> Blocks(const std::mt19937& engineState);
};
