// The flow idioms of the library (objects, function objects, multi-channel members, banks,
// filter chains) against the loops a DSP engineer writes by hand for the same arithmetic.
// The library sides are written as a sound's author writes them: objects are structs with a
// public process(), members of the sound.
#include "../OscillatorTwins.h"
#include "../SoundLike.h"
#include "../TimeBlocksTwins.h"
#include "HandPairs.h"

#include <cmath>

namespace
{
using namespace vemra;
using vemra::signal; // the C library declares a function named signal

using BenchmarkSound::SoundLike;
using HandPairs::pair;
using HandPairs::Processor;

#define HAND_BLOCK                                                                                              \
 void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft, \
                    float* __restrict outRight, int n) override

struct StereoSoundLike
{
    signals<2> in, out;

    virtual ~StereoSoundLike() = default;
    virtual void process() = 0;
};

// A stateless gain object: in >> gain >> out.

struct Gain : Modifier
{
    float gain = 0.5f;
    void process() override { in* gain >> out; }
};

struct GainInFlow : SoundLike
{
    Gain gain;
    void process() override { in >> gain >> out; }
};

/** The same object declared final: its type in a flow is then its dynamic type. */
struct FinalGain final : Modifier
{
    float gain = 0.5f;
    void process() override { in* gain >> out; }
};

struct FinalGainInFlow : SoundLike
{
    FinalGain gain;
    void process() override { in >> gain >> out; }
};

struct GainByHand : Processor
{
    float gain = 0.5f;

    HAND_BLOCK
    {
        (void) inRight, (void) outRight;
        const float g = gain;
        for (int i = 0; i < n; ++i)
            outLeft[i] = inLeft[i] * g;
    }
};

// A soft clipper with a bound drive, as a function object: in >> shaper >> out.

float softClip (float x, float drive) { return x / (1.0f + drive * std::fabs (x)); }

/** A callable of its own type, whose type the declaration names. */
struct SoftClip
{
    float operator() (float x, float drive) const { return softClip (x, drive); }
};

struct TypedFunctionInFlow : SoundLike
{
    Function<decltype (&SoftClip::operator())> shaper { SoftClip() };
    TypedFunctionInFlow() { shaper.with (2.0f); }
    void process() override { in >> shaper >> out; }
};

/** Declared by its argument types: any callable of them may be stored. */
struct ErasedFunctionInFlow : SoundLike
{
    Function<float, float> shaper { softClip };
    ErasedFunctionInFlow() { shaper.with (2.0f); }
    void process() override { in >> shaper >> out; }
};

struct SoftClipByHand : Processor
{
    float drive = 2.0f;

    HAND_BLOCK
    {
        (void) inRight, (void) outRight;
        const float d = drive;
        for (int i = 0; i < n; ++i)
            outLeft[i] = inLeft[i] / (1.0f + d * std::fabs (inLeft[i]));
    }
};

// Pan and crossfeed with signals<2> members: (in * pan + swapped * cross) >> out.

struct PanCrossfeed : StereoSoundLike
{
    signals<2> pan { 0.8f, 0.6f }, cross { 0.25f, 0.125f };
    void process() override { (in * pan + signals<2> (in.r, in.l) * cross) >> out; }
};

struct PanCrossfeedByHand : Processor
{
    float pan[2] { 0.8f, 0.6f }, cross[2] { 0.25f, 0.125f };

    HAND_BLOCK
    {
        const float pl = pan[0], pr = pan[1], cl = cross[0], cr = cross[1];
        for (int i = 0; i < n; ++i)
        {
            const float l = inLeft[i], r = inRight[i];
            outLeft[i] = l * pl + r * cl;
            outRight[i] = r * pr + l * cr;
        }
    }
};

// Four one-pole low-passes side by side, summed: in >> bank >> out.

constexpr float bankCutoffs[4] = { 100, 400, 1600, 6400 };

struct OnePoleBank : SoundLike
{
    Bank<Filters::OnePole::LPF, 4> bank;

    OnePoleBank()
    {
        for (int n = 0; n < 4; ++n)
            bank.items[n](bankCutoffs[n]);
    }

    void process() override { in >> bank >> out; }
};

struct OnePoleBankByHand : Processor
{
    float b0[4], a1[4], state[4] {};

    OnePoleBankByHand()
    {
        for (int n = 0; n < 4; ++n)
        {
            // The library's tuning: the pole at exp (-2 pi f / rate).
            a1[n] = std::exp (-bankCutoffs[n] * fs.w);
            b0[n] = 1 - a1[n];
        }
    }

    HAND_BLOCK
    {
        (void) inRight, (void) outRight;
        float y[4] = { state[0], state[1], state[2], state[3] };
        for (int i = 0; i < n; ++i)
        {
            const float x = inLeft[i];
            for (int k = 0; k < 4; ++k)
                y[k] = b0[k] * x + a1[k] * y[k] + DENORMALISE;
            outLeft[i] = ((y[0] + y[1]) + y[2]) + y[3];
        }
        for (int k = 0; k < 4; ++k)
            state[k] = y[k];
    }
};

// A gain into a one-pole smoother: in >> gain >> smoother >> out.

struct Smoother : Modifier
{
    float coefficient = 0.1f;
    void process() override { out += (in - out) * coefficient; }
};

struct GainSmootherChain : SoundLike
{
    Gain gain;
    Smoother smoother;
    void process() override { in >> gain >> smoother >> out; }
};

struct FinalSmoother final : Modifier
{
    float coefficient = 0.1f;
    void process() override { out += (in - out) * coefficient; }
};

