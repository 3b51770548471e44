// What the benchmark files share: the goals checked after the run, and the
// settings every benchmark of the suite runs with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fwbench {

// A goal on the median times of one run: `measured` at most `limit` times
// `reference`, or, when `reference` is empty, at most `limit` nanoseconds.
struct Goal {
    std::string label;
    std::string measured;
    std::string reference;
    double limit;
};

void AddGoal(Goal goal);
const std::vector<Goal>& Goals();

// Repetitions with median aggregates, nanoseconds, the settings of every
// benchmark here.
benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* benchmark);

// A movie that carries all its files: a dozen backdrops, cel sets and
// sounds, then `frames` frames of 6 ticks (500 frames are a minute), each
// placing three cels, with a backdrop change every 50 frames, a sound every
// 25, a palette every 100 and a scroll and colour cycling from the start.
std::vector<uint8_t> MakeMovie(uint16_t frames);

// A directory for the suite's files, removed when the suite exits.
const std::filesystem::path& ScratchDirectory();

// Runs a program (found on PATH when the name has no slash) to its end;
// true when it exited with 0.
bool RunProgram(std::vector<std::string> arguments);

// Each file of the suite registers its benchmarks and goals here; main calls
// them all before the run.
void RegisterPlanarBenchmarks();
void RegisterPlaybackBenchmarks();
void RegisterMovieBenchmarks();
void RegisterExportBenchmarks();
void RegisterWorstInputBenchmarks();
void RegisterOpenFromFilesBenchmarks();
void RegisterPlayerBenchmarks();

}  // namespace fwbench
