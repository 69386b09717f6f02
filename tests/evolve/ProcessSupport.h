#pragma once

// What the tests that run evolve as a process share: its outcome, files read whole, and
// arguments quoted for the shell.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ProcessSupport
{
struct Outcome
{
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// text as one shell word, whatever it holds.
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
} // namespace ProcessSupport
