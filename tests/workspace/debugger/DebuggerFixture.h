// The step debugger on real parts: a debug build of a real effect loaded into the real
// processor, the driver's line debugger on Debian's liblldb and lldb-server, the harness,
// and an audio thread that plays the processor in 512-frame blocks paced at 48 kHz while
// the test ticks the debugger as the window's timer would.
#pragma once

#include "../BuildFixture.h"

#include "support/Sanitizers.h"
#include "workspace/build/Builder.h"
#include "workspace/debugger/Debugger.h"

#include "engine/debug/DebugSharedMemory.h"
#include "engine/debug/DebugState.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace WorkspaceTest
{
/** True when this process may trace a child of its own, as the line debugger must. */
inline bool ptraceWorks()
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::pause();
        ::_exit (0);
    }
    if (child < 0)
        return false;

    const bool seized = ::ptrace (PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    return seized;
}

/** The command lines of the running processes that hold `text`. */
inline std::vector<std::string> processesHolding (const std::string& text)
{
    std::vector<std::string> found;
    auto* folder = ::opendir ("/proc");
    if (folder == nullptr)
        return found;

    while (auto* entry = ::readdir (folder))
    {
        const std::string name = entry->d_name;
        if (name.find_first_not_of ("0123456789") != std::string::npos || name == std::to_string (::getpid()))
            continue;

        std::ifstream in ("/proc/" + name + "/cmdline", std::ios::binary);
        std::string line ((std::istreambuf_iterator<char> (in)), {});
        std::replace (line.begin(), line.end(), '\0', ' ');

        std::ifstream stat ("/proc/" + name + "/stat");
        std::string statLine;
        std::getline (stat, statLine);
        const auto state = statLine.find (") ");
        const bool zombie = state != std::string::npos && statLine[state + 2] == 'Z';

        if (! zombie && line.find (text) != std::string::npos)
            found.push_back (name + ": " + line);
    }
    ::closedir (folder);
    return found;
}

/** The ids of the running processes whose parent is `parent`. */
inline std::vector<int> processesWithParent (std::uint32_t parent)
{
    std::vector<int> found;
    auto* folder = ::opendir ("/proc");
    if (folder == nullptr)
        return found;

    while (auto* entry = ::readdir (folder))
    {
        const std::string name = entry->d_name;
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        std::ifstream stat ("/proc/" + name + "/stat");
        std::string line;
        std::getline (stat, line);
        const auto end = line.rfind (") ");
        if (end == std::string::npos)
            continue;

        std::istringstream fields (line.substr (end + 2));
        char state = 0;
        std::uint32_t parentId = 0;
        fields >> state >> parentId;
        if (parentId == parent && state != 'Z')
            found.push_back (std::stoi (name));
    }
    ::closedir (folder);
    return found;
}

