#include "engine/debug/DebugInstance.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace Debug
{
namespace
{
using Clock = SharedMemory<State>::Clock;

constexpr int numChannels = 2;

// A harness that answers no block for this long is taken as hung.
constexpr auto hungAfter = std::chrono::milliseconds (1000);

// No watching before the sleep by default: engine_benchmarks' roundTripPerBlock found
// no steady gain from 30 us of it (the median was 3 to 5 us either way), and it would
// spend the audio thread's time on every block.
std::atomic<std::int64_t> answerSpinNanoseconds { 0 };

// The audio thread reports with one write of a fixed text: no formatting, no buffer, no
// lock of the C library.
template <std::size_t size>
void say (const char (&text)[size]) noexcept
{
    [[maybe_unused]] const auto written = ::write (STDOUT_FILENO, text, size - 1);
}

// Copies channels 0 and 1 of the input to the output (silence where there is no input).
void passThrough (const float* const* inputs, float* const* outputs, int offset, int frames) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* out = outputs[channel] + offset;
        const float* in = inputs != nullptr && inputs[channel] != nullptr ? inputs[channel] + offset : nullptr;

        if (in == nullptr)
            std::fill_n (out, frames, 0.0f);
        else if (in != out)
            std::memmove (out, in, (std::size_t) frames * sizeof (float));
    }
}

Clock::time_point deadlineFor (Clock::time_point start, int frames, double sampleRate) noexcept
{
    // A rate that is not a rate must not turn the budget into forever.
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    return start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (frames / rate));
}

// A voice record that the harness has marked ended: a voice render whose byte +16 it
// cleared, or a note stop whose third word it cleared.
bool endsItsVoice (EventRecord& record) noexcept
{
    switch ((EventKind) readShared (record.kind))
    {
        case EventKind::renderVoice: return readShared (record.more[0]) == 0;
        case EventKind::noteStop: return readShared (record.arguments[2]) == 0;
        default: return false;
    }
}

// A mark speaks for the note its voice played when the record was made. A voice that starts
// again later in the block (stopped first by a reset or stolen for a newer note) plays
// another note, which the mark does not end.
void endVoices (State& state, Instance::Host& host) noexcept
{
    const int count = state.getEventCount();
    std::array<int, maxVoices> lastStart;
    lastStart.fill (-1);
    for (int i = 0; i < count; ++i)
        if (const auto voice = readShared (state.events[i].arguments[0]);
            (EventKind) readShared (state.events[i].kind) == EventKind::noteStart && voice < (std::uint32_t) maxVoices)
            lastStart[voice] = i;

    for (int i = 0; i < count; ++i)
    {
        auto& record = state.events[i];
        if (! endsItsVoice (record))
            continue;

        if (const auto voice = readShared (record.arguments[0]);
            voice < (std::uint32_t) maxVoices && i > lastStart[voice])
            host.endVoice ((int) voice);
    }
}
} // namespace

Instance::~Instance() { exclusion.lock(); }

void Instance::attach (SharedMemory<State>* sharedBlock)
{
    wait (-1);
    block.store (sharedBlock, std::memory_order_release);
    missingSince = {};
    release();
}

void Instance::setAnswerSpin (std::chrono::nanoseconds spin) noexcept { answerSpinNanoseconds.store (spin.count()); }

bool Instance::wait (int milliseconds)
{
    return milliseconds == 0 ? exclusion.tryLock() : exclusion.lock (milliseconds);
}

void Instance::release() { exclusion.unlock(); }

bool Instance::appendEvent (const EventRecord& record) noexcept
{
    auto* shared = getBlock();
    return shared != nullptr && shared->get() != nullptr && shared->get()->appendEvent (record);
}

