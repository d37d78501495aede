// How much processor time the parent spends while it waits for a child that sleeps: the
// blocking read and the wait must sleep in the kernel, not spin.
#include "platform/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
double processCpuMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

// Argument 0: the reader waits in readAllProcessOutput(); 1: in waitForProcessToFinish().
void parentCpuWhileAChildSleepsTwoSeconds (benchmark::State& state)
{
    double cpuMs = 0;

    for (auto _ : state)
    {
        Platform::ChildProcess child;
        if (! child.start ("sleep 2", Platform::ChildProcess::wantStdOut | Platform::ChildProcess::wantStdErr))
        {
            state.SkipWithError ("cannot start sleep");
            return;
        }

        const auto before = processCpuMs();
        if (state.range (0) == 0)
            benchmark::DoNotOptimize (child.readAllProcessOutput());
        else
            child.waitForProcessToFinish (-1);
        cpuMs += processCpuMs() - before;
    }

    state.counters["parent_cpu_ms"] = benchmark::Counter (cpuMs, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (parentCpuWhileAChildSleepsTwoSeconds)
    ->Arg (0)
    ->Arg (1)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
