#pragma once

#include <span>
#include <string>
#include <vector>

#include "session/OptionSummary.h"

// The workbench's command line: everything is chosen in the window, so it only answers
// --help and --version.
struct WorkbenchCommandLine
{
    bool showHelp = false;    // print the usage and open no window
    bool showVersion = false; // print the version and open no window
    std::string error;        // one line naming the argument that is not understood; empty on success
};

// Parses the arguments after the program name.
WorkbenchCommandLine ParseWorkbenchCommandLine(std::span<const std::string> arguments);

// Every option, in --help order; --help, the manual page and the completion read this.
std::vector<OptionSummary> WorkbenchOptionList();

// The text printed by --help.
std::string WorkbenchUsage();
