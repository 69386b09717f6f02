#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "evolve/DeviceNode.h"
#include "session/OutputFile.h"
#include "support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{
// A fresh empty folder per test, removed afterwards.
class OutputFileTest : public ::testing::Test
{
protected:
    const TestFolder folder{"evolve-output"};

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

TEST_F(OutputFileTest, FoldersMadeForAFileThatNeverAppearsAreRemoved)
{
    fs::create_directories(folder / "kept");
    const fs::path target = folder / "new" / "sub" / "a.csv";
    {
        OutputFile file;
        ASSERT_EQ(file.Open(target.string()), "");
        EXPECT_TRUE(fs::exists(target.parent_path()));
    } // abandoned
    {
        OutputFile file;
        ASSERT_EQ(file.Open(target.string()), "");
        file.Discard();
    }
    {
        // A folder that was there before stays, empty or not.
        OutputFile file;
        ASSERT_EQ(file.Open((folder / "kept" / "b.csv").string()), "");
    }
    {
        // Refused: no folder can be made there.
        OutputFile file;
        EXPECT_NE(file.Open("/proc/no-such-process/x/a.png"), "");
    }
    EXPECT_EQ(EntriesIn(folder), 1);
    EXPECT_TRUE(fs::is_empty(folder / "kept"));

    OutputFile file;
    ASSERT_EQ(file.Open(target.string()), "");
    ASSERT_EQ(file.Commit(), "");
    EXPECT_TRUE(fs::is_regular_file(target)) << "a committed file keeps its folders";
}

// Replacing a link by a file would cut what the user linked; the file behind it is replaced.
TEST_F(OutputFileTest, ThroughALinkTheTargetIsReplacedAndTheLinkStays)
{
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "links");
    std::ofstream(folder / "data" / "old.csv") << "previous run";
    fs::create_symlink("../data/old.csv", folder / "links" / "relative.csv");
    fs::create_symlink(folder / "data" / "old.csv", folder / "links" / "absolute.csv");
    fs::create_symlink("relative.csv", folder / "links" / "chain.csv");
    fs::create_symlink("../data/new.csv", folder / "links" / "dangling.csv");
    struct Case
    {
        const char* link;
        const char* target;
    };
    const Case cases[] = {
        {"relative.csv", "old.csv"},
        {"absolute.csv", "old.csv"},
        {"chain.csv", "old.csv"},
        {"dangling.csv", "new.csv"},
    };
    for (const Case& c : cases)
    {
        const fs::path link = folder / "links" / c.link;
        OutputFile file;
        ASSERT_EQ(file.Open(link.string()), "") << c.link;
        std::fputs(c.link, file.stream);
        ASSERT_EQ(file.Commit(), "") << c.link;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(Read(folder / "data" / c.target), c.link);
    }
    EXPECT_EQ(EntriesIn(folder / "data"), 2) << "no temporary file left beside the targets";
    EXPECT_EQ(EntriesIn(folder / "links"), 4) << "no temporary file left beside the links";
}

// A pipe or a device cannot be replaced by a file: it is written as it is, and stays what it was.
TEST_F(OutputFileTest, APipeOrADeviceIsWrittenDirectly)
{
    const fs::path fifo = folder / "reader";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end opened first, without waiting for a writer, so that opening the writing
    // end does not wait either; what is read then ends when the writer closes.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        OutputFile file;
        EXPECT_EQ(file.Open(fifo.string()), "");
        EXPECT_EQ(file.temporaryPath, "");
        if (file.stream != nullptr)
            std::fputs("generation\n1\n", file.stream);
        EXPECT_EQ(file.Commit(), "");
    }
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::string received;
    char buffer[256];
    for (ssize_t count; (count = read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(count));
    close(reader);
    EXPECT_EQ(received, "generation\n1\n");
    EXPECT_TRUE(fs::is_fifo(fifo));

    const fs::path device = DeviceNode("/dev/null", folder);
    if (device.empty())
        GTEST_SKIP() << "cannot make a device node";
    OutputFile file;
    ASSERT_EQ(file.Open(device.string()), "");
    std::fputs("nothing", file.stream);
    EXPECT_EQ(file.Commit(), "");
    EXPECT_TRUE(fs::is_character_file(device));
    if (device.parent_path() == folder)
    {
        EXPECT_EQ(EntriesIn(folder), 2) << "the pipe and the device, no temporary file";
    }
}

