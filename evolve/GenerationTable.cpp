#include "evolve/GenerationTable.h"

namespace
{
// %.9g of a float promoted to double names the float exactly: 9 digits tell any two 32-bit
// floats apart, and reading the text back as a float rounds to the same value.
constexpr const char* kCsvHeader = "generation,average,maximum,minimum,seconds,steps_per_second\n";
} // namespace

std::string FormatTableHeader()
{
    char line[160];
    std::snprintf(line, sizeof line, "%10s %16s %16s %16s %9s %14s", "generation", "average", "maximum",
                  "minimum", "seconds", "steps/second");
    return line;
}

std::string FormatTableRow(const GenerationRow& row)
{
    char line[160];
    std::snprintf(line, sizeof line, "%10u %16.9g %16.9g %16.9g %9.3f %14.0f", row.generation,
                  static_cast<double>(row.average), static_cast<double>(row.maximum),
                  static_cast<double>(row.minimum), static_cast<double>(row.seconds), row.stepsPerSecond);
    return line;
}

bool WriteCsv(std::FILE* stream, std::span<const GenerationRow> rows)
{
    std::fputs(kCsvHeader, stream);
    for (const GenerationRow& row : rows)
        std::fprintf(stream, "%u,%.9g,%.9g,%.9g,%.3f,%.0f\n", row.generation, static_cast<double>(row.average),
                     static_cast<double>(row.maximum), static_cast<double>(row.minimum),
                     static_cast<double>(row.seconds), row.stepsPerSecond);
    return std::ferror(stream) == 0;
}
