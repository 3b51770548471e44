// Runs every benchmark with repetitions, keeps the median of each, and ends
// with the table of goals. A goal that is missed is reported, never an exit
// code: timings depend on the machine.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "suite.h"

namespace fwbench {

namespace {

constexpr int kRepetitions = 9;

std::vector<Goal>& GoalList() {
    static std::vector<Goal> goals;
    return goals;
}

// The console output as usual, plus the median of every benchmark kept by
// name for the goals.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that a saved run reads as plain text.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
                medians_[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const double* Median(const std::string& name) const {
        const auto found = medians_.find(name);
        return found == medians_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, double> medians_;
};

void PrintGoals(const MedianReporter& reporter) {
    std::printf("\n%-58s %14s %14s %10s %8s  %s\n", "goal", "measured ns", "reference ns", "ratio", "limit",
                "result");
    for (const Goal& goal : Goals()) {
        const double* measured = reporter.Median(goal.measured);
        const double* reference = goal.reference.empty() ? nullptr : reporter.Median(goal.reference);
        if (measured == nullptr || (!goal.reference.empty() && reference == nullptr)) {
            std::printf("%-58s %14s %14s %10s %8.2f  not run\n", goal.label.c_str(), "-", "-", "-", goal.limit);
            continue;
        }
        const double value = reference != nullptr ? *measured / *reference : *measured;
        const bool passes = value <= goal.limit;
        if (reference != nullptr) {
            std::printf("%-58s %14.1f %14.1f %10.3f %8.2f  %s\n", goal.label.c_str(), *measured, *reference, value,
                        goal.limit, passes ? "pass" : "falls short");
        } else {
            std::printf("%-58s %14.1f %14s %10s %8.0f  %s\n", goal.label.c_str(), *measured, "-", "-", goal.limit,
                        passes ? "pass" : "falls short");
        }
    }
}

}  // namespace

void AddGoal(Goal goal) { GoalList().push_back(std::move(goal)); }
const std::vector<Goal>& Goals() { return GoalList(); }

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
}

}  // namespace fwbench

int main(int argc, char** argv) {
    fwbench::RegisterPlanarBenchmarks();
    fwbench::RegisterPlaybackBenchmarks();
    fwbench::RegisterMovieBenchmarks();
    fwbench::RegisterExportBenchmarks();
    fwbench::RegisterWorstInputBenchmarks();
    fwbench::RegisterOpenFromFilesBenchmarks();
    fwbench::RegisterPlayerBenchmarks();
    // Repetitions of different benchmarks interleave, so that a measurement
    // and its reference see the same machine state; a flag given on the
    // command line still wins.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    fwbench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fwbench::PrintGoals(reporter);
    benchmark::Shutdown();
    return 0;
}
