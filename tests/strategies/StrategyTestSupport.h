/*
 * Builds each strategy under test from the same four arguments and lists the builders in
 * kStrategyKinds, so a test can run every kind through one loop. SavedState snapshots a strategy's
 * state blocks into bytes it owns. A test can then alter a block through Find and pass Views to a
 * restore call. Each builder starts from the strategy's default config, so only the fields
 * assigned here differ from it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "strategies/CmaEs.h"
#include "strategies/OpenAiEs.h"
#include "strategies/Snes.h"

// One strategy kind under test: a name for messages and a factory from (dimension, population,
// seed, initial mean), with settings suited to small test problems.
struct StrategyKind
{
    const char* name;
    std::unique_ptr<Strategy> (*make)(uint32_t dimension, uint32_t population, uint32_t seed,
                                      const std::vector<float>& initialMean);
};

inline std::unique_ptr<Strategy> MakeCmaEs(uint32_t dimension, uint32_t population, uint32_t seed,
                                           const std::vector<float>& initialMean)
{
    CmaEsConfig config = DefaultCmaEsConfig(dimension);
    config.populationSize = population;
    config.seed = seed;
    config.initialMean = initialMean;
    return std::make_unique<CmaEs>(config);
}

// The diagonal mode on a small problem: the limit below the dimension.
inline std::unique_ptr<Strategy> MakeDiagonalCmaEs(uint32_t dimension, uint32_t population,
                                                   uint32_t seed,
                                                   const std::vector<float>& initialMean)
{
    CmaEsConfig config = DefaultCmaEsConfig(dimension);
    config.populationSize = population;
    config.seed = seed;
    config.initialMean = initialMean;
    // With the limit at zero, every test dimension is above it, so this CmaEs always runs its
    // diagonal mode.
    config.fullCovarianceLimit = 0;
    return std::make_unique<CmaEs>(config);
}

inline std::unique_ptr<Strategy> MakeOpenAiEs(uint32_t dimension, uint32_t population,
                                              uint32_t seed, const std::vector<float>& initialMean)
{
    OpenAiEsConfig config = DefaultOpenAiEsConfig(dimension);
    config.populationSize = population;
    config.seed = seed;
    config.initialMean = initialMean;
    // Fixed step size and learning rate replace the defaults; the solve test allows this kind a
    // 0.05 tolerance where the others get 1e-3.
    config.sigma = 0.05f;
    config.learningRate = 0.02f;
    config.weightDecay = 0.0f;
    return std::make_unique<OpenAiEs>(config);
}

inline std::unique_ptr<Strategy> MakeSnes(uint32_t dimension, uint32_t population, uint32_t seed,
                                          const std::vector<float>& initialMean)
{
    SnesConfig config = DefaultSnesConfig(dimension);
    config.populationSize = population;
    config.seed = seed;
    config.initialMean = initialMean;
    return std::make_unique<Snes>(config);
}

// Tests pick kinds by index (0 full, 1 diagonal, 2 OpenAI-ES, 3 SNES), so reordering this array
// changes which strategy each case runs.
inline const StrategyKind kStrategyKinds[] = {
    {"CMA-ES full", MakeCmaEs},
    {"CMA-ES diagonal", MakeDiagonalCmaEs},
    {"OpenAI-ES", MakeOpenAiEs},
    {"SNES", MakeSnes},
};

// A saved state that owns its bytes, as a run file would hold it.
struct SavedState
{
    struct Block
    {
        std::string name;
        StateType type;
        size_t count;
        std::vector<unsigned char> bytes;
    };
    std::vector<Block> blocks;

    // Delegates to the vector constructor, so the snapshot holds the state as it stood when this
    // object was made.
    explicit SavedState(Strategy& strategy) : SavedState(strategy.State()) {}

    explicit SavedState(const std::vector<StateBlock>& state)
    {
        for (const StateBlock& block : state)
        {
            // Float64 elements take 8 bytes and every other type 4; for example, 10 Float64 values
            // copy 80 bytes.
            const size_t size = block.count * (block.type == StateType::Float64 ? 8 : 4);
            const auto* data = static_cast<const unsigned char*>(block.data);
            // The name is copied into a std::string, so the block keeps its name even if the
            // strategy's storage changes afterwards.
            blocks.push_back({block.name, block.type, block.count,
                              std::vector<unsigned char>(data, data + size)});
        }
    }

    // Views to hand to Restore; valid while this object lives unchanged.
    std::vector<StateBlock> Views() const
    {
        std::vector<StateBlock> views;
        for (const Block& block : blocks)
        {
            views.push_back({block.name.c_str(), block.type, block.count, block.bytes.data()});
        }
        return views;
    }

    // Returns a reference so a test can edit the stored bytes before calling Views; when names
    // repeat, the first match wins.
    Block& Find(const std::string& name)
    {
        for (Block& block : blocks)
        {
            if (block.name == name)
                return block;
        }
        throw std::runtime_error("no block " + name);
    }
};
