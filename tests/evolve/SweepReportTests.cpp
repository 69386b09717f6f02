#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "evolve/SweepPlot.h"
#include "evolve/SweepSummary.h"
#include "session/GameTable.h"

// What a sweep or a comparison says about its runs: when each solved its game, the summary's
// lines and the picture's lines, bands and legend.

namespace
{
GenerationRecord Row(uint32_t generation, float maximum, uint32_t bestSteps, uint32_t stepLimit)
{
    GenerationRecord row;
    row.generation = generation;
    row.average = maximum / 2.0f;
    row.maximum = maximum;
    row.minimum = 0.0f;
    row.bestSteps = bestSteps;
    row.stepLimit = stepLimit;
    return row;
}

GenerationRecord Tested(GenerationRecord row, float test, float score = 0.0f, uint32_t whole = 0)
{
    row.tested = true;
    row.bestTest = test;
    row.testScore = score;
    row.testWholeEpisodes = whole;
    return row;
}

std::string SummaryText(const std::vector<SeedRun>& runs, const GameEntry& game, bool withAlgorithm)
{
    std::FILE* stream = std::tmpfile();
    EXPECT_TRUE(WriteSweepSummary(stream, runs, game, withAlgorithm));
    std::rewind(stream);
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
        text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}
} // namespace

