#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/EvolutionSession.h"
#include "session/OptionSummary.h"
#include "session/Settings.h"
#include "video/OrganismClip.h"

// The command line of `evolve`: the settings (Settings.h; every row shown on the command line
// is an option, with the default and range of its row) and what to run and where to write it.
// A default-constructed EvolveOptions holds DefaultSettings().
struct EvolveOptions
{
    Settings settings = DefaultSettings(); // every row, each checked against its range here
    int generations = 10;            // generations to run, 1 to 1000000
    uint32_t seed = 0;               // seeds the game engine and the evolver, 1 to 2^32 - 1
    bool seedGiven = false;          // false: main draws the seed from the clock
    // episode worker threads, 0 to 256; 0 runs episodes on the calling thread
    // (multithreadEpisodes is set from it)
    int threads = static_cast<int>(EvolutionSession::kThreadCount);
    std::string csvPath;             // empty: no CSV
    std::string plotPath;            // empty: no plot
    std::string savePath;            // run file written after every generation; empty: none
    std::string resumePath;          // run file to continue; empty: a new run
    std::string saveBestPath;        // organism file of the last generation's best; empty: none
    std::string playPath;            // organism file to replay instead of evolving; empty: none
    std::string trackPath;           // racer track file to evolve on; empty: the default track
    std::string videoPath;           // with --play: the episode as a clip (.mp4, .webm, .gif); empty: none
    std::string recordBestFolder;    // a clip of the best organism every recordEvery generations; empty: none
    int recordEvery = 1;             // 1 to 1000000
    ClipSettings clip;               // --fps, --size, --speed, --no-overlay
    bool clipOptionGiven = false;    // one of those was given
    // The settings rows given on the command line, in the order given: what a resumed run may
    // take from the command line rather than from its file.
    std::vector<const SettingRow*> givenSettings;
    bool suggestedPreset = false;    // --preset suggested: the game's suggested settings
                                     // (session/Presets.h) under the settings given
    std::vector<uint32_t> seeds;     // --seeds: one run per seed, in order, no repeats; empty: one run
    // --compare: the algorithms (Settings::algorithm values) a sweep runs each seed with, in
    // order, no repeats; empty: the one of settings.algorithm.
    std::vector<int> compare;
    bool verbose = false;            // also print each process's busy time per generation
    bool showHelp = false;           // print the usage and run nothing
    bool showVersion = false;        // print the version and run nothing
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

// Every option, in --help order: the settings table's command-line rows, evolve's own options,
// then the ones that take no value. --help, the manual page and the completion all read this.
std::vector<OptionSummary> EvolveOptionList();

// The first of the given settings rows that belongs to another algorithm than settings', as
// one line ("--snes-sigma belongs to SNES, and the algorithm is GA"); empty when none.
std::string CheckAlgorithmRows(std::span<const SettingRow* const> given, const Settings& settings);

// The text printed by --help.
std::string EvolveUsage();

// An algorithm (a Settings::algorithm value) as --algorithm spells it ("cma-es"); AlgorithmName
// (session/Settings.h) names it as the window does ("CMA-ES").
std::string AlgorithmOptionName(int algorithm);

// What an algorithm does, in a sentence for --help and the manual page, starting with its label
// ("GA, a genetic algorithm: ..."); every one of --algorithm's choices has one.
std::string AlgorithmDescription(int algorithm);

// Node counts as --hidden takes them: "10,5".
std::string LayerListText(const std::vector<int>& layers);

// The options that repeat a run exactly, as one command line (the seed always included;
// output paths left out).
std::string RepeatCommand(const EvolveOptions& options);

// What decides a run's generations, as text: the settings, the generations, the seed or the
// seeds and the algorithms compared; not the threads or the files. The processes of an mpirun
// job must all hold the same.
std::string RunFingerprint(const EvolveOptions& options);

// The clip --record-best writes for generation: FOLDER/generation-N.mp4.
std::string BestClipPath(const std::string& folder, uint32_t generation);