// The reason the system gave for the first failed write reaches the message, even when the
// stream only learned of it while buffering, long before Commit.
TEST_F(OutputFileTest, AFailedWriteIsReportedWithTheSystemsReason)
{
    struct Case
    {
        const char* name;
        fs::path target;
        rlim_t sizeLimit; // bytes a process may write into one file; RLIM_INFINITY for no limit
        int reason;
    };
    const fs::path fullDevice = DeviceNode("/dev/full", folder);
    const Case cases[] = {
        {"full device", fullDevice, RLIM_INFINITY, ENOSPC},
        {"file over the size limit", folder / "runs" / "big.png", 4096, EFBIG},
    };
    const std::string block(64 * 1024, 'x'); // more than the stream buffers
    for (const Case& c : cases)
    {
        if (c.target.empty())
            continue; // no device node could be made
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Past the limit a write fails with EFBIG instead of ending the process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = c.sizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

        OutputFile file;
        const std::string opened = file.Open(c.target.string());
        std::string committed = "not opened";
        if (opened.empty())
        {
            std::fwrite(block.data(), 1, block.size(), file.stream);
            std::fwrite(block.data(), 1, block.size(), file.stream);
            committed = file.Commit();
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        ASSERT_EQ(opened, "") << c.name;
        EXPECT_NE(committed.find(c.target.string()), std::string::npos) << committed;
        EXPECT_NE(committed.find(std::strerror(c.reason)), std::string::npos) << c.name << ": " << committed;
        EXPECT_EQ(file.stream, nullptr);
    }
    if (!fullDevice.empty())
    {
        EXPECT_TRUE(fs::is_character_file(fullDevice));
    }
    EXPECT_FALSE(fs::exists(folder / "runs")) << "neither the file, its temporary nor the folder made for it";
}

// A run killed outright leaves its hidden temporary; the next run that writes the same file
// removes it, but never the temporary of a process that still lives, nor a file of another form.
TEST_F(OutputFileTest, TemporariesOfAKilledRunAreRemovedByTheNextOne)
{
    const std::string destination = (folder / "run.csv").string();
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0)
    {
        OutputFile file;
        if (file.Open(destination).empty())
            std::fputs("half a table", file.stream), std::fflush(file.stream);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Its number after the process id counts the files this test program opened before.
    fs::path leftover;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".run.csv." + std::to_string(killed) + "."))
            leftover = entry.path();
    ASSERT_FALSE(leftover.empty()) << "the killed run left no temporary to clear";

    // A live process: a child blocked on a pipe until the check is done.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t alive = fork();
    ASSERT_GE(alive, 0);
    if (alive == 0)
    {
        close(gate[1]);
        char byte;
        (void)!read(gate[0], &byte, 1);
        _exit(0);
    }
    close(gate[0]);
    const fs::path living = folder / (".run.csv." + std::to_string(alive) + ".3");
    const fs::path foreign = folder / (".run.csv." + std::to_string(killed) + ".tmp");
    const fs::path otherFile = folder / (".other.csv." + std::to_string(killed) + ".0");
    for (const fs::path& path : {living, foreign, otherFile})
        std::ofstream(path) << "kept";

    OutputFile file;
    ASSERT_EQ(file.Open(destination), "");
    std::fputs("a whole table\n", file.stream);
    ASSERT_EQ(file.Commit(), "");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(living));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(otherFile));
    EXPECT_EQ(Read(destination), "a whole table\n");

    close(gate[1]);
    ASSERT_EQ(waitpid(alive, &status, 0), alive);
}

// Two names of one file, however spelled or linked, are the same file; two files are not, even
// with equal contents; a path that does not exist yet is the same as another spelling of it.
TEST_F(OutputFileTest, SameFileSeesThroughSpellingsAndLinks)
{
    fs::create_directory(folder / "sub");
    std::ofstream(folder / "a.json") << "same";
    std::ofstream(folder / "b.json") << "same";
    fs::create_symlink("a.json", folder / "link.json");
    fs::create_symlink("sub", folder / "subLink");
    fs::create_hard_link(folder / "a.json", folder / "hard.json");
    // A link to a file not written yet: a write through it lands at "later.json".
    fs::create_symlink(folder / "later.json", folder / "dangling.json");
    const std::string f = folder.string();
    struct Case
    {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {f + "/a.json", f + "/a.json", true},
        {f + "/a.json", f + "/./a.json", true},
        {f + "/a.json", f + "//sub/../a.json", true},
        {f + "/a.json", f + "/link.json", true},
        {f + "/a.json", f + "/hard.json", true},
        {f + "/a.json", f + "/b.json", false},
        {f + "/a.json", f + "/new.json", false},
        {f + "/new.json", f + "/sub/../new.json", true},
        {f + "/sub/new.json", f + "/subLink/new.json", true},
        {f + "/new.json", f + "/other.json", false},
        {f + "/sub", f + "/subLink", true},
        {f + "/later.json", f + "/dangling.json", true},
        {"", "", false},
        {f + "/a.json", "", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
    // A relative name against the absolute one.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_TRUE(SameFile("a.json", f + "/a.json"));
    EXPECT_TRUE(SameFile("new.json", f + "/new.json"));
    fs::current_path(before);
}