struct FinalGainSmootherChain : SoundLike
{
    FinalGain gain;
    FinalSmoother smoother;
    void process() override { in >> gain >> smoother >> out; }
};

struct GainSmootherByHand : Processor
{
    float gain = 0.5f, coefficient = 0.1f, state = 0;

    HAND_BLOCK
    {
        (void) inRight, (void) outRight;
        const float g = gain, c = coefficient;
        float y = state;
        for (int i = 0; i < n; ++i)
        {
            y += (inLeft[i] * g - y) * c;
            outLeft[i] = y;
        }
        state = y;
    }
};

// Four biquad low-passes in series: in >> a >> b >> c >> d >> out.

struct BiquadChain : SoundLike
{
    Filters::Biquad::LPF a, b, c, d;

    BiquadChain()
    {
        a (200, 0.7f);
        b (800, 1.5f);
        c (3000, 0.9f);
        d (9000, 2.0f);
    }

    void process() override { in >> a >> b >> c >> d >> out; }
};

/** Transposed direct form II over the coefficients the library computed. */
struct BiquadChainByHand : Processor
{
    float b0[4], b1[4], b2[4], a1[4], a2[4];
    float z0[4] {}, z1[4] {};

    BiquadChainByHand()
    {
        const BiquadChain library;
        const Filters::Biquad::Filter* sections[] = { &library.a, &library.b, &library.c, &library.d };
        for (int k = 0; k < 4; ++k)
        {
            b0[k] = sections[k]->b0;
            b1[k] = sections[k]->b1;
            b2[k] = sections[k]->b2;
            a1[k] = sections[k]->a1;
            a2[k] = sections[k]->a2;
        }
    }

    HAND_BLOCK
    {
        (void) inRight, (void) outRight;
        for (int i = 0; i < n; ++i)
        {
            float x = inLeft[i];
            for (int k = 0; k < 4; ++k)
            {
                const float y = b0[k] * x + z0[k];
                z0[k] = b1[k] * x - a1[k] * y + z1[k];
                z1[k] = b2[k] * x - a2[k] * y;
                x = y;
            }
            outLeft[i] = x;
        }
    }
};

// Library objects of a final class of the sound's own, against the twins of TimeBlockPairs.cpp
// and OscillatorPairs.cpp: the flow then calls them without testing their type.

struct FinalFastSine final : Generators::Fast::Sine
{};

struct FinalDelay final : Delay<Twins::ringSize>
{};

struct FinalBasicSine final : Generators::Basic::Sine
{};

struct FinalBasicSaw final : Generators::Basic::Saw
{};

struct FinalOsmSaw final : Generators::OSM::Saw
{};

struct FinalPolyBlepSaw final : Generators::PolyBLEP::Saw
{};

struct FinalWavetableSine final : Generators::Wavetables::Sine
{};

struct FinalEnvelope final : Envelope
{
    using Envelope::Envelope;
};

struct FinalADSR final : ADSR
{
    using ADSR::ADSR;
};

struct FinalOnePoleBank final : Bank<Filters::OnePole::LPF, 4>
{};

struct FinalBankInFlow : SoundLike
{
    FinalOnePoleBank bank;

    FinalBankInFlow()
    {
        for (int n = 0; n < 4; ++n)
            bank.items[n](bankCutoffs[n]);
    }

    void process() override { in >> bank >> out; }
};

struct FinalFractionalDelay : SoundLike
{
    FinalDelay delay;
    FinalFractionalDelay() { delay (param (1000.25f)); }
    void process() override { in >> delay >> out; }
};

const HandPairs::Registration registrations[] = {
    pair<GainInFlow, GainByHand> ("gain object in a flow"),
    pair<FinalGainInFlow, GainByHand> ("final gain object in a flow"),
    pair<TypedFunctionInFlow, SoftClipByHand> ("Function of a typed callable"),
    pair<ErasedFunctionInFlow, SoftClipByHand> ("Function<float, float>"),
    pair<PanCrossfeed, PanCrossfeedByHand> ("signals<2> pan, crossfeed", 0, true),
    pair<OnePoleBank, OnePoleBankByHand> ("Bank<OnePole::LPF, 4>"),
    pair<GainSmootherChain, GainSmootherByHand> ("gain into smoother"),
    pair<FinalGainSmootherChain, GainSmootherByHand> ("final gain into final smoother"),
    pair<BiquadChain, BiquadChainByHand> ("biquad chain of four"),
    pair<Twins::Playing<FinalFastSine>, Twins::FastSineByHand> ("final Fast sine"),
    pair<FinalFractionalDelay, Twins::FractionalDelayByHand> ("final delay, fractional time"),
    pair<Twins::Playing<FinalBasicSine>, Twins::BasicSineByHand> ("final Basic sine"),
    pair<Twins::Playing<FinalBasicSaw>, Twins::BasicSawByHand> ("final Basic saw"),
    pair<Twins::Playing<FinalOsmSaw>, Twins::OsmSawByHand> ("final OSM saw"),
    pair<Twins::Playing<FinalPolyBlepSaw>, Twins::PolyBlepSawByHand> ("final PolyBLEP saw"),
    pair<Twins::Playing<FinalWavetableSine>, Twins::WavetableByHand> ("final wavetable sine"),
    // The twin rounds the same double ramp in another order.
    pair<Twins::EnvelopeSegmentOf<FinalEnvelope>, Twins::EnvelopeSegmentByHand> ("final envelope segment", 1e-8f),
    pair<Twins::SustainingOf<FinalADSR>, Twins::SustainingByHand> ("final ADSR sustaining"),
    pair<FinalBankInFlow, OnePoleBankByHand> ("final Bank<OnePole::LPF, 4>"),
};
} // namespace
