/*
 * Runs the paced audio thread. The constructor sizes the input and output stores for capacity
 * blocks of two channels and then starts run. Run sleeps until each block is due, fills the block
 * with silence or the signal, hands it to the processor, and stores both sides. It then publishes
 * the count and rings the bell, which waitForBlocks sleeps on. stop clears running, so run ends
 * after its current block, and then joins; the destructor calls stop.
 */
#include "PacedAudioThread.h"

#include <chrono>

PacedAudioThread::PacedAudioThread (juce::AudioProcessor& processor, int blocks)
    : capacity (blocks), inputs ((size_t) blocks * 2 * blockFrames), outputs ((size_t) blocks * 2 * blockFrames)
{
    // The thread starts in the body, after every member is built, because run writes into the
    // vectors and atomics at once.
    thread = std::thread ([this, &processor] { run (processor); });
}

PacedAudioThread::~PacedAudioThread() { stop(); }

void PacedAudioThread::stop()
{
    running.store (false);
    if (thread.joinable())
        thread.join();
}

int PacedAudioThread::waitForBlocks (int count) const
{
    const int target = blocksPlayed() + count;
    for (;;)
    {
        // The bell is read first: a block or the end that comes after the checks rings it anew.
        const int rung = bell.load();
        if (blocksPlayed() >= target || ! running.load())
            return blocksPlayed();
        bell.wait (rung);
    }
}

void PacedAudioThread::run (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockFrames);
    juce::MidiBuffer midi;
    // A block lasts 256 / 48000 s, about 5.33 ms, and block 10 is due 53.3 ms after start; being
    // absolute, a late block does not push the later ones back.
    const auto period = std::chrono::duration<double> (blockFrames / sampleRate);
    const auto start = std::chrono::steady_clock::now();

    for (int block = 0; block < capacity && running.load(); ++block)
    {
        // A sound card asks for the next block when its time has come.
        std::this_thread::sleep_until (
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * block));

        const bool sound = sounding.load();
        if (sound && firstSounding.load() < 0)
            firstSounding.store (block, std::memory_order_release);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockFrames; ++i)
            {
                // The frame counts from the run's start, so frame 3 of block 2 on channel 1 is
                // signal (1, 515) whether or not earlier blocks sounded.
                const float in = sound ? signal (channel, (long) block * blockFrames + i) : 0.0f;
                buffer.setSample (channel, i, in);
                inputs[index (block, channel, i)] = in;
            }

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockFrames; ++i)
                outputs[index (block, channel, i)] = buffer.getSample (channel, i);

        // Release comes after the stores, so a reader that acquires played also sees this block's
        // input and output.
        played.store (block + 1, std::memory_order_release);
        ring();
    }

    // Also reached when capacity runs out, so waiters wake and return.
    running.store (false);
    ring();
}
