// The speed comparisons of TimeBlocksBenchmark.cpp and OscillatorBenchmark.cpp are only fair
// when each hand-written twin computes what its library form computes. These tests play both
// over the same noise and require the same samples, within the rounding of one conversion
// where a twin converts a different but equal expression.
#include "OscillatorTwins.h"
#include "TimeBlocksTwins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** The outputs of a sound-like object over blocks of the benchmarks' noise. */
std::vector<float> play (BenchmarkSound::SoundLike& sound, int blocks)
{
    const auto input = BenchmarkSound::noiseBlock();
    std::vector<float> output;
    for (int b = 0; b < blocks; ++b)
        for (float x : input)
        {
            sound.in = x;
            sound.process();
            output.push_back (sound.out);
        }
    return output;
}

struct Pair
{
    std::string name;
    std::function<std::unique_ptr<BenchmarkSound::SoundLike>()> library, hand;
    float tolerance;
};

template <class T>
std::function<std::unique_ptr<BenchmarkSound::SoundLike>()> maker()
{
    return [] { return std::make_unique<T>(); };
}

TEST (HandWrittenTwins, computeTheSameSamplesAsTheLibraryFormsTheyAreTimedAgainst)
{
    using namespace Twins;
    const std::vector<Pair> pairs = {
        { "delay, fractional time", maker<FractionalDelay>(), maker<FractionalDelayByHand>(), 0 },
        { "delay, whole tap", maker<WholeTap>(), maker<WholeTapByHand>(), 0 },
        { "envelope segment", maker<EnvelopeSegment>(), maker<EnvelopeSegmentByHand>(), 1e-8f },
        { "ADSR sustaining", maker<Sustaining>(), maker<SustainingByHand>(), 0 },
        { "Basic sine", maker<Playing<Basic::Sine>>(), maker<BasicSineByHand>(), 0 },
        { "Basic saw", maker<Playing<Basic::Saw>>(), maker<BasicSawByHand>(), 0 },
        { "Fast sine", maker<Playing<Fast::Sine>>(), maker<FastSineByHand>(), 0 },
        { "OSM saw", maker<Playing<OSM::Saw>>(), maker<OsmSawByHand>(), 0 },
        { "PolyBLEP saw", maker<Playing<PolyBLEP::Saw>>(), maker<PolyBlepSawByHand>(), 0 },
        { "wavetable sine", maker<Playing<Wavetables::Sine>>(), maker<WavetableByHand>(), 0 },
        { "Basic sine called", maker<Called<Basic::Sine>>(), maker<BasicSineByHand>(), 0 },
        { "Basic saw called", maker<Called<Basic::Saw>>(), maker<BasicSawByHand>(), 0 },
        { "Fast sine called", maker<Called<Fast::Sine>>(), maker<FastSineByHand>(), 0 },
        { "OSM saw called", maker<Called<OSM::Saw>>(), maker<OsmSawByHand>(), 0 },
        { "PolyBLEP saw called", maker<Called<PolyBLEP::Saw>>(), maker<PolyBlepSawByHand>(), 0 },
        { "wavetable sine called", maker<Called<Wavetables::Sine>>(), maker<WavetableByHand>(), 0 },
    };

    for (const auto& pair : pairs)
    {
        const auto library = pair.library(), hand = pair.hand();
        const auto expected = play (*library, 16), actual = play (*hand, 16);
        float worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max (worst, std::fabs (expected[i] - actual[i]));
        EXPECT_LE (worst, pair.tolerance) << pair.name;
        std::printf ("[ twins ] %-24s largest difference %.3g\n", pair.name.c_str(), (double) worst);
    }
}
} // namespace
