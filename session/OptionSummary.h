#pragma once

#include <string>
#include <vector>

// One command-line option of a program as its --help, its manual page and its shell completion
// describe it. Each program builds its list from where its options are defined (evolve from the
// settings table and its own rules), so the three never disagree.
struct OptionSummary
{
    std::string name;                // without the leading "--"
    std::string argument;            // what --help shows after the name ("N", "FILE"); empty: no value
    std::string help;                // what it does, with its range and default
    std::vector<std::string> values; // every word the value may be, as typed; empty: free-form
    bool takesFile = false;          // the value is a path
};
