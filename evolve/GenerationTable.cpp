#include "evolve/GenerationTable.h"

namespace
{
// %.9g of a float promoted to double names the float exactly: 9 digits tell any two 32-bit
// floats apart, and reading the text back as a float rounds to the same value.
constexpr const char* kCsvHeader = "generation,average,maximum,minimum,seconds,steps_per_second,best_steps\n";
} // namespace

std::string FormatTableHeader()
{
    char line[200];
    std::snprintf(line, sizeof line, "%10s %16s %16s %16s %9s %14s %15s", "generation", "average", "maximum",
                  "minimum", "seconds", "steps/second", "best steps");
    return line;
}

std::string FormatTableRow(const GenerationRow& row)
{
    char bestSteps[32];
    std::snprintf(bestSteps, sizeof bestSteps, "%u / %u", row.bestSteps, row.stepLimit);
    char line[200];
    std::snprintf(line, sizeof line, "%10u %16.9g %16.9g %16.9g %9.3f %14.0f %15s", row.generation,
                  static_cast<double>(row.average), static_cast<double>(row.maximum),
                  static_cast<double>(row.minimum), static_cast<double>(row.seconds), row.stepsPerSecond,
                  bestSteps);
    return line;
}

bool WriteCsv(std::FILE* stream, std::span<const GenerationRow> rows)
{
    std::fputs(kCsvHeader, stream);
    for (const GenerationRow& row : rows)
        std::fprintf(stream, "%u,%.9g,%.9g,%.9g,%.3f,%.0f,%u\n", row.generation, static_cast<double>(row.average),
                     static_cast<double>(row.maximum), static_cast<double>(row.minimum),
                     static_cast<double>(row.seconds), row.stepsPerSecond, row.bestSteps);
    return std::ferror(stream) == 0;
}
