// The audio thread's hand-over of console text while the message thread flushes and prints
// 10 KB: the time of each hand-over, whose worst case must stay below 5 us. The same loop
// beside an idle message thread gives the machine's own scheduling noise to compare with
// (the hand-over runs at realtime priority only where the user may ask for it).
#include "workspace/console/Console.h"
#include "workspace/console/ConsoleOutput.h"

#include <vemra/console.h>

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
/** Hands a line to the queue as the block path does, timing each hand-over. */
class AudioSide
{
public:
    explicit AudioSide (Engine::ConsoleQueue& q) : queue (q)
    {
        times.reserve (1 << 22);
        thread = std::thread ([this] { run(); });

        sched_param realtime {};
        realtime.sched_priority = sched_get_priority_min (SCHED_FIFO) + 5;
        isRealtime = pthread_setschedparam (thread.native_handle(), SCHED_FIFO, &realtime) == 0;
    }

    ~AudioSide()
    {
        stop = true;
        thread.join();
    }

    std::vector<double> times; // microseconds per hand-over
    bool isRealtime = false;

private:
    void run()
    {
        auto console = std::make_unique<vemra::Console>();
        while (! stop.load())
        {
            *console += "a line the mini-plugin prints on every block\n";
            const auto t0 = std::chrono::steady_clock::now();
            queue.tryDrain (*console);
            const auto t1 = std::chrono::steady_clock::now();

            if (times.size() < times.capacity())
                times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());

            console->clear();
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    }

    Engine::ConsoleQueue& queue;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

static void consoleHandOver (benchmark::State& state)
{
    const bool flushing = state.range (0) != 0;
    const juce::ScopedJuceInitialiser_GUI juce;
    Code::Console console;
    double now = 0.0;
    console.setClock ([&now] { return now; });
    console.setMode (Code::Console::outputMode);
    console.setSize (800, 400);

    std::string tenKilobytes;
    while (tenKilobytes.size() < 9900)
        tenKilobytes += "/home/user/Vemra Projects/src/MyEffect.cpp:12:5: warning: unused variable 'x' [-Wunused]\n";

    std::vector<double> times;
    bool realtime = false;
    {
        AudioSide audio (console.getPendingQueue());

        for (auto _ : state)
        {
            if (! flushing)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                continue;
            }

            now += 50.0;
            console.clear();
            console.getPendingQueue().write (tenKilobytes.c_str());
            benchmark::DoNotOptimize (console.flush());
        }

        times = std::move (audio.times);
        realtime = audio.isRealtime;
    }

    std::sort (times.begin(), times.end());
    const auto at = [&] (double q) { return times.empty() ? 0.0 : times[(size_t) (q * (double) (times.size() - 1))]; };
    state.counters["handovers"] = (double) times.size();
    state.counters["median_us"] = at (0.5);
    state.counters["p99_us"] = at (0.99);
    state.counters["max_us"] = times.empty() ? 0.0 : times.back();
    state.counters["over_5us"] = (double) (times.end() - std::upper_bound (times.begin(), times.end(), 5.0));
    state.counters["realtime"] = realtime ? 1.0 : 0.0;
}
BENCHMARK (consoleHandOver)->ArgName ("flushing10KB")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->MinTime (2.0);
