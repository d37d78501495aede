#include "engine/sources/Recorder.h"

namespace Engine
{
Recorder::Recorder (juce::CriticalSection& lockOfBlock, ConsoleQueue& consoleQueue)
    : blockLock (lockOfBlock), console (consoleQueue)
{
    thread.startThread();
}

Recorder::~Recorder()
{
    stop();
    thread.stopThread (2000);
}

Platform::Result<void> Recorder::open (const juce::File& file, double sampleRate, int firstState)
{
    // Opened where it stands and emptied rather than deleted and made again: between the two,
    // another instance could claim the name the caller chose for this recording.
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    auto opened = stream->getStatus();
    if (opened.wasOk() && ! stream->setPosition (0))
        opened = juce::Result::fail ("it cannot be rewound");
    if (opened.wasOk())
        opened = stream->truncate();
    if (opened.failed())
        return Platform::Failure { "Could not write " + file.getFullPathName().toStdString() + ": "
                                   + opened.getErrorMessage().toStdString() };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return Platform::Failure { "Could not write a WAV file at " + juce::String (sampleRate).toStdString()
                                   + " Hz to " + file.getFullPathName().toStdString() };
    stream.release(); // the writer owns it now

    auto next = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), thread, 32768);
    juce::int64 dropped = 0;

    // One swap under the lock the audio thread holds for a whole block: the previous writer
    // is never written to again once this returns, and no block falls between the two. An
    // impulse asked for here is carried by the first block that sees the new writer.
    {
        const juce::ScopedLock lock (blockLock);
        activeWriter.exchange (next.get());
        dropped = droppedSamples.exchange (0);
        state = firstState;
        samplesWritten = 0.0;
        lastLoudTime = 0.0;
    }

    std::swap (threadedWriter, next);
    finish (std::move (next), dropped);
    return {};
}

void Recorder::stop()
{
    juce::int64 dropped = 0;

    {
        const juce::ScopedLock lock (blockLock);
        activeWriter.exchange (nullptr);
        dropped = droppedSamples.exchange (0);
    }

    finish (std::move (threadedWriter), dropped);
    state = 0;
}

void Recorder::finish (std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer, juce::int64 dropped)
{
    // Deleting the writer waits until the recorder thread has written what it holds and
    // closes the file.
    writer.reset();

    if (dropped > 0)
        console.write (("NB: the recording lost " + juce::String (dropped) + " samples: the disk writer fell behind.\n")
                           .toRawUTF8());
}

Recorder::SourceTurn Recorder::takeSourceTurn() noexcept
{
    const int current = state.load();

    if (current == 3 && activeWriter.load() != nullptr)
    {
        state = 4;
        return SourceTurn::impulse;
    }

    return current >= 3 ? SourceTurn::quiet : SourceTurn::play;
}

void Recorder::feed (juce::AudioBuffer<float>& buffer, int start, int numSamples, float peak,
                     double sampleRate) noexcept
{
    auto* writer = activeWriter.load();
    if (writer == nullptr)
        return;

    if (state == 1 && peak > 0.0f)
    {
        state = 2;
        lastLoudTime = 0.0;
    }

    const int current = state.load();

    if (current > 1)
    {
        const float* channels[] = { buffer.getReadPointer (0, start),
                                    buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1), start) };

        // The recorder thread fell behind: the block is lost, and stop says so.
        if (! writer->write (channels, numSamples))
            droppedSamples += numSamples;

        samplesWritten += numSamples;
    }

    if (current == 4)
    {
        if (buffer.getMagnitude (start, numSamples) > 0.01f)
        {
            lastLoudTime = samplesWritten.load();
        }
        else if (samplesWritten >= lastLoudTime + sampleRate)
        {
            // Closing the file would wait for the disk: the writer is only detached here,
            // and stop on the message thread finishes it.
            activeWriter.store (nullptr);
            state = 5;
        }
    }

    if (current > 2)
        buffer.applyGain (start, numSamples, 0.1f);
}
} // namespace Engine
