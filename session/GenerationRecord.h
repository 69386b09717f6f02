#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One finished generation: the statistics both programs keep, one record per generation in a
// single list that the workbench's plot and "Data" window, evolve's table, CSV and plot, and the
// run file all read. Fitness values are 32-bit floats taken over organisms in index order.
struct GenerationRecord
{
    uint32_t generation = 0;     // 1 for the first generation run
    float average = 0.0f;        // fitness statistics over the whole population
    float maximum = 0.0f;
    float minimum = 0.0f;
    float seconds = 0.0f;        // wall time of the generation, breeding included
    uint64_t organismSteps = 0;  // episode steps played in the generation, over all organisms
    double stepsPerSecond = 0.0; // organismSteps / seconds; 0 when no time was measured
    uint32_t bestSteps = 0;      // steps the best organism (FindBestOrganism) lived in its episode,
                                 // 1 to the step limit; 0 when not known (a run file written
                                 // before it was kept)
    uint32_t stepLimit = 0;      // the step limit of the generation's episodes; 0 when not known
    bool tested = false;         // a held-out test ran after the generation
    // Mean fitness of the generation's champion (the best organism; an evolution strategy's
    // centre) on the held-out start states (played after the generation, not counted in
    // seconds); meaningful when tested.
    float bestTest = 0.0f;
    // The same champion's mean game score on those states (GameSystem::Score: FlappyBird's
    // pipes) and how many of them it lived to the step limit; meaningful when tested. Reported
    // by sweep summaries; not kept in run files, so a resumed run's earlier records lack them.
    float testScore = 0.0f;
    uint32_t testWholeEpisodes = 0;
    // An evolution strategy's run: the centre (the mean the generation was drawn around, the
    // strategy's answer; session/NetworkTrials.h) played on the generation's training start
    // states, after the generation and not counted in seconds. Its fitness as an organism's and
    // its steps over all episodes; meaningful when hasCentre.
    bool hasCentre = false;
    float centre = 0.0f;
    uint32_t centreSteps = 0;
};

// The record with the highest maximum, the first one on ties: the generation a run reports as
// its best. records must not be empty.
const GenerationRecord& BestRecord(std::span<const GenerationRecord> records);

// One field of every record, oldest first: a series for the chart.
std::vector<float> FitnessSeries(std::span<const GenerationRecord> records, float GenerationRecord::*field);

// The held-out test's series: each record's bestTest, not a number for a record without a test;
// empty while no record has a test result, so that the chart shows no "Test" line until then.
std::vector<float> TestSeries(std::span<const GenerationRecord> records);

// The centre's series: each record's centre, not a number for a record without one; empty
// while no record has one (the genetic algorithm's runs), so that the chart shows no "Centre"
// line then.
std::vector<float> CentreSeries(std::span<const GenerationRecord> records);