// Three games are solved by living through every step, the snake by its length; a limit that is
// not known (an older run file's rows) never counts as lived through.
TEST(SweepSummary, EachGameIsSolvedByItsOwnMeasure)
{
    const GameEntry& flappy = *FindGame("FlappyBird");
    const GameEntry& snake = *FindGame("Snake");
    struct Case
    {
        const GameEntry* game;
        std::vector<GenerationRecord> rows;
        uint32_t solved;
    };
    const Case cases[] = {
        {&flappy, {Row(1, 40.0f, 2999, 3000), Row(2, 30.0f, 3000, 3000), Row(3, 50.0f, 3000, 3000)}, 2},
        {&flappy, {Row(1, 40.0f, 2999, 3000), Row(2, 41.0f, 5999, 6000)}, 0},
        {&flappy, {Row(1, 40.0f, 0, 0)}, 0},
        {FindGame("PoleBalancer"), {Row(1, 5.0f, 10, 3000), Row(2, 5.0f, 3000, 3000)}, 2},
        {FindGame("Racer"), {Row(4, 2.5f, 3000, 3000)}, 4},
        {&snake, {Row(1, 89.9f, 3000, 3000), Row(2, 90.0f, 100, 3000)}, 2},
        {&snake, {Row(1, 88.0f, 3000, 3000)}, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FirstSolvedGeneration(*test.game, test.rows), test.solved) << test.game->comboText;
}

// One line per run: the first six columns as before, then when it solved, the best generation's
// steps and test, the last generation's test, the game's score on the held-out states of the best
// and the last generation and the last one's whole episodes; a field without a value is left
// empty.
TEST(SweepSummary, ALineHoldsWhenARunSolvedAndItsBestAndLastTests)
{
    const GameEntry& flappy = *FindGame("FlappyBird");
    const std::vector<SeedRun> runs = {
        {7, {Tested(Row(1, 40.0f, 3000, 3000), 20.5f, 11.5f, 3), Tested(Row(2, 30.0f, 1500, 3000), 12.25f, 6.75f, 1)}, 2},
        {8, {Row(1, 3.0f, 100, 3000)}, 0},
    };
    EXPECT_EQ(SummaryText(runs, flappy, true),
              "algorithm,seed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
              "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,last_test_whole\n"
              "openai-es,7,40,1,15,30,0,1,3000,20.5,12.25,11.5,6.75,1\n"
              "ga,8,3,1,1.5,3,0,,100,,,,,\n");
    EXPECT_EQ(SummaryText({runs[1]}, flappy, false),
              "seed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
              "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,last_test_whole\n"
              "8,3,1,1.5,3,0,,100,,,,,\n");
    // A game without a score of its own leaves its score fields empty, even when tested.
    EXPECT_EQ(SummaryText({runs[0]}, *FindGame("Snake"), false),
              "seed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
              "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,last_test_whole\n"
              "7,40,1,15,30,0,,3000,20.5,12.25,,,1\n");
}

// Per algorithm a median line over its band and, with tests, a test median over a band of its
// own; every seed a thin line in its algorithm's colour. The legend names each algorithm once,
// with its test.
TEST(SweepPlot, EachAlgorithmHasAColourABandAMedianAndItsSeedsLines)
{
    std::vector<SeedRun> runs;
    for (const int algorithm : {1, 0})
        for (const float scale : {1.0f, 3.0f, 2.0f})
            runs.push_back({static_cast<uint32_t>(scale), {Tested(Row(1, scale * (algorithm + 1), 10, 3000), scale),
                                                           Tested(Row(2, scale * (algorithm + 2), 10, 3000), scale)},
                            algorithm});
    const FitnessPicture picture = DrawSweepPlot(runs, "caption");
    const Chart::Layout& layout = picture.layout;

    ASSERT_EQ(layout.series.size(), 2u + 2u + 6u);
    const char* const names[] = {"CMA-ES: median best of 3 seeds, held-out test (asterisks)",
                                 "GA: median best of 3 seeds, held-out test (asterisks)"};
    for (size_t s = 0; s < layout.series.size(); ++s)
    {
        const Chart::SeriesLayout& line = layout.series[s];
        const int algorithmColour = s < 4 ? static_cast<int>(s % 2) : (s < 7 ? 0 : 1);
        EXPECT_EQ(line.colour, Chart::SeriesColour(algorithmColour)) << s;
        EXPECT_EQ(line.inLegend, s < 2) << s;
        if (s < 2)
            EXPECT_EQ(layout.Text(line.name), names[s]);
        else if (s < 4)
            EXPECT_EQ(line.marker, Chart::Marker::Asterisk) << s;
        else
            EXPECT_LT(line.weight, Chart::kLineWeight);
    }
    ASSERT_EQ(layout.bands.size(), 4u);
    // The median of 1, 3 and 2 times the CMA-ES row's fitness 2 at generation 1, and the band
    // from 1 to 3 times it: the median line lies inside its band.
    EXPECT_EQ(layout.points[layout.series[0].firstPoint].y, Chart::ToPixel(layout, 1.0, 4.0).y);
    EXPECT_EQ(layout.points[layout.series[2].firstPoint].y, Chart::ToPixel(layout, 1.0, 2.0).y);
    EXPECT_GE(layout.limits.yMax, 9.0) << "the highest seed (3 x 3) stays on the chart";
}

// A sweep of one algorithm keeps its label, and its test stands apart in the next colour.
TEST(SweepPlot, OneAlgorithmsTestTakesAColourOfItsOwn)
{
    std::vector<SeedRun> runs;
    for (const uint32_t seed : {1u, 2u})
        runs.push_back({seed, {Tested(Row(1, 5.0f * seed, 10, 3000), 1.0f * seed)}, 0});
    const Chart::Layout layout = DrawSweepPlot(runs, "caption").layout;

    ASSERT_EQ(layout.series.size(), 1u + 1u + 2u);
    EXPECT_EQ(layout.Text(layout.series[0].name), "Median best of 2 seeds (band: lowest to highest)");
    EXPECT_EQ(layout.series[0].colour, Chart::SeriesColour(0));
    EXPECT_EQ(layout.series[1].colour, Chart::SeriesColour(1));
    ASSERT_EQ(layout.bands.size(), 2u);
    EXPECT_EQ(layout.bands[1].colour.r, Chart::SeriesColour(1).r);
    EXPECT_EQ(layout.series[2].colour, Chart::SeriesColour(0)) << "the seeds' lines in the median's colour";
}
