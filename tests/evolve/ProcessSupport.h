#pragma once

// What the tests that run evolve as a process share: its outcome, files read whole, and
// arguments quoted for the shell.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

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
// The evolve program built beside the tests, then arguments, each as one shell word.
inline std::string EvolveCommand(const std::vector<std::string>& arguments)
{
    std::string command = Quote(std::string(WORKBENCH_BINARY_DIR) + "/bin/evolve");
    for (const std::string& argument : arguments)
        command += " " + Quote(argument);
    return command;
}

// Runs command in the shell with its standard output and error in folder's out.txt and err.txt,
// which are read back and removed.
inline Outcome RunInShell(const std::string& command, const std::filesystem::path& folder)
{
    const std::filesystem::path out = folder / "out.txt";
    const std::filesystem::path err = folder / "err.txt";
    const int raw = std::system((command + " >" + Quote(out.string()) + " 2>" + Quote(err.string())).c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = Read(out);
    outcome.err = Read(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}
} // namespace ProcessSupport
