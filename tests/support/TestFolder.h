#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

// A fresh, empty folder for the running test under the system's temporary folder, removed with
// everything in it when the object goes. It is named after prefix, the process and the test, so
// that test programs running at once never share one. As a fixture's member it lives exactly as
// long as the test (it is made before SetUp and removed after TearDown); it is a path, so it is
// used as one: folder / "best.json".
class TestFolder : public std::filesystem::path
{
public:
    explicit TestFolder(const std::string& prefix)
        : std::filesystem::path(std::filesystem::temp_directory_path() /
                                (prefix + "-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(*this);
        std::filesystem::create_directories(*this);
    }
    // A copy would remove the folder a second time, under the test's feet.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder()
    {
        // A destructor must not throw; a folder left behind is named after this process anyway.
        std::error_code ignored;
        std::filesystem::remove_all(*this, ignored);
    }
};
