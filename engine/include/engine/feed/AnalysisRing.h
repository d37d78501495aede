// The single-producer single-consumer ring through which the audio path (and the live
// worker) hands played samples to the analysis views. Its layout is shared with the
// views, so records and header keep their order and widths; the read index (the views')
// and the write index (the producer's, with the fields only the producer writes) sit on
// cache lines of their own, so neither side's stores pull the other's line away.
#pragma once

#include <algorithm>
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

struct alignas (64) AnalysisRing
{
    static constexpr std::uint32_t capacity = 65536;
    static constexpr std::uint32_t mask = capacity - 1;

    AnalysisRecord records[capacity];
    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };  // written by the reader
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 }; // a 16-bit ring position
    std::atomic<bool> enabled { false };                      // set by the views while they want data
    std::atomic<std::uint64_t> dropped { 0 };                 // frames that did not fit
    std::atomic<std::uint64_t> framePosition { 0 };           // running count of frames offered

    /** Producer side: counts the frames as offered and, while enabled and given channels,
        appends one record per frame (mono mix of channels 0 and 1, the debug sample while
        i < debugCount). When the ring fills, the rest of the frames are counted as dropped. */
    void push (const float* const* channels, int numChannels, int numFrames, const float* debug, int debugCount,
               double sampleRate) noexcept
    {
        const auto first = framePosition.fetch_add ((std::uint64_t) numFrames, std::memory_order_relaxed);

        if (! enabled.load (std::memory_order_relaxed) || numChannels <= 0 || numFrames <= 0)
            return;

        const std::uint32_t write = writeIndex.load (std::memory_order_relaxed);
        const std::uint32_t read = readIndex.load (std::memory_order_acquire);
        // One slot stays free, so that a full ring is told from an empty one.
        const int room = (int) ((read - write - 1u) & mask);
        const int taken = std::min (numFrames, room);
        const int withDebug = debug != nullptr ? std::clamp (debugCount, 0, taken) : 0;
        const float* left = channels[0];
        const float* right = channels[numChannels == 1 ? 0 : 1];

        for (int i = 0; i < taken; ++i)
        {
            auto& record = records[(write + (std::uint32_t) i) & mask];
            record.mono = numChannels == 1 ? left[i] : (left[i] + right[i]) * 0.5f;
            record.hasDebug = i < withDebug;
            record.debug = i < withDebug ? debug[i] : 0.0f;
            record.sampleRate = sampleRate;
            record.framePosition = first + (std::uint64_t) i;
        }

        if (taken < numFrames)
            dropped.fetch_add ((std::uint64_t) (numFrames - taken), std::memory_order_relaxed);

        writeIndex.store ((write + (std::uint32_t) taken) & mask, std::memory_order_release);
    }
};
} // namespace Engine
