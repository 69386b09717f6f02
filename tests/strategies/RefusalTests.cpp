/*
 * Checks that each strategy refuses bad settings, bad fitnesses, calls out of turn and damaged
 * saved state with one exact message, and that the refusal leaves the strategy's run unchanged.
 * Construction cases start from a default config for ten weights, change one setting, and compare
 * the std::invalid_argument text that MessageOf catches. Call and restore cases run a second
 * strategy with the same settings and seed, which never sees the refused call, and require both to
 * ask the same candidates afterwards. The last test runs every kind on four landscapes and
 * requires every state those runs reach to pass StateFault and be restored into a fresh strategy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "StrategyTestSupport.h"

// Bad settings, bad fitnesses, calls out of turn and damaged state are refused with one line
// that names the fault, and the strategy goes on as if the call had not been made.

namespace
{
// Yields the text of an std::invalid_argument, or "(accepted)" when the action returns normally.
// Any other exception, such as the std::logic_error of a call out of turn, is not caught, so it
// fails the test instead of being compared as a message.
std::string MessageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    return "(accepted)";
}

// The buffer holds population rows of dimension floats, one row per candidate. The strategy is
// left with its Ask pending until the caller tells it.
std::vector<float> Candidates(Strategy& strategy)
{
    std::vector<float> candidates(static_cast<size_t>(strategy.PopulationSize()) *
                                  strategy.Dimension());
    strategy.Ask(candidates.data());
    return candidates;
}

// Gives (k * 7) % 5, which for population 8 is 0, 2, 4, 1, 3, 0, 2, 4: finite, with ties, and the
// same on every call, so two strategies told these values stay in step.
std::vector<float> Fitnesses(uint32_t population)
{
    std::vector<float> fitnesses(population);
    for (uint32_t k = 0; k < population; ++k)
    {
        fitnesses[k] = static_cast<float>((k * 7) % 5);
    }
    return fitnesses;
}
} // namespace

TEST(StrategyRefusal, BadSettingsNameTheValueAndTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::function<void()> construct;
        const char* message;
    };
    // Each helper turns a change into a closure that builds the default config, applies the change
    // and constructs the strategy. Constructing is the step that throws inside MessageOf, and a
    // strategy that is accepted is destroyed when the closure ends.
    auto cma = [](auto change) {
        return [change] {
            CmaEsConfig config = DefaultCmaEsConfig(10);
            change(config);
            CmaEs strategy(config);
        };
    };
    auto openAi = [](auto change) {
        return [change] {
            OpenAiEsConfig config = DefaultOpenAiEsConfig(10);
            change(config);
            OpenAiEs strategy(config);
        };
    };
    auto snes = [](auto change) {
        return [change] {
            SnesConfig config = DefaultSnesConfig(10);
            change(config);
            Snes strategy(config);
        };
    };
    // The last CMA-ES case checks the product on its own: 100000 x 100000 = 10000000000, above the
    // 4294967296 cap, although neither factor is out of its own range.
    const Case cases[] = {
        {cma([](CmaEsConfig& c) { c.dimension = 0; }),
         "CMA-ES dimension 0 is out of range: 1 to 100000000"},
        {cma([](CmaEsConfig& c) { c.populationSize = 3; }),
         "CMA-ES population size 3 is out of range: 4 to 1000000"},
        {cma([](CmaEsConfig& c) { c.initialSigma = 0.0; }),
         "CMA-ES initial sigma 0 is out of range: above 0 to 1000000"},
        {cma([nan](CmaEsConfig& c) { c.initialSigma = nan; }),
         "CMA-ES initial sigma nan is out of range: above 0 to 1000000"},
        {cma([](CmaEsConfig& c) { c.fullCovarianceLimit = 10001; }),
         "CMA-ES full covariance limit 10001 is out of range: 0 to 10000"},
        {cma([](CmaEsConfig& c) { c.initialMean.assign(9, 0.0f); }),
         "CMA-ES initial mean holds 9 values, expected 10"},
        {cma([](CmaEsConfig& c) {
             c.initialMean.assign(10, 0.0f);
             c.initialMean[4] = std::numeric_limits<float>::infinity();
         }),
         "CMA-ES initial mean value 4 is not finite"},
        {cma([](CmaEsConfig& c) {
             c.dimension = 100000;
             c.populationSize = 100000;
         }),
         "CMA-ES population size x dimension 10000000000 is out of range: 4 to 4294967296"},
        {openAi([](OpenAiEsConfig& c) { c.populationSize = 1; }),
         "OpenAI-ES population size 1 is out of range: 2 to 1000000"},
        {openAi([](OpenAiEsConfig& c) { c.sigma = -0.1f; }),
         "OpenAI-ES sigma -0.1 is out of range: above 0 to 1000"},
        {openAi([](OpenAiEsConfig& c) { c.learningRate = 11.0f; }),
         "OpenAI-ES learning rate 11 is out of range: above 0 to 10"},
        {openAi([](OpenAiEsConfig& c) { c.weightDecay = 2.0f; }),
         "OpenAI-ES weight decay 2 is out of range: 0 to 1"},
        {openAi([](OpenAiEsConfig& c) { c.adamBeta1 = 1.0f; }),
         "OpenAI-ES Adam beta1 1 is out of range: 0 to below 1"},
        {openAi([](OpenAiEsConfig& c) { c.adamBeta2 = -0.5f; }),
         "OpenAI-ES Adam beta2 -0.5 is out of range: 0 to below 1"},
        {openAi([](OpenAiEsConfig& c) { c.adamEpsilon = 0.0f; }),
         "OpenAI-ES Adam epsilon 0 is out of range: above 0 to 1"},
        {snes([](SnesConfig& c) { c.populationSize = 0; }),
         "SNES population size 0 is out of range: 2 to 1000000"},
        {snes([](SnesConfig& c) { c.initialSigma = 0.0f; }),
         "SNES initial sigma 0 is out of range: above 0 to 1000000"},
        {snes([](SnesConfig& c) { c.meanLearningRate = 0.0f; }),
         "SNES mean learning rate 0 is out of range: above 0 to 10"},
        {snes([nan](SnesConfig& c) { c.sigmaLearningRate = nan; }),
         "SNES sigma learning rate nan is out of range: above 0 to 10"},
    };
    for (const Case& c : cases)
    {
        // There is no trace per case. A failure prints both strings, and the expected one names
        // the case.
        EXPECT_EQ(MessageOf(c.construct), c.message);
    }
    // The defaults themselves are accepted, down to one weight.
    EXPECT_NO_THROW(CmaEs strategy(DefaultCmaEsConfig(1)));
    EXPECT_NO_THROW(OpenAiEs strategy(DefaultOpenAiEsConfig(1)));
    EXPECT_NO_THROW(Snes strategy(DefaultSnesConfig(1)));
}

TEST(StrategyRefusal, CallsOutOfTurnAndNaNFitnessChangeNothing)
{
    for (const StrategyKind& kind : kStrategyKinds)
    {
        SCOPED_TRACE(kind.name);
        // Both strategies have the same settings and seed 2. The twin never receives a refused
        // call, so it shows what the strategy should do if the refusals changed nothing.
        auto strategy = kind.make(6, 8, 2u, {});
        auto twin = kind.make(6, 8, 2u, {});
        std::vector<float> fitnesses = Fitnesses(8);
        // Telling before any Ask is out of turn and throws std::logic_error, not the
        // std::invalid_argument that MessageOf compares.
        EXPECT_THROW(strategy->Tell(fitnesses.data()), std::logic_error);

        const std::vector<float> asked = Candidates(*strategy);
        // While an Ask is pending, State is refused.
        EXPECT_THROW(strategy->State(), std::logic_error);
        std::vector<float> bad = fitnesses;
        bad[3] = std::numeric_limits<float>::quiet_NaN();
        // The expected prefix is the kind's name up to its first space. "CMA-ES full" and "CMA-ES
        // diagonal" therefore both expect "CMA-ES"; the 3 is the index of the NaN.
        EXPECT_EQ(MessageOf([&] { strategy->Tell(bad.data()); }),
                  std::string(kind.name).substr(0, std::string(kind.name).find(' ')) +
                      ": the fitness of candidate 3 is not a number");
        // The refused Tell left the Ask pending: telling good fitnesses now is the twin's run.
        EXPECT_TRUE(strategy->AskPending());
        // Telling good fitnesses now completes the Ask that is still pending from before the
        // refusal.
        strategy->Tell(fitnesses.data());
        // The twin's first Ask must equal the strategy's. That shows the two started alike, so any
        // later difference comes from the refused calls.
        EXPECT_EQ(Candidates(*twin), asked);
        twin->Tell(fitnesses.data());
        // Both are now in the second generation. If the refused Tell had touched any state, these
        // candidates would differ.
        EXPECT_EQ(Candidates(*strategy), Candidates(*twin));
    }
}

TEST(StrategyRefusal, DamagedStateIsRefusedByName)
{
    struct Case
    {
        const char* kind;
        std::function<void(SavedState&)> damage;
        const char* message;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each case names a kind as it is spelled in kStrategyKinds, a change to one saved block, and
    // the exact message the restore must throw.
    const Case cases[] = {
        {"CMA-ES full", [](SavedState& s) { s.Find("mean").count = 5; },
         "CMA-ES state: block 'mean' holds 5 values, expected 6"},
        {"CMA-ES full",
         [](SavedState& s) {
             // The bytes of this block are read as float64 values, and index 2 is set to NaN.
             double* path = reinterpret_cast<double*>(s.Find("path_sigma").bytes.data());
             path[2] = std::numeric_limits<double>::quiet_NaN();
         },
         "CMA-ES state: block 'path_sigma' holds a value that is not finite at 2"},
        {"CMA-ES full",
         [](SavedState& s) { *reinterpret_cast<double*>(s.Find("sigma").bytes.data()) = -1.0; },
         "CMA-ES state: block 'sigma' is out of range: above 0 to 1000000"},
        {"CMA-ES full",
         [](SavedState& s) {
             // Entry 7 of the row-major 6-by-6 matrix is 1 x 6 + 1; the message names the diagonal
             // index 1.
             reinterpret_cast<double*>(s.Find("covariance").bytes.data())[7] = 0.0; // (1, 1)
         },
         "CMA-ES state: block 'covariance' has a diagonal value that is not positive at 1"},
        {"CMA-ES full",
         [](SavedState& s) { *reinterpret_cast<uint32_t*>(s.Find("decomposed_at").bytes.data()) = 99; },
         "CMA-ES state: block 'decomposed_at' is later than block 'generation'"},
        {"CMA-ES diagonal", [](SavedState& s) { s.Find("covariance").count = 36; },
         "CMA-ES state: block 'covariance' holds 36 values, expected 6"},
        {"CMA-ES diagonal", [](SavedState& s) { s.Find("sigma").type = StateType::Float32; },
         "CMA-ES state: block 'sigma' holds float32 values, expected float64"},
        {"OpenAI-ES",
         [](SavedState& s) { reinterpret_cast<float*>(s.Find("adam_v").bytes.data())[0] = -1.0f; },
         "OpenAI-ES state: block 'adam_v' has a negative value at 0"},
        {"OpenAI-ES", [](SavedState& s) { s.Find("seed").count += 1; },
         "OpenAI-ES state: block 'seed' holds 2 values, expected 1"},
        {"OpenAI-ES", [](SavedState& s) { *reinterpret_cast<uint32_t*>(s.Find("noise_scheme").bytes.data()) = 3; },
         "OpenAI-ES state: block 'noise_scheme' is 3: the noise was drawn another way (this version draws by "
         "scheme 2) and the run cannot continue"},
        // An older version's state: one engine's 625 numbers in place of the seed and scheme.
        {"CMA-ES diagonal",
         [](SavedState& s) {
             // The noise_scheme block is renamed and refilled to look like a single engine's 625
             // 32-bit numbers, which the restore reports as older state rather than as an unknown
             // block.
             SavedState::Block& engine = s.Find("noise_scheme");
             engine.name = "engine";
             engine.count = 625;
             engine.bytes.assign(625 * 4, 1);
         },
         "CMA-ES state: saved by an older version, which drew the noise from one engine; this version draws it "
         "otherwise and cannot continue the run"},
        {"OpenAI-ES",
         [inf](SavedState& s) { reinterpret_cast<float*>(s.Find("adam_m").bytes.data())[5] = inf; },
         "OpenAI-ES state: block 'adam_m' holds a value that is not finite at 5"},
        {"SNES", [](SavedState& s) { s.Find("sigmas").name = "sigma"; },
         "SNES state: unknown block 'sigma'"},
        // A name a file brought is shown escaped: a raw escape would reach the terminal.
        {"SNES", [](SavedState& s) { s.Find("sigmas").name = "sig\n\x1b[2Jmas"; },
         "SNES state: unknown block 'sig\\x0a\\x1b[2Jmas'"},
        {"SNES", [](SavedState& s) { s.blocks.pop_back(); },
         "SNES state: block 'noise_scheme' is missing"},
        {"SNES", [](SavedState& s) { s.blocks.push_back(s.blocks.front()); },
         "SNES state: block 'sigmas' appears twice"},
        {"SNES",
         [](SavedState& s) { reinterpret_cast<float*>(s.Find("sigmas").bytes.data())[3] = 0.0f; },
         "SNES state: block 'sigmas' has a value that is not positive at 3"},
        // Finite values that no update reaches, and that send the next generations to infinity.
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("covariance").bytes.data())[7] = 1e300; },
         "CMA-ES state: blocks 'sigma', 'covariance' and 'axis_lengths' give steps beyond the range of a float"},
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("covariance").bytes.data())[8] = 1e300; },
         "CMA-ES state: block 'covariance' holds 1e+300 at (2, 1), more than its diagonal allows"},
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("path_c").bytes.data())[3] = 1e300; },
         "CMA-ES state: block 'path_c' holds 1e+300 at 3, more than block 'covariance' allows"},
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("path_sigma").bytes.data())[5] = -1e300; },
         "CMA-ES state: block 'path_sigma' holds -1e+300 at 5, beyond what the path can reach"},
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("eigenvectors").bytes.data())[4] = 2.0; },
         "CMA-ES state: block 'eigenvectors' holds 2 at (4, 0), not a unit vector's entry"},
        {"CMA-ES full",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("axis_lengths").bytes.data())[0] = 1e300; },
         "CMA-ES state: blocks 'sigma', 'covariance' and 'axis_lengths' give steps beyond the range of a float"},
        {"CMA-ES diagonal",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("covariance").bytes.data())[2] = 1e300; },
         "CMA-ES state: blocks 'sigma', 'covariance' and 'axis_lengths' give steps beyond the range of a float"},
        {"CMA-ES diagonal",
         [](SavedState& s) { reinterpret_cast<double*>(s.Find("path_sigma").bytes.data())[0] = 1e300; },
         "CMA-ES state: block 'path_sigma' holds 1e+300 at 0, beyond what the path can reach"},
        {"OpenAI-ES",
         [](SavedState& s) {
             // A first moment of 3e38 with a second moment of 1 is finite on its own; it is
             // refused only through its relation to adam_v.
             reinterpret_cast<float*>(s.Find("adam_m").bytes.data())[1] = 3e38f;
             reinterpret_cast<float*>(s.Find("adam_v").bytes.data())[1] = 1.0f;
         },
         "OpenAI-ES state: block 'adam_m' holds 3e+38 at 1, more than block 'adam_v' (1) allows"},
        {"SNES",
         [](SavedState& s) { reinterpret_cast<float*>(s.Find("sigmas").bytes.data())[2] = 3e38f; },
         "SNES state: block 'sigmas' has a value above 1000000 at 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The kind is found by exact name. If no kind has that name, the ASSERT stops this case
        // before kind is used as a null pointer.
        const StrategyKind* kind = nullptr;
        for (const StrategyKind& k : kStrategyKinds)
        {
            if (std::strcmp(k.name, c.kind) == 0)
                kind = &k;
        }
        ASSERT_NE(kind, nullptr);
        // The source runs one generation with seed 4 and is saved after Tell, with no Ask pending.
        // Only then is one block damaged.
        auto source = kind->make(6, 8, 4u, {});
        const std::vector<float> fitnesses = Fitnesses(8);
        Candidates(*source);
        source->Tell(fitnesses.data());
        SavedState saved(*source);
        c.damage(saved);

        // The target has a run of its own; a refused Restore must leave it exactly as it was.
        auto target = kind->make(6, 8, 5u, {});
        // The target and twin use seed 5, so the target's own state differs from the saved one. A
        // restore that wrote some blocks before refusing would therefore show in its candidates.
        auto twin = kind->make(6, 8, 5u, {});
        // Both run exactly one generation, which is why the target must still report generation 1
        // after the refusal.
        for (Strategy* s : {target.get(), twin.get()})
        {
            Candidates(*s);
            s->Tell(fitnesses.data());
        }
        // The views are built from the damaged copy, after damage has been applied to it.
        const std::vector<StateBlock> views = saved.Views();
        EXPECT_EQ(MessageOf([&] { target->Restore(views); }), c.message);
        EXPECT_EQ(target->Generation(), 1u);
        // The target's next candidates must equal the twin's, so no block was partly taken from
        // the refused state.
        EXPECT_EQ(Candidates(*target), Candidates(*twin));
    }
}

// The other side of the limits above: whatever a run's own updates reach is taken back. Runs
// that shrink onto an optimum, that meet nothing but ties (sigma grows to its cap) and that are
// told noise, each state checked after every generation and restored into a fresh strategy.
TEST(StrategyRefusal, EveryStateTheUpdatesReachIsRestored)
{
    using Landscape = float (*)(const float* x, uint32_t n, uint32_t k);
    // Each landscape scores a candidate from its six weights and its index k. The sphere has its
    // optimum at 3 in every weight, the flat one gives only ties, the noise one takes the sine of
    // a large multiple of the first weight, and the steep one scales the first weight by 1e30.
    const struct
    {
        const char* name;
        Landscape fitness;
    } landscapes[] = {
        {"sphere",
         [](const float* x, uint32_t n, uint32_t) {
             float sum = 0.0f;
             for (uint32_t i = 0; i < n; ++i)
                 sum -= (x[i] - 3.0f) * (x[i] - 3.0f);
             return sum;
         }},
        {"flat", [](const float*, uint32_t, uint32_t) { return 1.0f; }},
        {"noise", [](const float* x, uint32_t, uint32_t k) { return std::sin(x[0] * 1e4f + static_cast<float>(k)); }},
        {"one steep axis", [](const float* x, uint32_t, uint32_t) { return 1e30f * x[0]; }},
    };
    for (const StrategyKind& kind : kStrategyKinds)
    {
        for (const auto& landscape : landscapes)
        {
            SCOPED_TRACE(std::string(kind.name) + " on " + landscape.name);
            auto strategy = kind.make(6, 8, 11u, {});
            std::vector<float> fitnesses(8);
            // Over 150 generations, the sphere run can shrink onto its optimum and the flat run
            // can grow sigma toward its cap, so the states reach the edges of what the updates
            // produce.
            for (int generation = 0; generation < 150; ++generation)
            {
                const std::vector<float> candidates = Candidates(*strategy);
                for (uint32_t k = 0; k < 8; ++k)
                    fitnesses[k] = landscape.fitness(candidates.data() + static_cast<size_t>(k) * 6, 6, k);
                strategy->Tell(fitnesses.data());
                // StateFault must be empty for a state the updates produced. It is checked before
                // saving, so a fault is reported at the generation that made it.
                ASSERT_EQ(strategy->StateFault(), "") << "generation " << generation;
                const SavedState saved(*strategy);
                // The fresh strategy has the same settings and seed, and its Restore must return
                // without throwing at every generation.
                auto fresh = kind.make(6, 8, 11u, {});
                const std::vector<StateBlock> views = saved.Views();
                ASSERT_EQ(MessageOf([&] { fresh->Restore(views); }), "(accepted)") << "generation " << generation;
            }
        }
    }
}
