// What the benchmark files share: the goals checked after the run, and the
// settings every benchmark of the suite runs with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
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

// Each file of the suite registers its benchmarks and goals here; main calls
// them all before the run.
void RegisterPlanarBenchmarks();
void RegisterPlaybackBenchmarks();
void RegisterMovieBenchmarks();
void RegisterWorstInputBenchmarks();
void RegisterOpenFromFilesBenchmarks();

// A normal movie of `frames` frames that carries all its files: a dozen
// backdrops, cel sets and sounds, three cels a frame (movie_bench.cpp).
std::vector<uint8_t> MakeNormalMovie(uint16_t frames);

}  // namespace fwbench
