// A stand-in for the debug harness: a forked copy of the test process that opens the
// debugger's shared block by its name, as the real harness does, and answers every block
// handed over with a processing function the test chooses.
#pragma once

#include "engine/debug/DebugSharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace EngineTests
{
/** The fixed processing of the tests: output 0 is input 0 doubled, output 1 is input 1 plus
    control 0; control 1 becomes the number of events the block carried and control 2 the
    block's number; the debug audio is input 0 negated; the text lists each event as
    "kind:first " . */
inline void doubleTheBlock (Debug::State& state, std::uint32_t number)
{
    auto& slot = state.processAudio[state.getProcessAudioIndex()];
    const int frames = std::clamp (slot.frames, 0, Debug::maxFrames);

    auto& debugRecord = state.debugAudio[state.getDebugAudioIndex()];
    for (int i = 0; i < frames; ++i)
    {
        debugRecord.samples[i] = -slot.channels[0][i];
        slot.channels[0][i] *= 2.0f;
        slot.channels[1][i] += state.controls[0];
    }

    const int count = state.getEventCount();
    std::string listed;
    for (int i = 0; i < count; ++i)
        listed += std::to_string (state.events[i].kind) + ":" + std::to_string (state.events[i].arguments[0]) + " ";

    std::memcpy (state.text, listed.data(), listed.size());
    state.textLength = listed.size();
    state.controls[1] = (float) count;
    state.controls[2] = (float) number;
}

class FakeHarness
{
public:
    /** Decides what to do with one block: returns true to report it done at once. */
    using Processing = std::function<bool (Debug::State&, std::uint32_t number)>;

    /** Forks the harness; it opens the block named `blockName` and then serves blocks
        until this object ends it. isReady() tells whether the open worked. */
    explicit FakeHarness (const std::string& blockName, Processing processing = defaultProcessing())
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;

        std::fflush (nullptr);
        child = ::fork();
        if (child == 0)
        {
            ::close (ready[0]);
            ::alarm (120);
            ::_exit (serve (blockName, processing, ready[1]));
        }

        ::close (ready[1]);
        readyRead = ready[0];
    }

    /** Ends the harness, wherever it is. */
    ~FakeHarness()
    {
        if (readyRead >= 0)
            ::close (readyRead);

        if (child <= 0)
            return;

        ::kill (child, SIGKILL);
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {}
    }

    FakeHarness (const FakeHarness&) = delete;
    FakeHarness& operator= (const FakeHarness&) = delete;

    /** True once the harness has opened the block; waits up to 20 seconds for it. */
    bool isReady()
    {
        if (child <= 0 || readyRead < 0)
            return false;

        pollfd descriptor { readyRead, POLLIN, 0 };
        char byte = 0;
        return ::poll (&descriptor, 1, 20000) == 1 && ::read (readyRead, &byte, 1) == 1 && byte == 'y';
    }

    static Processing defaultProcessing()
    {
        return [] (Debug::State& state, std::uint32_t number) {
            doubleTheBlock (state, number);
            return true;
        };
    }

private:
    static int serve (const std::string& blockName, const Processing& processing, int readyWrite)
    {
        Debug::SharedMemory<Debug::State> block (blockName);
        const bool opened = block.open();
        const char answer = opened ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (readyWrite, &answer, 1);
        ::close (readyWrite);
        if (! opened)
            return 10;

        std::uint32_t last = 0;
        for (;;)
        {
            const auto number = block.waitForStart (last, std::chrono::steady_clock::now() + std::chrono::seconds (60));
            if (! number)
                return 11;

            last = *number;
            if (processing (*block.get(), last))
                block.signalEnd (last);
        }
    }

    pid_t child = -1;
    int readyRead = -1;
};
} // namespace EngineTests
