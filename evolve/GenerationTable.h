#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "session/GenerationRecord.h"


// Console table: fixed-width columns, fitness with 9 significant digits like the CSV, the
// best organism's episode length out of the limit ("38 / 3000"), with withTest a column
// "best test", and with withCentre (an evolution strategy's run) a last column "centre".
std::string FormatTableHeader(bool withTest = false, bool withCentre = false);
std::string FormatTableRow(const GenerationRecord& row, bool withTest = false, bool withCentre = false);

// CSV: a header line, then one line per row. Every fitness is printed with 9 significant
// digits, enough for a 32-bit float to read back bit for bit; best_steps is the plain count
// (the limit is the run's, printed in its header). When any row has a held-out test, a column
// best_test holds it, and when any row has an evolution strategy's centre, a last column centre
// holds it (each empty in a row without one). Returns false when the stream reports a write
// error.
bool WriteCsv(std::FILE* stream, std::span<const GenerationRecord> rows);

// "best fitness 12.5 in generation 7": the best record of rows (BestRecord), which must not be
// empty, with the fitness as the table prints it.
std::string FormatBestLine(std::span<const GenerationRecord> rows);
