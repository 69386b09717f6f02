#pragma once

#include <span>
#include <string>
#include <string_view>

#include "session/OptionSummary.h"

// A bash completion script for a program with the given options, for bash-completion's folder
// (it uses that package's _init_completion and _filedir): option names after "-", the words of
// an option with a fixed set of values, file names for a path, nothing for a number.
std::string BashCompletion(std::string_view program, std::span<const OptionSummary> options);