bool Instance::runRoundTrip (const AudioBlock& audio, Host& host) noexcept
{
    auto* shared = getBlock();
    if (shared == nullptr || shared->get() == nullptr || audio.outputs == nullptr)
        return false;

    // A slot holds 16,384 samples a channel: a longer host block goes through in pieces,
    // each with its own share of the block's time.
    bool succeeded = true;
    for (int offset = 0; offset < audio.numSamples; offset += maxFrames)
        succeeded = exchangePiece (*shared, audio, offset, std::min (maxFrames, audio.numSamples - offset), host)
            && succeeded;

    return succeeded;
}

bool Instance::exchangePiece (SharedMemory<State>& shared, const AudioBlock& audio, int offset, int frames,
                              Host& host) noexcept
{
    const auto start = Clock::now();
    auto& state = *shared.get();
    const auto flags = state.loadFlags();

    if ((flags & (stoppedFlag | pausedFlag)) != 0)
    {
        missingSince = {};
        state.clearEvents();
        passThrough (audio.inputs, audio.outputs, offset, frames);

        // The block's share of the slot only: clearing all of it would bring its untouched
        // pages in on the audio thread (dozens of page faults on the first stopped block).
        auto& slot = state.processAudio[state.getProcessAudioIndex()];
        for (auto& channel : slot.channels)
            std::fill_n (channel, frames, 0.0f);
        return true;
    }

    // Each hand-over takes the other slot and record, so a harness that is still busy with
    // a block it was given before never writes into the one that is handed over now.
    const int slotIndex = 1 - state.getProcessAudioIndex();
    auto& slot = state.processAudio[slotIndex];
    auto& debugRecord = state.debugAudio[slotIndex];
    slot.state = 2;
    slot.frames = frames;
    debugRecord.state = 1;
    debugRecord.frames = frames;

    if ((flags & passThroughFlags) != 0)
    {
        passThrough (audio.inputs, audio.outputs, offset, frames);
        state.clearEvents();
        return false;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* in = audio.inputs != nullptr ? audio.inputs[channel] : nullptr;
        if (in == nullptr)
            std::fill_n (slot.channels[channel], frames, 0.0f);
        else
            std::memcpy (slot.channels[channel], in + offset, (std::size_t) frames * sizeof (float));
    }

    std::fill_n (debugRecord.samples, frames, 0.0f);

    for (int i = 0; i < numControls; ++i)
        state.controls[i] = host.getDebugControl (i);

    state.appendEvent (makeEvent (audio.processKind, (std::uint32_t) frames));
    state.currentProcessAudio = slotIndex;
    state.currentDebugAudio = slotIndex;

    const auto number = shared.signalStart();
    const auto spin = std::chrono::nanoseconds (answerSpinNanoseconds.load (std::memory_order_relaxed));

    if (! shared.waitForEnd (number, deadlineFor (start, frames, audio.sampleRate),
                             std::chrono::duration_cast<Clock::duration> (spin)))
    {
        // The block goes out without the harness; its answer, when it comes, carries this
        // block's number and is passed over, and the next block is handed over anew.
        if ((state.loadFlags() & (stoppedFlag | pausedFlag)) != 0)
        {
            say ("Process aborted.\n");
            missingSince = {};
        }
        else
        {
            if (missingSince == Clock::time_point {})
                missingSince = start;

            if (Clock::now() - missingSince >= hungAfter)
            {
                say ("Process timed out.\n");
                state.setFlags (timedOutFlag);
                missingSince = {};
            }
        }

        passThrough (audio.inputs, audio.outputs, offset, frames);
        state.clearEvents();
        return true;
    }

    missingSince = {};

    if ((state.loadFlags() & exceptionFlag) == 0)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            std::memcpy (audio.outputs[channel] + offset, slot.channels[channel],
                         (std::size_t) frames * sizeof (float));

        for (int i = 0; i < numControls; ++i)
            if (const float value = readShared (state.controls[i]); std::isfinite (value))
                host.setDebugControl (i, value);
    }

    if (audio.processKind == EventKind::synthProcess)
        endVoices (state, host);

    state.clearEvents();
    return true;
}
} // namespace Debug
