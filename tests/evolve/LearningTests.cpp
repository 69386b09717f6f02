#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "session/EvolutionSession.h"
#include "session/GameTable.h"
#include "evolve/HeadlessRun.h"

// Each game, run headlessly with a fixed seed and a small population, learns: the best fitness
// after a few generations clearly beats the best of the first generation. With "Constant seed"
// on (the default) the elites keep their fitness, so the best never falls; what is tested is
// that it rises by a margin that means the networks play better, not by noise.

namespace
{
struct LearningCase
{
    const char* game;
    uint32_t seed;
    int generations;
    // Required: best >= first * factor + margin.
    float factor;
    float margin;
    const char* meaning;
};

void PrintTo(const LearningCase& c, std::ostream* out)
{
    *out << c.game;
}

class Learning : public ::testing::TestWithParam<LearningCase>
{
};
} // namespace

TEST_P(Learning, BestFitnessClearlyBeatsTheFirstGeneration)
{
    const LearningCase& c = GetParam();
    const GameEntry* game = FindGame(std::string_view(c.game));
    // A renamed or dropped game must not pass unnoticed as a skipped case.
    ASSERT_NE(game, nullptr) << c.game << " is not in the game table";

    EvolveOptions options;
    options.settings.gameIndex = game->index;
    options.settings.population = 200;
    options.settings.maxTime = 10.0f;
    options.seed = c.seed;
    options.seedGiven = true;
    options.threads = 2;
    EvolutionSession session(options.seed);
    BuildSession(session, options);

    const float first = RunNextGeneration(session, {}).maximum;
    float best = first;
    for (int generation = 2; generation <= c.generations; ++generation)
        best = std::max(best, RunNextGeneration(session, {}).maximum);
    EXPECT_GE(best, first * c.factor + c.margin)
        << c.game << ": first " << first << ", best " << best << "; required: " << c.meaning;
}

// Thresholds, each a plain change in how the game is played:
INSTANTIATE_TEST_SUITE_P(
    EveryGame, Learning,
    ::testing::Values(
        // A passed pipe is worth 1; the first generation's best bird dies at the first pipe.
        LearningCase{"FlappyBird", 2, 8, 1.0f, 1.0f, "at least one more pipe passed"},
        // Every step the poles stay up adds their lean to the fitness, so twice the first
        // generation's best means balancing about twice as long.
        LearningCase{"PoleBalancer", 2, 8, 2.0f, 0.0f, "twice the first generation's best"},
        // Fitness is the snake's length: five more pieces of food eaten.
        LearningCase{"Snake", 2, 8, 1.0f, 5.0f, "five more pieces of food"},
        // Fitness is laps plus the fraction of the lap: twice as far round the track.
        LearningCase{"Racer", 2, 8, 2.0f, 0.0f, "twice as far round the track"}),
    [](const ::testing::TestParamInfo<LearningCase>& info) { return std::string(info.param.game); });
