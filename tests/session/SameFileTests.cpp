#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "session/OutputFile.h"
#include "support/TestFolder.h"

// An output is refused when it is the file being read: the same file under any name, or the
// same place for a file not written yet.

namespace fs = std::filesystem;

TEST(SameFile, NamesTheSameFileHoweverItIsSpelled)
{
    const TestFolder folder("same-file");
    const std::string a = (folder / "a").string();
    std::ofstream(a) << "a";
    std::ofstream(folder / "b") << "b";
    fs::create_directory(folder / "sub");
    fs::create_hard_link(a, folder / "hard");
    fs::create_symlink(a, folder / "soft");
    // A link to a file not written yet: a write through it lands at "later".
    fs::create_symlink(folder / "later", folder / "dangling");

    struct Case
    {
        std::string first;
        std::string second;
        bool same;
    } cases[] = {
        {a, a, true},
        {a, (folder / "." / "a").string(), true},
        {a, (folder / "sub" / ".." / "a").string(), true},
        {a, (folder / "hard").string(), true}, // one device and inode, two names
        {a, (folder / "soft").string(), true},
        {a, (folder / "b").string(), false},
        {a, (folder / "later").string(), false},             // one exists, the other not yet
        {(folder / "later").string(), (folder / "sub" / ".." / "later").string(), true},
        {(folder / "later").string(), (folder / "dangling").string(), true},
        {(folder / "later").string(), (folder / "sooner").string(), false},
        {"", "", false},
        {a, "", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " / " << c.second;
        EXPECT_EQ(SameFile(c.second, c.first), c.same) << c.second << " / " << c.first;
    }
}
