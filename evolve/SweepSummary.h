#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "evolve/SeedRun.h"
#include "session/GameTable.h"

// The summary CSV of a sweep or a comparison: one line per run.

// The first generation of rows that solves game (session/GameTable.h), 0 when none does.
uint32_t FirstSolvedGeneration(const GameEntry& game, std::span<const GenerationRecord> rows);

// A header line, then one line per run of game: its seed, its best fitness and the first
// generation that reached it, the last generation's average, maximum and minimum, then the first
// generation that solved the game, the best generation's best steps and held-out test, the
// last generation's held-out test, then the held-out game score (GameSystem::Score) of the best
// and the last generation and how many held-out episodes the last generation's champion lived
// to the step limit (a test's field left empty when there is none, the scores also for a game
// that keeps none). With withAlgorithm
// (a comparison) each line starts with the run's algorithm as --algorithm spells it. Fitness with
// 9 significant digits like the runs' own CSVs. False on a write error.
bool WriteSweepSummary(std::FILE* stream, std::span<const SeedRun> runs, const GameEntry& game, bool withAlgorithm);
