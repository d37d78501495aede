// The single-producer single-consumer ring through which the audio path (and the live
// worker) hands played samples to the analysis views. Its layout is shared with the
// views, so records and header keep their order and widths.
#pragma once

#include <atomic>
#include <cstdint>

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
    std::atomic<std::uint32_t> readIndex { 0 };    // written by the reader
    std::atomic<std::uint32_t> writeIndex { 0 };   // a 16-bit ring position
    std::atomic<bool> enabled { false };           // set by the views while they want data
    std::atomic<std::uint64_t> dropped { 0 };      // frames that did not fit
    std::atomic<std::uint64_t> framePosition { 0 };// running count of frames offered
};
