#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "session/OutputFile.h"

namespace fs = std::filesystem;

namespace
{
// A fresh empty folder per test, removed afterwards.
class OutputFileTest : public ::testing::Test
{
protected:
    fs::path folder;

    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("evolve-output-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    int EntriesIn(const fs::path& path) const
    {
        return static_cast<int>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
} // namespace

TEST_F(OutputFileTest, AppearsOnlyWhenCommittedAndInMissingFolders)
{
    const fs::path target = folder / "runs" / "deeper" / "racer.csv";
    OutputFile file;
    ASSERT_EQ(file.Open(target.string()), "");
    std::fputs("generation\n1\n", file.stream);
    EXPECT_FALSE(fs::exists(target)) << "nothing may appear before the run is complete";
    EXPECT_EQ(EntriesIn(target.parent_path()), 1); // the temporary file, beside the target
    ASSERT_EQ(file.Commit(), "");
    EXPECT_EQ(Read(target), "generation\n1\n");
    EXPECT_EQ(EntriesIn(target.parent_path()), 1); // no temporary file left
}

TEST_F(OutputFileTest, AnAbandonedRunLeavesTheOldFileAndNoTrace)
{
    const fs::path target = folder / "plot.png";
    std::ofstream(target) << "previous run";
    {
        OutputFile file;
        ASSERT_EQ(file.Open(target.string()), "");
        std::fputs("half a picture", file.stream);
    } // destroyed without Commit, as when the run throws
    EXPECT_EQ(Read(target), "previous run");
    EXPECT_EQ(EntriesIn(folder), 1);

    OutputFile file;
    ASSERT_EQ(file.Open(target.string()), "");
    std::fputs("new run", file.stream);
    file.Discard();
    EXPECT_EQ(Read(target), "previous run");
    EXPECT_EQ(EntriesIn(folder), 1);
}

TEST_F(OutputFileTest, PathsThatCannotBeWrittenAreRefusedAtOpen)
{
    std::ofstream(folder / "plain-file") << "x";
    fs::create_directories(folder / "a-folder");
    const fs::path paths[] = {folder / "plain-file" / "run.csv", folder / "a-folder"};
    for (const fs::path& path : paths)
    {
        OutputFile file;
        const std::string error = file.Open(path.string());
        EXPECT_NE(error, "") << path;
        EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
        EXPECT_EQ(file.stream, nullptr);
    }
    EXPECT_EQ(EntriesIn(folder), 2); // nothing new
}
