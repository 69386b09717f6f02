#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The command line of `evolve`: what to run and where to write it. Every default is the
// workbench's start-up setting, and every range is the range of its "Configure" window.
struct EvolveOptions
{
    int gameIndex = 3;               // game table index ("--game", by combo text); the parser
                                     // starts from the workbench's start-up game, the Racer
    int population = 1000;           // organisms, 100 to 5000
    int generations = 10;            // generations to run, 1 to 1000000
    uint32_t seed = 0;               // seeds the game engine and the evolver, 1 to 2^32 - 1
    bool seedGiven = false;          // false: main draws the seed from the clock
    float maxTime = 60.0f;           // episode time limit in seconds, 10 to 180 ("Max time")
    float elitePercent = 0.05f;      // elite fraction, 0 to 1
    float mutationRate = 0.2f;       // mutation continuation probability, 0 to 1
    int mutationType = 0;            // 0 set, 1 add
    int crossoverType = 0;           // 0 uniform, 1 point, 2 twopoint, 3 arithmetic, 4 arithmeticproportional
    int selectionType = 0;           // 0 proportional, 1 ranked, 2 tournament
    std::vector<int> hiddenLayers;   // 1 to 5 layers of 1 to 100 nodes; empty: the game's default single layer
    int threads = 10;                // episode worker threads, 0 to 256; 0 runs episodes on the calling thread
    bool constantSeed = true;        // draw the game's start state once, keep the elites' fitness
    std::string csvPath;             // empty: no CSV
    std::string plotPath;            // empty: no plot
    bool showHelp = false;           // print the usage and run nothing
};

struct ParsedOptions
{
    EvolveOptions options;
    std::string error; // one line naming the option and what it accepts; empty on success
};

// Parses the arguments after the program name. Options take their value as the next argument
// or after '=' ("--seed 7", "--seed=7"); a later repeat of an option wins. Names of games and
// operators are matched without regard to case.
ParsedOptions ParseEvolveOptions(std::span<const std::string> arguments);

// The text printed by --help.
std::string EvolveUsage();

// The options that repeat a run exactly, as one command line (the seed always included;
// output paths left out).
std::string RepeatCommand(const EvolveOptions& options);
