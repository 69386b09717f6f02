#include "evolve/SweepSummary.h"

#include <string>

#include "evolve/EvolveOptions.h"

namespace
{
// A held-out test's field (a member of the record): empty for a generation without one.
template <typename Value>
std::string TestField(const GenerationRecord& row, Value GenerationRecord::*field)
{
    if (!row.tested)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(row.*field));
    return text;
}
} // namespace

uint32_t FirstSolvedGeneration(const GameEntry& game, std::span<const GenerationRecord> rows)
{
    for (const GenerationRecord& row : rows)
        if (SolvesGame(game, row.maximum, row.bestSteps, row.stepLimit))
            return row.generation;
    return 0;
}

bool WriteSweepSummary(std::FILE* stream, std::span<const SeedRun> runs, const GameEntry& game, bool withAlgorithm)
{
    // The first six columns are the ones a sweep has always written: new ones go at the end.
    std::fprintf(stream, "%sseed,best_fitness,best_generation,last_average,last_maximum,last_minimum,"
                         "solved_generation,best_steps,best_test,last_test,best_test_score,last_test_score,"
                         "last_test_whole\n",
                 withAlgorithm ? "algorithm," : "");
    // A game that keeps no score of its own leaves the score fields empty, not 0.
    const bool scored = GameScoreName(game) != nullptr;
    for (const SeedRun& run : runs)
    {
        if (run.rows.empty())
            continue;
        const GenerationRecord& best = BestRecord(run.rows);
        const GenerationRecord& last = run.rows.back();
        const uint32_t solved = FirstSolvedGeneration(game, run.rows);
        if (withAlgorithm)
            std::fprintf(stream, "%s,", AlgorithmOptionName(run.algorithm).c_str());
        std::fprintf(stream, "%u,%.9g,%u,%.9g,%.9g,%.9g,%s,%u,%s,%s,%s,%s,%s\n", run.seed,
                     static_cast<double>(best.maximum), best.generation, static_cast<double>(last.average),
                     static_cast<double>(last.maximum), static_cast<double>(last.minimum),
                     solved == 0 ? "" : std::to_string(solved).c_str(), best.bestSteps,
                     TestField(best, &GenerationRecord::bestTest).c_str(),
                     TestField(last, &GenerationRecord::bestTest).c_str(),
                     scored ? TestField(best, &GenerationRecord::testScore).c_str() : "",
                     scored ? TestField(last, &GenerationRecord::testScore).c_str() : "",
                     TestField(last, &GenerationRecord::testWholeEpisodes).c_str());
    }
    return std::ferror(stream) == 0;
}
