// A sound card's audio thread for the transport tests: blocks of 256 frames at 48 kHz, each
// handed to the processor when its time has come, so the recorder's disk thread keeps up as
// it does in a host. The input is silence, or while `sounding` a signal of 16-bit steps (sums
// and the echo's halves and quarters of it stay exact in float). Every block's input and
// output are kept; other threads wait for blocks through a counter, never by sleeping.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>
#include <vector>

class PacedAudioThread
{
public:
    static constexpr int blockFrames = 256;
    static constexpr double sampleRate = 48000.0;

    /** Starts playing into the processor, which must be prepared for blockFrames at
        sampleRate; keeps at most capacity blocks, then stops. */
    PacedAudioThread (juce::AudioProcessor& processor, int capacity);
    /** Stops the thread. */
    ~PacedAudioThread();

    PacedAudioThread (const PacedAudioThread&) = delete;
    PacedAudioThread& operator= (const PacedAudioThread&) = delete;

    /** Ends the blocks and waits for the thread. */
    void stop();

    /** The input of the blocks from the next one on. */
    void setSounding (bool shouldSound) noexcept { sounding.store (shouldSound); }

    /** Waits until count more blocks are played than now (or the thread has ended) and
        returns how many are played then. */
    int waitForBlocks (int count) const;
    /** The number of blocks played; those before it may be read. */
    int blocksPlayed() const noexcept { return played.load (std::memory_order_acquire); }
    /** The first block that sounded, or -1. */
    int firstSoundingBlock() const noexcept { return firstSounding.load (std::memory_order_acquire); }

    /** Frame i of a played block's input and output, on channel 0 or 1. */
    float input (int block, int channel, int i) const { return inputs[index (block, channel, i)]; }
    float output (int block, int channel, int i) const { return outputs[index (block, channel, i)]; }

    /** The signal of the sounding input at a frame of the run. */
    static float signal (int channel, long frame) noexcept
    {
        return (float) ((frame * 7 + channel * 311) % 1201 - 600) / 32768.0f;
    }

private:
    void run (juce::AudioProcessor& processor);
    void ring() noexcept
    {
        bell.fetch_add (1);
        bell.notify_all();
    }
    static size_t index (int block, int channel, int i) noexcept
    {
        return ((size_t) block * 2 + (size_t) channel) * blockFrames + (size_t) i;
    }

    const int capacity;
    std::vector<float> inputs, outputs;
    std::atomic<bool> running { true }, sounding { false };
    std::atomic<int> played { 0 }, firstSounding { -1 };
    std::atomic<int> bell { 0 }; // rings after every block and when the thread ends
    std::thread thread;
};
