// Times every registered pair (HandPairs.h) and prints, per pair, the median time of each
// side over repeated runs and the ratio library / hand. Before timing, it requires each
// pair's two sides to compute the same samples and stops with a failure if one does not.
//
//   sdk_hand_pairs [--check] [--filter=TEXT] [Google Benchmark options]
//
// --check only compares outputs; --filter keeps the pairs whose name contains TEXT. Without
// options the runs are 9 repetitions of each side, interleaved in random order.
#include "HandPairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using HandPairs::Pair;

void time (benchmark::State& state, const HandPairs::Maker& make)
{
    const auto left = HandPairs::noise (0), right = HandPairs::noise (1);
    std::vector<float> outLeft (HandPairs::blockSize), outRight (HandPairs::blockSize);
    const auto processor = make();
    benchmark::DoNotOptimize (processor.get());
    for (auto _ : state)
    {
        processor->processBlock (left.data(), right.data(), outLeft.data(), outRight.data(), HandPairs::blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * HandPairs::blockSize);
}

/** Collects the time per block of every single run while the console shows them. */
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                times[run.run_name.function_name].push_back (run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, std::vector<double>> times;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string libraryName (const Pair& pair) { return pair.name + " | library"; }
std::string handName (const Pair& pair) { return pair.name + " | hand"; }

/** Compares every pair's outputs; prints a line per pair and returns whether all agree. */
bool checkAll (const std::vector<Pair>& pairs)
{
    bool allAgree = true;
    for (const auto& pair : pairs)
    {
        const auto comparison = HandPairs::compare (pair);
        const bool agrees = comparison.largestDifference <= pair.tolerance && comparison.libraryPeak > 0;
        std::printf ("%-30s largest difference %-10.3g peak %-8.3g %s\n", pair.name.c_str(),
                     (double) comparison.largestDifference, (double) comparison.libraryPeak,
                     agrees ? "same" : "DIFFERENT");
        allAgree = allAgree && agrees;
    }
    return allAgree;
}
} // namespace

int main (int argc, char** argv)
{
    bool checkOnly = false;
    std::string filter;
    // The defaults come first: Google Benchmark lets a later option override an earlier one.
    std::string repetitions = "--benchmark_repetitions=9", interleaving = "--benchmark_enable_random_interleaving=true",
                minimumTime = "--benchmark_min_time=0.05";
    std::vector<char*> arguments { argv[0], repetitions.data(), interleaving.data(), minimumTime.data() };

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--check") == 0)
            checkOnly = true;
        else if (std::strncmp (argv[i], "--filter=", 9) == 0)
            filter = argv[i] + 9;
        else
            arguments.push_back (argv[i]);
    }

    std::vector<Pair> pairs;
    for (const auto& pair : HandPairs::registered())
        if (pair.name.find (filter) != std::string::npos)
            pairs.push_back (pair);

    if (! checkAll (pairs))
    {
        std::printf ("A pair's two sides compute different samples: their times would not compare.\n");
        return 1;
    }

    if (checkOnly)
        return 0;

    for (const auto& pair : pairs)
    {
        const auto library = pair.library, hand = pair.hand;
        benchmark::RegisterBenchmark (libraryName (pair).c_str(),
                                      [library] (benchmark::State& state) { time (state, library); });
        benchmark::RegisterBenchmark (handName (pair).c_str(),
                                      [hand] (benchmark::State& state) { time (state, hand); });
    }

    int count = (int) arguments.size();
    benchmark::Initialize (&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
        return 2;

    Collector collector;
    benchmark::RunSpecifiedBenchmarks (&collector);

    // The goal: the library costs at most 10 % more than the hand.
    constexpr double goal = 1.10;
    int met = 0, timed = 0;
    std::printf ("\n%-30s %12s %12s %8s\n", "pair (ns per 512 samples)", "library", "hand", "ratio");
    for (const auto& pair : pairs)
    {
        const double library = median (collector.times[libraryName (pair)]);
        const double hand = median (collector.times[handName (pair)]);
        if (library > 0 && hand > 0)
        {
            const double ratio = library / hand;
            std::printf ("%-30s %12.0f %12.0f %8.2f%s\n", pair.name.c_str(), library, hand, ratio,
                         ratio > goal ? "  over" : "");
            met += ratio <= goal ? 1 : 0;
            ++timed;
        }
    }
    std::printf ("%d of %d pairs at most %.2f times the hand-written loop\n", met, timed, goal);

    benchmark::Shutdown();
    return 0;
}
