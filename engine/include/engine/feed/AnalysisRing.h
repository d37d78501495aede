// The single-producer single-consumer ring through which the audio path (and the live
// worker) hands played samples to the analysis views. Its layout is shared with the
// views, so records and header keep their order and widths.
#pragma once

#include <atomic>
#include <cstdint>

namespace Engine
{
struct AnalysisRecord
{
    float mono = 0.0f;
    float debug = 0.0f;
    double sampleRate = 44100.0;
    std::uint64_t framePosition = 0;
    bool hasDebug = false;
};

struct AnalysisRing
{
    static constexpr std::uint32_t capacity = 65536;

    AnalysisRecord records[capacity];
    std::atomic<std::uint32_t> readIndex { 0 };     // written by the reader
    std::atomic<std::uint32_t> writeIndex { 0 };    // a 16-bit ring position
    std::atomic<bool> enabled { false };            // set by the views while they want data
    std::atomic<std::uint64_t> dropped { 0 };       // frames that did not fit
    std::atomic<std::uint64_t> framePosition { 0 }; // running count of frames offered

    /** Producer side: counts the frames as offered and, while enabled and given channels,
        appends one record per frame (mono mix of channels 0 and 1, the debug sample while
        i < debugCount). When the ring fills, the rest of the frames are counted as dropped. */
    void push (const float* const* channels, int numChannels, int numFrames, const float* debug, int debugCount,
               double sampleRate) noexcept
    {
        const auto first = framePosition.fetch_add ((std::uint64_t) numFrames);

        if (! enabled.load() || numChannels <= 0 || numFrames <= 0)
            return;

        std::uint32_t write = writeIndex.load (std::memory_order_relaxed);
        const std::uint32_t read = readIndex.load (std::memory_order_acquire);

        for (int i = 0; i < numFrames; ++i)
        {
            const std::uint32_t next = (write + 1) % capacity;
            if (next == read)
            {
                dropped.fetch_add ((std::uint64_t) (numFrames - i));
                break;
            }

            auto& record = records[write];
            record.mono = numChannels == 1 ? channels[0][i] : (channels[0][i] + channels[1][i]) * 0.5f;
            record.hasDebug = debug != nullptr && i < debugCount;
            record.debug = record.hasDebug ? debug[i] : 0.0f;
            record.sampleRate = sampleRate;
            record.framePosition = first + (std::uint64_t) i;
            write = next;
        }

        writeIndex.store (write, std::memory_order_release);
    }
};
} // namespace Engine
