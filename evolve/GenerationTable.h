#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// One finished generation as the runner reports it: a console line, a CSV row, a plot point.
struct GenerationRow
{
    uint32_t generation = 0;     // 1 for the first generation run
    float average = 0.0f;        // fitness statistics over the whole population
    float maximum = 0.0f;
    float minimum = 0.0f;
    float seconds = 0.0f;        // wall time of the generation, breeding included
    uint64_t organismSteps = 0;  // episode steps played in the generation, over all organisms
    double stepsPerSecond = 0.0; // organismSteps / seconds; 0 when no time was measured
    uint32_t bestSteps = 0;      // steps the best organism lived (FitnessSummary::bestSteps)
    uint32_t stepLimit = 0;      // the step limit of the generation's episodes
    bool tested = false;         // a held-out test ran after the generation
    // Mean fitness of the generation's best organism on the held-out start states (played
    // after the generation, not counted in seconds); meaningful when tested.
    float bestTest = 0.0f;
};

// Console table: fixed-width columns, fitness with 9 significant digits like the CSV, the
// best organism's episode length out of the limit ("38 / 3000"), and with withTest a last
// column "best test".
std::string FormatTableHeader(bool withTest = false);
std::string FormatTableRow(const GenerationRow& row, bool withTest = false);

// CSV: a header line, then one line per row. Every fitness is printed with 9 significant
// digits, enough for a 32-bit float to read back bit for bit; best_steps is the plain count
// (the limit is the run's, printed in its header). When any row has a held-out test, a last
// column best_test holds it (empty in a row without one). Returns false when the stream
// reports a write error.
bool WriteCsv(std::FILE* stream, std::span<const GenerationRow> rows);
