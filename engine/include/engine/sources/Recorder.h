// The recorder of what the block path plays: a 16-bit stereo WAV file written by a threaded
// writer, and the impulse response measurement on top of it. The audio thread feeds it; the
// message thread starts and stops it, swapping the writer under the lock the blocks run under.
#pragma once

#include "engine/feed/ConsoleQueue.h"
#include "platform/Result.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace Engine
{
class Recorder
{
public:
    /** blockLock is the one the audio thread holds for a whole block; console receives the
        notes about samples the writer could not take. */
    Recorder (juce::CriticalSection& blockLock, ConsoleQueue& console);
    ~Recorder();

    /** Opens a 2-channel 16-bit WAV file at that rate and arms the recorder (state 1). The
        file's content is replaced in place: a file that exists keeps its name, so a name the
        caller claimed stays its own. Fails, saying why and changing nothing, when the file or
        its writer cannot be made. A recording under way is handed over without a gap. */
    Platform::Result<void> start (const juce::File& file, double sampleRate) { return open (file, sampleRate, 1); }
    /** As start, but the writer is attached already asking for the impulse (state 3): the
        next block carries it, whatever the input, and its response is written from there. */
    Platform::Result<void> startImpulse (const juce::File& file, double sampleRate)
    {
        return open (file, sampleRate, 3);
    }
    /** Detaches the writer, writes what it still holds, closes the file and sets state 0. */
    void stop();

    /** Moves a writing recorder (state 2) to 3; ignored in every other state. */
    void requestImpulse() noexcept
    {
        int writing = 2;
        state.compare_exchange_strong (writing, 3);
    }

    /** 0 off, 1 armed, 2 writing, 3 impulse requested, 4 writing the impulse's response,
        5 impulse response complete (the writer is detached; stop closes the file). */
    int getState() const noexcept { return state.load(); }
    double getSamplesWritten() const noexcept { return samplesWritten; }

    // Audio thread.
    /** Whether the recorder waits for the first sound to start writing. */
    bool isWaitingForSound() const noexcept { return state.load() == 1 && activeWriter.load() != nullptr; }
    /** What the test source does in a block: it plays, gives way to a requested impulse
        that the block now carries (state 3 to 4), or stays quiet while the response records. */
    enum class SourceTurn
    {
        play,
        impulse,
        quiet
    };
    SourceTurn takeSourceTurn() noexcept;
    /** Writes the block's frames and moves the state machine on; peak is the loudness that
        starts an armed recording. A block of the impulse's response is then turned down. */
    void feed (juce::AudioBuffer<float>& buffer, int start, int numSamples, float peak, double sampleRate) noexcept;

private:
    Platform::Result<void> open (const juce::File& file, double sampleRate, int firstState);
    void finish (std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer, juce::int64 droppedSamples);

    juce::CriticalSection& blockLock;
    ConsoleQueue& console;
    juce::TimeSliceThread thread { "Audio Recorder Thread" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    std::atomic<int> state { 0 };
    std::atomic<double> samplesWritten { 0.0 }; // the window reads it while the audio thread counts
    std::atomic<double> lastLoudTime { 0.0 };   // per recorder: instances must not share it
    std::atomic<juce::int64> droppedSamples { 0 };

    JUCE_DECLARE_NON_COPYABLE (Recorder)
};
} // namespace Engine
