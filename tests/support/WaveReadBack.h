// A WAV file as an outside reader sees it: Python's wave module (Debian's python3) reads the
// format and the 16-bit samples, so a file the plug-in wrote is checked by other code than
// the JUCE reader that could share the writer's mistakes.
#pragma once

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace TestSupport
{
struct WaveReadBack
{
    int channels = 0, sampleWidth = 0, rate = 0, frames = 0;
    std::vector<int> samples; // interleaved
};

inline WaveReadBack readWithPython (const std::filesystem::path& file)
{
    const char* script = "import array, sys, wave\n"
                         "w = wave.open(sys.argv[1])\n"
                         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
                         "print(' '.join(map(str, array.array('h', w.readframes(w.getnframes())))))\n";
    const auto run = runTool ({ "python3", "-c", script, file.string() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    WaveReadBack result;
    std::istringstream text (run.output);
    text >> result.channels >> result.sampleWidth >> result.rate >> result.frames;
    for (int sample; text >> sample;)
        result.samples.push_back (sample);
    return result;
}
} // namespace TestSupport