/** True while process `id` exists and has not ended. */
inline bool isRunning (int id)
{
    std::ifstream stat ("/proc/" + std::to_string (id) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto end = line.rfind (") ");
    return end != std::string::npos && line[end + 2] != 'Z';
}

/** Plays the processor from its own thread as a host would: 512-frame blocks of a ramp,
    one every 512 / 48000 s, keeping the last block's output and how long blocks took. */
class PacedAudio
{
public:
    static constexpr int blockSize = 512;
    static constexpr double rate = 48000.0;

    explicit PacedAudio (Engine::PluginAudioProcessor& processorToPlay, Debug::State* sharedBlock = nullptr)
        : processor (processorToPlay), block (sharedBlock)
    {
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudio() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    static float inputAt (int i) { return 0.001f * (float) (i + 1); }

    /** The last block's left output, once a block has been played since the call before. */
    std::vector<float> takeLastOutput()
    {
        std::lock_guard<std::mutex> hold (lock);
        return std::exchange (lastOutput, {});
    }

    static std::chrono::nanoseconds threadCpuTime()
    {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds (now.tv_sec) + std::chrono::nanoseconds (now.tv_nsec);
    }

    /** The longest block, charged as run() says. */
    double longestMilliseconds() const { return longest.load() / 1000.0; }
    double longestStoppedMilliseconds() const { return longestStopped.load() / 1000.0; }
    int blocksPlayed() const { return played.load(); }
    bool isRealTime() const { return realTime.load(); }

private:
    void run()
    {
        // A host's audio thread runs at a real-time priority; where this process may not
        // have one, the times say so.
        sched_param priority {};
        priority.sched_priority = 10;
        realTime = ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &priority) == 0;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputAt (i));

            const bool stoppedBefore = block != nullptr && (block->loadFlags() & Debug::stoppedFlag) != 0;
            const auto budget = (std::int64_t) (1.0e6 * blockSize / rate);
            const auto cpuBefore = threadCpuTime();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const auto took = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now()
                                                                                     - start)
                                  .count();
            const auto cpu =
                std::chrono::duration_cast<std::chrono::microseconds> (threadCpuTime() - cpuBefore).count();
            const bool stoppedAfter = block != nullptr && (block->loadFlags() & Debug::stoppedFlag) != 0;

            // A block that waited out its time is charged that time and the work it did: how
            // late the kernel wakes a sleeper after its deadline is the machine's, not ours.
            const auto charged = took > budget ? std::min<std::int64_t> (took, budget + cpu) : took;
            longest = std::max<std::int64_t> (longest.load(), charged);
            if (stoppedBefore && stoppedAfter)
                longestStopped = std::max<std::int64_t> (longestStopped.load(), took);
            ++played;

            {
                std::lock_guard<std::mutex> hold (lock);
                lastOutput.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    Engine::PluginAudioProcessor& processor;
    Debug::State* block;
    std::thread thread;
    std::atomic<bool> running { true };
    std::mutex lock;
    std::vector<float> lastOutput;
    std::atomic<std::int64_t> longest { 0 }, longestStopped { 0 };
    std::atomic<int> played { 0 };
    std::atomic<bool> realTime { false };
};

class DebuggerFixture : public BuildFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ptraceWorks()) << "this machine does not let a process trace its children (ptrace): the "
                                       "step debugger cannot run here";
        BuildFixture::SetUp();
        if (HasFatalFailure())
            return;
        processor.setRateAndBufferSizeDetails (PacedAudio::rate, PacedAudio::blockSize);
        processor.prepareToPlay (PacedAudio::rate, PacedAudio::blockSize);
    }

    /** Builds `source` as MyEffect.cpp for debugging and loads it; without a source, the
        installed template effect (MyEffect.v, in the SDK's DSP language). */
    void buildForDebugging (const juce::String& source = {})
    {
        if (source.isNotEmpty())
        {
            ASSERT_TRUE (Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.v").deleteFile()
                         || ! Toolchain::getProjectsSourceFolder().getChildFile ("MyEffect.v").exists());
            writeSource ("MyEffect.cpp", source);
        }
        project = std::make_unique<Code::ProjectRecord> (0);
        const int language = source.isEmpty() ? Code::Builder::dspLanguage : 0;
        Code::Builder builder (*project, Code::Builder::debugBuild | language, &host);
        runBuild (builder);
        ASSERT_FALSE (builder.hasFailed()) << builder.getLog();
        ASSERT_TRUE (host.isPluginLoaded());
    }

    /** Ticks the debugger (every 10 ms, as often as the window's timer or more) until
        `done` holds; false after `seconds`. Keeps everything the debugger printed. */
    template <typename Condition>
    bool tickUntil (Code::Debugger& debugger, Condition done, int seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            ended = ended || debugger.advance();
            output += debugger.takeOutput();
            if (done())
                return true;
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    static std::uint32_t flagsOf (Code::Debugger& debugger)
    {
        return debugger.getSharedBlock() != nullptr ? debugger.getSharedBlock()->loadFlags() : 0u;
    }

    /** Releases the debugging step and ticks the run to its end. */
    void stopRun (Code::Debugger& debugger)
    {
        debugger.detachIfDebugging();
        EXPECT_TRUE (tickUntil (debugger, [this] { return ended; })) << output;
    }

    /** Debugs the build loaded into `played` (through `debuggedHost`) while a paced thread
        plays it: a breakpoint on `line` of `source` stops the harness there, with the file's
        name, the line and "Debugging paused."; disabled and resumed, the harness plays blocks
        that `isExpected` accepts; then the run is stopped. */
    template <typename Check>
    void stopOnLineThenPlay (Code::Host& debuggedHost, Engine::PluginAudioProcessor& played, const juce::File& source,
                             int line, Check isExpected)
    {
        Code::Debugger debugger (*project, Code::Builder::debugBuild, &debuggedHost);
        PacedAudio audio (played, debugger.getSharedBlock());
        ASSERT_TRUE (tickUntil (debugger, [&] { return debugger.getDebuggerProcessId() != 0; })) << output;
        debugger.setBreakpointEnabled (source, line, true);

        ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & Debug::pausedFlag) != 0; })) << output;
        EXPECT_EQ (debugger.getStopFile(), source.getFileName());
        EXPECT_EQ (debugger.getStopLine(), line);
        EXPECT_EQ (debugger.getStatusText(), "Debugging paused.");

        debugger.setBreakpointEnabled (source, line, false);
        debugger.resume();
        ASSERT_TRUE (tickUntil (debugger, [&] { return (flagsOf (debugger) & 0xffu) == 0; })) << output;
        std::vector<float> block;
        EXPECT_TRUE (tickUntil (debugger, [&] {
            block = audio.takeLastOutput();
            return isExpected (block);
        })) << "the harness plays what the sound makes";

        stopRun (debugger);
        audio.stop();
    }

    std::unique_ptr<Code::ProjectRecord> project;
    juce::String output;
    bool ended = false;
};
} // namespace WorkspaceTest
