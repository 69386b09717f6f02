/*
 * Checks how GenerationRecord rows are written. It covers WriteCsv's header, field order and
 * number formats, and that every printed fitness reads back to the same float bits. It also checks
 * that FormatTableHeader and FormatTableRow give lines of equal length, and when the optional
 * best_test and centre columns appear. CsvText captures WriteCsv's output in memory, Fields splits
 * a line at commas, and Bits compares floats by their bit patterns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "evolve/GenerationTable.h"

namespace
{
std::string CsvText(const std::vector<GenerationRecord>& rows)
{
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream sets buffer and size when the stream is flushed or closed, so both are read
    // only after fclose; the buffer then belongs to the caller, who frees it.
    std::FILE* stream = open_memstream(&buffer, &size);
    EXPECT_TRUE(WriteCsv(stream, rows));
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    // getline makes no final empty field, so "1,1.5,3,-2,0.250,4000,38," yields seven fields, not
    // eight.
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    // Comparing bit patterns tells -0.0 from 0.0, which == would call equal.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST(GenerationTable, CsvHasAHeaderAndOneLinePerGeneration)
{
    std::vector<GenerationRecord> rows(2);
    // In order: generation, average, maximum, minimum, seconds, a sixth value, steps per second,
    // best steps and step limit. The CSV prints seven of them, leaving out the sixth and the step
    // limit.
    rows[0] = {1, 1.5f, 3.0f, -2.0f, 0.25f, 1000, 4000.0, 38, 3000};
    rows[1] = {2, 2.5f, 4.0f, -1.0f, 0.5f, 3000, 6000.0, 3000, 3000};
    std::stringstream text(CsvText(rows));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    // best_steps comes after the columns that earlier files already have.
    EXPECT_EQ(line, "generation,average,maximum,minimum,seconds,steps_per_second,best_steps");
    ASSERT_TRUE(std::getline(text, line));
    // Seconds keep three decimals (0.25 gives 0.250), while fitness drops trailing zeros (3.0
    // gives 3).
    EXPECT_EQ(line, "1,1.5,3,-2,0.250,4000,38");
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "2,2.5,4,-1,0.500,6000,3000");
    EXPECT_FALSE(std::getline(text, line));
}

TEST(GenerationTable, EveryFitnessReadsBackToTheSameFloat)
{
    // Values whose shortest faithful decimal needs all nine digits, and the extremes.
    const float values[] = {0.1f,
                            1.0f / 3.0f,
                            std::nextafter(1.0f, 2.0f),
                            std::nextafter(100.0f, 0.0f),
                            16777217.0f,
                            -123456.789f,
                            1e-8f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            -0.0f};
    std::vector<GenerationRecord> rows;
    for (float value : values)
    {
        GenerationRecord row;
        row.generation = static_cast<uint32_t>(rows.size() + 1);
        row.average = value;
        // The neighbouring floats above and below the value, so a print that is off by one unit in
        // the last place fails the bit comparison.
        row.maximum = std::nextafter(value, std::numeric_limits<float>::infinity());
        row.minimum = std::nextafter(value, -std::numeric_limits<float>::infinity());
        rows.push_back(row);
    }
    std::stringstream text(CsvText(rows));
    std::string line;
    std::getline(text, line); // header
    for (const GenerationRecord& row : rows)
    {
        ASSERT_TRUE(std::getline(text, line));
        const std::vector<std::string> fields = Fields(line);
        // Seven fields, because these rows add neither a best_test nor a centre column.
        ASSERT_EQ(fields.size(), 7u) << line;
        EXPECT_EQ(Bits(std::strtof(fields[1].c_str(), nullptr)), Bits(row.average)) << line;
        EXPECT_EQ(Bits(std::strtof(fields[2].c_str(), nullptr)), Bits(row.maximum)) << line;
        EXPECT_EQ(Bits(std::strtof(fields[3].c_str(), nullptr)), Bits(row.minimum)) << line;
    }
}

TEST(GenerationTable, ConsoleColumnsLineUpWithTheHeader)
{
    const GenerationRecord row{12, -0.123456789f, 98765.4321f, -1e-8f, 12.5f, 123456789, 9876543.0, 2999, 15000};
    const std::string header = FormatTableHeader();
    const std::string line = FormatTableRow(row);
    // Equal length is what lines the row's columns up under the header.
    EXPECT_EQ(line.size(), header.size());
    // The row ends with best steps over step limit.
    EXPECT_EQ(line.substr(line.size() - 12), "2999 / 15000") << line;
    // 98765.4321f is stored as 98765.4296875, and nine significant digits give 98765.4297.
    EXPECT_NE(line.find("98765.4297"), std::string::npos) << line; // 9 significant digits of the float
    EXPECT_NE(line.find("9876543"), std::string::npos) << line;
}

TEST(GenerationTable, AHeldOutTestAddsALastColumnEmptyWhereNoTestRan)
{
    std::vector<GenerationRecord> rows(2);
    rows[0] = {1, 1.5f, 3.0f, -2.0f, 0.25f, 1000, 4000.0, 38, 3000};
    // The tenth and eleventh values mark the row as tested, with a best test of 0.1f.
    rows[1] = {2, 2.5f, 4.0f, -1.0f, 0.5f, 3000, 6000.0, 3000, 3000, true, 0.1f};
    std::stringstream text(CsvText(rows));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    // One tested row is enough to add the best_test column to the whole file.
    EXPECT_EQ(line, "generation,average,maximum,minimum,seconds,steps_per_second,best_steps,best_test");
    ASSERT_TRUE(std::getline(text, line));
    // The untested row gets an empty field, so its line ends in a comma.
    EXPECT_EQ(line, "1,1.5,3,-2,0.250,4000,38,");
    ASSERT_TRUE(std::getline(text, line));
    // 0.1f printed with nine significant digits is 0.100000001, which reads back as 0.1f.
    EXPECT_EQ(line, "2,2.5,4,-1,0.500,6000,3000,0.100000001");
    EXPECT_EQ(std::strtof(Fields(line).back().c_str(), nullptr), 0.1f);

    const std::string header = FormatTableHeader(true);
    EXPECT_EQ(FormatTableRow(rows[0], true).size(), header.size());
    EXPECT_EQ(FormatTableRow(rows[1], true).size(), header.size());
    EXPECT_NE(FormatTableRow(rows[1], true).find("0.100000001"), std::string::npos);
    EXPECT_NE(header.find("best test"), std::string::npos);
}

// An evolution strategy's run adds its centre as the last column, after a held-out test's; the
// genetic algorithm's rows have none, so its CSV keeps its columns.
TEST(GenerationTable, AStrategysCentreIsTheLastColumn)
{
    std::vector<GenerationRecord> rows(2);
    rows[0] = {1, 1.5f, 3.0f, -2.0f, 0.25f, 1000, 4000.0, 38, 3000};
    rows[1] = {2, 2.5f, 4.0f, -1.0f, 0.5f, 3000, 6000.0, 3000, 3000, true, 0.1f};
    // No row has a centre yet, so there is no centre column.
    EXPECT_EQ(CsvText(rows).find("centre"), std::string::npos);
    rows[0].hasCentre = true;
    rows[0].centre = 2.75f;
    rows[1].hasCentre = true;
    rows[1].centre = -0.3f;
    std::stringstream text(CsvText(rows));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "generation,average,maximum,minimum,seconds,steps_per_second,best_steps,best_test,centre");
    ASSERT_TRUE(std::getline(text, line));
    // The empty best_test field before the centre keeps the row's fields under the header's
    // columns.
    EXPECT_EQ(line, "1,1.5,3,-2,0.250,4000,38,,2.75");
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(std::strtof(Fields(line).back().c_str(), nullptr), -0.3f);

    // With no row tested, best_test goes away and centre follows best_steps.
    rows[1].tested = false;
    std::stringstream untested(CsvText(rows));
    ASSERT_TRUE(std::getline(untested, line));
    EXPECT_EQ(line, "generation,average,maximum,minimum,seconds,steps_per_second,best_steps,centre");

    for (const bool withTest : {false, true})
    {
        // The console header and row take the test and centre columns as flags; with or without
        // the test column the row must match the header's length, and -0.3f prints as
        // -0.300000012.
        const std::string header = FormatTableHeader(withTest, true);
        EXPECT_TRUE(header.ends_with("centre")) << header;
        const std::string row = FormatTableRow(rows[1], withTest, true);
        EXPECT_EQ(row.size(), header.size());
        EXPECT_TRUE(row.ends_with("-0.300000012")) << row;
    }
}
