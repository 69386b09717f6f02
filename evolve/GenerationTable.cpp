/*
 * Formats generation records three ways: a fixed-width console table, a CSV of all rows, and a
 * one-line summary of the best record, with fitness printed by %.9g in each. The console header
 * and rows take withTest and withCentre from the caller, and they line up only when both get the
 * same flags. WriteCsv instead picks those columns itself from the rows.
 */
#include "evolve/GenerationTable.h"

#include <algorithm>

namespace
{
// %.9g of a float promoted to double names the float exactly: 9 digits tell any two 32-bit
// floats apart, and reading the text back as a float rounds to the same value.
constexpr const char* kCsvHeader = "generation,average,maximum,minimum,seconds,steps_per_second,best_steps";

// A fitness column of the table: the value, or "-" for a row without one.
std::string OptionalColumn(bool present, float value)
{
    // 32 bytes hold the space and a 16-wide field. %.9g of a float needs at most 15 characters, as
    // in -1.23456789e+38, so the column never widens.
    char text[32];
    if (present)
        std::snprintf(text, sizeof text, " %16.9g", static_cast<double>(value));
    else
        std::snprintf(text, sizeof text, " %16s", "-");
    return text;
}

// A fitness column of the CSV: a comma, then the value or nothing.
void OptionalCsvColumn(std::FILE* stream, bool present, float value)
{
    // An absent value writes only the comma, which leaves an empty field, so every line has the
    // same column count.
    if (present)
        std::fprintf(stream, ",%.9g", static_cast<double>(value));
    else
        std::fputs(",", stream);
}
} // namespace

std::string FormatTableHeader(bool withTest, bool withCentre)
{
    char line[200];
    std::snprintf(line, sizeof line, "%10s %16s %16s %16s %9s %14s %15s", "generation", "average", "maximum",
                  "minimum", "seconds", "steps/second", "best steps");
    std::string text = line;
    // The optional headings come in the same order and width that FormatTableRow uses to append
    // its values.
    for (const auto& [shown, name] : {std::pair{withTest, "best test"}, {withCentre, "centre"}})
        if (shown)
        {
            std::snprintf(line, sizeof line, " %16s", name);
            text += line;
        }
    return text;
}

std::string FormatTableRow(const GenerationRecord& row, bool withTest, bool withCentre)
{
    char bestSteps[32];
    // The cell reads "steps / limit": 38 and 3000 give "38 / 3000", right-aligned in the 15-wide
    // column.
    std::snprintf(bestSteps, sizeof bestSteps, "%u / %u", row.bestSteps, row.stepLimit);
    char line[200];
    std::snprintf(line, sizeof line, "%10u %16.9g %16.9g %16.9g %9.3f %14.0f %15s", row.generation,
                  static_cast<double>(row.average), static_cast<double>(row.maximum),
                  static_cast<double>(row.minimum), static_cast<double>(row.seconds), row.stepsPerSecond,
                  bestSteps);
    std::string text = line;
    if (withTest)
        text += OptionalColumn(row.tested, row.bestTest);
    if (withCentre)
        text += OptionalColumn(row.hasCentre, row.centre);
    return text;
}

bool WriteCsv(std::FILE* stream, std::span<const GenerationRecord> rows)
{
    // The rows are scanned first because the header names every column before any row is written.
    // A single row with a test adds best_test to every line.
    const bool withTest = std::any_of(rows.begin(), rows.end(), [](const GenerationRecord& row) { return row.tested; });
    const bool withCentre =
        std::any_of(rows.begin(), rows.end(), [](const GenerationRecord& row) { return row.hasCentre; });
    std::fputs(kCsvHeader, stream);
    std::fputs(withTest ? ",best_test" : "", stream);
    std::fputs(withCentre ? ",centre\n" : "\n", stream);
    for (const GenerationRecord& row : rows)
    {
        std::fprintf(stream, "%u,%.9g,%.9g,%.9g,%.3f,%.0f,%u", row.generation, static_cast<double>(row.average),
                     static_cast<double>(row.maximum), static_cast<double>(row.minimum),
                     static_cast<double>(row.seconds), row.stepsPerSecond, row.bestSteps);
        if (withTest)
            OptionalCsvColumn(stream, row.tested, row.bestTest);
        if (withCentre)
            OptionalCsvColumn(stream, row.hasCentre, row.centre);
        std::fputs("\n", stream);
    }
    // The stream's error flag stays set after any failed write, so this one check covers every
    // line.
    return std::ferror(stream) == 0;
}

std::string FormatBestLine(std::span<const GenerationRecord> rows)
{
    const GenerationRecord& best = BestRecord(rows);
    char text[64];
    std::snprintf(text, sizeof text, "best fitness %.9g in generation %u", static_cast<double>(best.maximum),
                  best.generation);
    return text;
}
