// Tests of the oscillator families, the wavetables and the FM operator. Waveforms are checked
// against OscillatorReferenceData.h (oscillator_reference.py), aliasing by the spectrum of
// one exactly periodic block, and the integer phase by its wrapping arithmetic.
#include <vemra.h>

#include "OscillatorReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using namespace vemra;
using namespace vemra::Generators;
using vemra::signal; // the C library declares a function named signal

constexpr double twoPi = 6.283185307179586476925286766559;

/** Sets the module's sample rate for one test and puts 44,100 back afterwards. */
struct SampleRateScope
{
    explicit SampleRateScope (double rate) { fs = rate; }
    ~SampleRateScope() { fs = 44100; }
};

float next (Oscillator& oscillator) { return static_cast<signal> (oscillator).value; }

std::unique_ptr<Oscillator> make (const std::string& family, const std::string& shape)
{
    if (family == "Basic")
    {
        if (shape == "Sine")
            return std::make_unique<Basic::Sine>();
        if (shape == "Saw")
            return std::make_unique<Basic::Saw>();
        if (shape == "Phasor")
            return std::make_unique<Basic::Phasor>();
        if (shape == "Triangle")
            return std::make_unique<Basic::Triangle>();
        if (shape == "Square")
            return std::make_unique<Basic::Square>();
    }
    if (family == "Fast")
    {
        if (shape == "Sine")
            return std::make_unique<Fast::Sine>();
        if (shape == "Phasor")
            return std::make_unique<Fast::Phasor>();
    }
    if (family == "OSM")
    {
        if (shape == "Saw")
            return std::make_unique<OSM::Saw>();
        if (shape == "Triangle")
            return std::make_unique<OSM::Triangle>();
        if (shape == "Square")
            return std::make_unique<OSM::Square>();
        if (shape == "Pulse30")
        {
            auto p = std::make_unique<OSM::Pulse>();
            p->setDuty (0.3f);
            return p;
        }
    }
    if (family == "PolyBLEP")
    {
        if (shape == "Saw")
            return std::make_unique<PolyBLEP::Saw>();
        if (shape == "Triangle")
            return std::make_unique<PolyBLEP::Triangle>();
        if (shape == "Square")
            return std::make_unique<PolyBLEP::Square>();
        if (shape == "Pulse30")
        {
            auto p = std::make_unique<PolyBLEP::Pulse>();
            p->setDuty (0.3f);
            return p;
        }
    }
    return nullptr;
}

TEST (Oscillators, EveryFamilyMatchesTheReferenceUpToNearNyquist)
{
    const SampleRateScope rate (OscillatorReferenceData::sampleRate);
    for (const auto& c : OscillatorReferenceData::cases)
    {
        SCOPED_TRACE (std::string (c.family) + "::" + c.shape + " at " + std::to_string ((int) c.hz) + " Hz");
        auto oscillator = make (c.family, c.shape);
        ASSERT_NE (oscillator, nullptr);
        (*oscillator) (c.hz);
        for (size_t n = 0; n < c.expected.size(); ++n)
            ASSERT_NEAR (next (*oscillator), c.expected[n], c.tolerance) << "sample " << n;
    }
}

TEST (Oscillators, AnyFrequencyOrPhaseGivesBoundedFiniteOutput)
{
    // Run under the undefined-behaviour sanitizer with the other SDK tests: no conversion of a
    // non-finite or huge value to an integer phase may overflow.
    const SampleRateScope rate (48000);
    const float values[] = { NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 47999.99f, 48000, -24000, 1e-30f };
    const std::pair<const char*, const char*> oscillators[] = {
        { "Basic", "Sine" },   { "Basic", "Saw" },         { "Basic", "Square" },     { "Fast", "Sine" },
        { "Fast", "Phasor" },  { "OSM", "Saw" },           { "OSM", "Triangle" },     { "OSM", "Pulse30" },
        { "PolyBLEP", "Saw" }, { "PolyBLEP", "Triangle" }, { "PolyBLEP", "Pulse30" },
    };
    for (auto& [family, shape] : oscillators)
        for (float hz : values)
            for (float phase : { 0.0f, NAN, 1e30f })
            {
                SCOPED_TRACE (std::string (family) + "::" + shape + " at " + std::to_string (hz) + " Hz, phase "
                              + std::to_string (phase));
                auto oscillator = make (family, shape);
                (*oscillator) (hz, phase);
                (*oscillator) (+signal (phase));
                for (int n = 0; n < 8; ++n)
                {
                    const float v = next (*oscillator);
                    ASSERT_TRUE (std::isfinite (v));
                    ASSERT_LE (std::fabs (v), 1.0001f);
                }
            }
}

TEST (Oscillators, BasicShapesStartWhereTheirFormulasSay)
{
    Basic::Saw saw;
    saw (440, 0);
    EXPECT_EQ (next (saw), -1.0f);
    EXPECT_GT (next (saw), -1.0f) << "and rises";

    Basic::Phasor phasor;
    phasor (440, 0);
    EXPECT_EQ (next (phasor), 0.0f);

    Basic::Pulse pulse;
    pulse (4410, 0, 0.25); // 10 samples a turn, high after the first quarter
    std::vector<float> values;
    for (int n = 0; n < 10; ++n)
        values.push_back (next (pulse));
    EXPECT_EQ (values, (std::vector<float> { -1, -1, -1, 1, 1, 1, 1, 1, 1, 1 }));

    // A relative phase is in turns: a quarter turn ahead starts a sine at 1.
    Basic::Sine sine;
    sine (440, +signal (0.25f));
    EXPECT_NEAR (next (sine), 1.0f, 1e-6f);
}

TEST (Oscillators, NoiseStaysInRangeWithAMeanNearZero)
{
    random (3u);
    Basic::Noise basic;
    Fast::Noise fast;
    double sumBasic = 0, sumFast = 0;
    for (int n = 0; n < 100000; ++n)
    {
        const float a = next (basic), b = next (fast);
        ASSERT_GE (a, -1.0f);
        ASSERT_LE (a, 1.0f);
        ASSERT_GE (b, -1.0f);
        ASSERT_LE (b, 0.99994f);
        sumBasic += a;
        sumFast += b;
    }
    EXPECT_NEAR (sumBasic / 100000, 0, 0.01);
    EXPECT_NEAR (sumFast / 100000, 0, 0.01);
}

TEST (FastApproximations, StayWithinThePolynomialsErrorBound)
{
    // The bound is the polynomial's own error on [-pi/2, pi/2] (computed by the reference
    // script); the fold into that range and the 32-bit turn add rounding of a few 1e-7.
    const double bound = OscillatorReferenceData::polynomialErrorBound + 2e-6;
    EXPECT_LT (OscillatorReferenceData::polynomialErrorBound, 1e-5);
    double worst = 0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) (i * (4 * twoPi / 400000)); // four turns either side of 0
        const double s = std::sin ((double) x), c = std::cos ((double) x);
        worst = std::max (worst, std::fabs (fast::sin (x) - s));
        ASSERT_NEAR (fast::sin (x), s, bound) << "x " << x;
        ASSERT_NEAR (fast::cos (x), c, bound) << "x " << x;

        const std::uint32_t p = (std::uint32_t) (i * 10737u);
        const double angle = p / 4294967296.0 * twoPi;
        ASSERT_NEAR (fast::sinp (p), std::sin (angle), bound) << "phase " << p;
        ASSERT_NEAR (fast::cosp (p), std::cos (angle), bound) << "phase " << p;
    }
    EXPECT_GT (worst, OscillatorReferenceData::polynomialErrorBound / 2)
        << "the sweep reaches the polynomial's worst points";
}

TEST (IntegerPhase, IncrementsReduceAndWrapLikeTurns)
{
    const SampleRateScope rate (48000);
    struct Case
    {
        double hz;
        std::int32_t amount;
    };
    const Case cases[] = {
        { 12000, 1 << 30 }, // a quarter turn
        { 60000, 1 << 30 }, // 1.25 fs steps like 0.25 fs
        { -12000, -(1 << 30) },
        { 24000, INT32_MIN }, // half a turn: the bit pattern of 2^31
        { 0, 0 },
        { NAN, 0 },
        { INFINITY, 0 },
        { -INFINITY, 0 },
        { 1e300, 0 }, // reduced first, never an overflowing conversion
    };
    for (auto& c : cases)
    {
        Fast::Increment step;
        step.set (c.hz);
        EXPECT_EQ (step.amount, c.amount) << c.hz << " Hz";
    }

    Fast::Increment quarter, half;
    quarter.set (12000);
    half.set (24000);
    EXPECT_EQ ((quarter + half).amount, -(1 << 30)) << "three quarters is a quarter back";
    EXPECT_FLOAT_EQ ((float) quarter, 0.25f);

    struct PhaseCase
    {
        float radians;
        std::uint32_t position;
    };
    const PhaseCase phases[] = {
        { 0, 0 },
        { (float) (twoPi / 4), 1u << 30 },
        { (float) -twoPi / 4, 3u << 30 },
        { (float) twoPi, 0 },
        { NAN, 0 },
        { INFINITY, 0 },
        { 1e30f, 0 },
        { (float) (-twoPi * 1e-12), 0 },
    };
    for (auto& c : phases)
    {
        const Fast::Phase phase = c.radians;
        const std::int32_t distance = (std::int32_t) (phase.position - c.position); // across the wrap
        EXPECT_LE (std::abs (distance), 512) << c.radians << " rad";
    }

    // Eight steps of an eighth of a turn come back exactly to the start.
    Fast::Phase phase;
    Fast::Increment eighth;
    eighth.set (6000);
    for (int n = 0; n < 8; ++n)
        phase += eighth;
    EXPECT_EQ (phase.position, 0u);

    // The folded angle has the sine of the sum of both phases.
    for (float a : { 0.1f, 1.7f, 3.0f, 4.4f, 6.2f })
        for (float b : { 0.0f, 2.0f, 5.5f })
            EXPECT_NEAR (std::sin (Fast::Phase (a).angle (Fast::Phase (b))), std::sin (a + b), 1e-5f)
                << a << " + " << b;
}

TEST (IntegerPhase, PhasorsWrapAndRunBackwardsAtNegativeFrequencies)
{
    const SampleRateScope rate (48000);
    Fast::Phasor up, down;
    up (12000);
    down (-12000);
    const float expectedUp[] = { 0, 0.25f, 0.5f, 0.75f, 0, 0.25f };
    const float expectedDown[] = { 0, 0.75f, 0.5f, 0.25f, 0, 0.75f };
    for (int n = 0; n < 6; ++n)
    {
        EXPECT_EQ (next (up), expectedUp[n]) << "sample " << n;
        EXPECT_EQ (next (down), expectedDown[n]) << "sample " << n;
    }
}

TEST (OSM, HoldsAtZeroHertzAndAtNonFiniteFrequencies)
{
    const SampleRateScope rate (48000);
    OSM::Saw saw;
    saw (0, 1.0); // a quarter-odd phase: the point value of the descending saw there
    const float held = next (saw);
    EXPECT_NEAR (held, 1 - 2 * (1.0 / twoPi), 1e-5);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (next (saw), held);

    saw (3000);
    for (int n = 0; n < 5; ++n)
        next (saw);
    const auto before = saw.machine.offset.position;
    saw (NAN);
    const float first = next (saw);
    EXPECT_EQ (saw.machine.offset.position, before) << "a NaN frequency keeps the phase";
    EXPECT_EQ (next (saw), first);
}

TEST (OSM, AboveTheSampleRateASquareKeepsItsShareAsGainAndDC)
{
    const SampleRateScope rate (48000);
    OSM::Square square;
    square (60000); // 1.25 turns a sample: whole 1, fraction 0.25
    EXPECT_NEAR (square.machine.gain, 0.25f / 1.25f, 1e-6f);
    EXPECT_NEAR (square.machine.high + square.machine.low, 2 * (1 - 0.2f) * (2 * 0.5f - 1), 1e-6f);

    OSM::Pulse pulse;
    pulse.setDuty (0.25f);
    pulse (60000);
    const float dc = (1 - pulse.machine.gain) * (2 * 0.25f - 1);
    EXPECT_NEAR ((pulse.machine.high + pulse.machine.low) / 2, dc, 1e-6f);
}

TEST (OSM, AnOscillatorWhoseMachineChangedWaveformPlaysTheNewWaveform)
{
    // Each oscillator's machine given the other waveform, against the oscillator built with
    // that waveform and the same duty: the changed one must play it sample for sample.
    const auto play = [] (Oscillator& oscillator, float hz) {
        oscillator (hz);
        std::vector<float> samples;
        for (int n = 0; n < 3000; ++n)
            samples.push_back (next (oscillator));
        return samples;
    };

    for (const float hz : { 440.0f, 5000.0f, -3000.0f, 30000.0f })
    {
        OSM::Saw sawAsPulse;
        sawAsPulse.machine.waveform = OSM::Waveform::Pulse;
        OSM::Pulse pulse;
        pulse.setDuty (0);
        EXPECT_EQ (play (sawAsPulse, hz), play (pulse, hz)) << "a saw's machine as a pulse, " << hz << " Hz";

        OSM::Square squareAsSaw;
        squareAsSaw.machine.waveform = OSM::Waveform::Saw;
        OSM::Triangle triangle;
        EXPECT_EQ (play (squareAsSaw, hz), play (triangle, hz)) << "a square's machine as a saw, " << hz << " Hz";
    }
}

TEST (PolyBLEP, FadesOutNearNyquistAndHandlesExtremeDuties)
{
    const SampleRateScope rate (48000);
    PolyBLEP::Saw saw;
    saw (0.49f * 48000);
    EXPECT_NEAR (saw.gain, 0.2f, 1e-3f);

    PolyBLEP::Pulse pulse;
    pulse.setDuty (0.3f);
    pulse (24000);
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR (next (pulse), 2 * 0.3f - 1, 1e-6f) << "at Nyquist: the mean";
    pulse (100000);
    EXPECT_NEAR (next (pulse), 2 * 0.3f - 1, 1e-6f) << "above it too";

    PolyBLEP::Pulse full;
    full.setDuty (1);
    full (1000);
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (next (full), 1.0f);

    // A duty of 1/20,000 at 1 kHz: a pulse narrower than one step, filtered exactly. Its mean
    // over whole periods is the duty's mean, 2 d - 1; its peak stays below 1.
    PolyBLEP::Pulse narrow;
    narrow.setDuty (1.0f / 20000);
    EXPECT_TRUE (narrow.narrowDuty);
    narrow (1000);
    double sum = 0;
    float highest = -1;
    for (int n = 0; n < 48 * 100; ++n)
    {
        const float v = next (narrow);
        sum += v;
        highest = std::max (highest, v);
    }
    EXPECT_NEAR (sum / (48 * 100), 2.0 / 20000 - 1, 1e-5);
    EXPECT_LT (highest, -0.99f) << "a 1/20,000 pulse filtered over a 1/48 turn step barely rises";
}

/** Power spectrum of a Blackman-Harris windowed block of a power-of-two length. */
std::vector<double> spectrum (const std::vector<float>& samples)
{
    const size_t n = samples.size();
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = twoPi * (double) i / (double) n;
        const double window = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t)
            - 0.01168 * std::cos (3 * t);
        x[i] = samples[i] * window;
    }

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> root = std::polar (1.0, -twoPi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= root)
            {
                const auto a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }

    std::vector<double> power (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        power[i] = std::norm (x[i]);
    return power;
}

/** The share of the energy (in dB) that lies away from the harmonics of bin k0: aliases. */
double aliasShareInDecibels (Oscillator& oscillator, int k0)
{
    constexpr int n = 8192;
    for (int i = 0; i < 1000; ++i) // past any start-up
        next (oscillator);
    std::vector<float> block (n);
    for (auto& v : block)
        v = next (oscillator);

    const auto power = spectrum (block);
    double harmonic = 0, alias = 0;
    for (int bin = 1; bin < n / 2; ++bin)
    {
        const int nearest = (bin + k0 / 2) / k0 * k0;
        (std::abs (bin - nearest) <= 4 ? harmonic : alias) += power[(size_t) bin];
    }
    return 10 * std::log10 (alias / harmonic);
}

TEST (Aliasing, OsmAndPolyBlepFoldFarLessEnergyThanBasic)
{
    const SampleRateScope rate (48000);
    const int k0 = 431; // about 2.5 kHz: harmonics above Nyquist from the 10th on
    const float hz = k0 * 48000.0f / 8192;

    struct Case
    {
        const char* shape;
        std::unique_ptr<Oscillator> basic, osm, blep;
    };
    Case cases[] = {
        { "Saw", std::make_unique<Basic::Saw>(), std::make_unique<OSM::Saw>(), std::make_unique<PolyBLEP::Saw>() },
        { "Square", std::make_unique<Basic::Square>(), std::make_unique<OSM::Square>(),
          std::make_unique<PolyBLEP::Square>() },
        { "Triangle", std::make_unique<Basic::Triangle>(), std::make_unique<OSM::Triangle>(),
          std::make_unique<PolyBLEP::Triangle>() },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        (*c.basic) (hz);
        (*c.osm) (hz);
        (*c.blep) (hz);
        const double basic = aliasShareInDecibels (*c.basic, k0);
        const double osm = aliasShareInDecibels (*c.osm, k0);
        const double blep = aliasShareInDecibels (*c.blep, k0);
        std::printf ("[ aliasing ] %-8s Basic %6.1f dB  OSM %6.1f dB  PolyBLEP %6.1f dB\n", c.shape, basic, osm, blep);
        EXPECT_GT (basic, -60) << "the plain formula aliases audibly";
        EXPECT_LT (osm, basic - 10);
        EXPECT_LT (blep, basic - 10);
    }
}

TEST (Wavetable, ReadsOneStoredCycleAtAnyFrequencyAndPhase)
{
    const SampleRateScope rate (48000);
    Wavetables::Sine sine;
    EXPECT_EQ (sine.size, 2048);
    sine (1000);
    // Linear interpolation in a 2,048-sample sine errs by at most (2 pi / 2048)^2 / 8; the
    // table itself was made by Basic::Sine, whose float phase wanders by some 1e-5 rad.
    const double bound = std::pow (twoPi / 2048, 2) / 8 + 3e-5;
    for (int n = 1; n <= 480; ++n)
        ASSERT_NEAR (next (sine), std::sin (twoPi * 1000 * n / 48000), bound) << "sample " << n;

    // A relative phase of 0.75 turns reads a cosine shifted back, never outside the table.
    Wavetables::Sine shifted;
    shifted (1000, 0);
    shifted (+signal (0.75f));
    for (int n = 1; n <= 96; ++n)
        ASSERT_NEAR (next (shifted), std::sin (twoPi * (1000.0 * n / 48000 + 0.75)), bound) << "sample " << n;

    Wavetables::Saw saw;
    saw (48000.0f / 2048); // one table sample a step
    for (int n = 1; n < 2048; ++n)
        ASSERT_NEAR (next (saw), (float) n / 1024 - 1, 1e-5f) << "sample " << n;

    // A table filled from any oscillator at fs / size Hz holds one of its cycles.
    Wavetable square (Basic::Square(), 64);
    EXPECT_EQ (square.table[0].value, -1.0f);
    EXPECT_EQ (square.table[63].value, 1.0f);
}

TEST (Operator, ModulatesThePhaseOfItsCarrier)
{
    // y = sin (2 pi (fc t + I sin (2 pi fm t))): the modulator's output, in turns, is the
    // carrier's phase offset on the same sample.
    const SampleRateScope rate (48000);
    Operator<Basic::Sine> modulator, carrier;
    modulator (300);
    modulator* signal (0.4f);
    carrier (1200);
    signal out;
    for (int n = 0; n < 480; ++n)
    {
        modulator >> carrier >> out;
        const double t = n / 48000.0;
        const double expected = std::sin (twoPi * (1200 * t + 0.4 * std::sin (twoPi * 300 * t)));
        ASSERT_NEAR (out.value, expected, 2e-4) << "sample " << n;
    }

    // The envelope shapes the operator's output.
    Operator<Fast::Sine> shaped;
    shaped (12000);
    shaped = { { 0, 0 }, { 4 / 48000.0f, 1 } }; // rises over 4 samples
    const float expected[] = { 0, 0.25f, 0, -0.75f, 0 };
    for (float e : expected)
    {
        0.0f >> shaped >> out;
        EXPECT_NEAR (out.value, e, 1e-4f);
    }
}

/** Multiplying by a number of type N, with the amplitude an operator takes from it and the
    factor an oscillator's sample is multiplied by (its value). */
template <class N>
void expectScalingBy (const char* type, N number, float amplitude, float factor)
{
    SCOPED_TRACE (type);

    // An operator times a number takes it as its amplitude, as assigning its amp would, and
    // plays nothing yet.
    Operator<Basic::Saw> op, twin;
    op (1000);
    twin (1000);
    decltype (auto) scaled = op * number;
    if constexpr (std::is_same_v<decltype (scaled), Operator<Basic::Saw>&>)
    {
        EXPECT_EQ (&scaled, &op);
        EXPECT_FLOAT_EQ (op.amp.value, amplitude);
        twin.amp = amplitude;
        for (int n = 0; n < 4; ++n)
            EXPECT_FLOAT_EQ (next (op), next (twin)) << "sample " << n << " of an operator that has not played yet";
    }
    else
        ADD_FAILURE() << "the operator played a sample instead of taking the amplitude";

    // An oscillator times a number plays one sample, times the number's value.
    Basic::Saw osc, reference;
    osc (1000);
    reference (1000);
    decltype (auto) product = osc * number;
    EXPECT_TRUE ((std::is_same_v<decltype (product), signal>) );
    EXPECT_FLOAT_EQ ((float) product, next (reference) * factor);
    EXPECT_FLOAT_EQ (next (osc), next (reference)) << "the oscillator played once";

    // A number on the left plays either of them once.
    Operator<Basic::Saw> right;
    Basic::Saw rightOsc, rightReference;
    right (1000);
    rightOsc (1000);
    rightReference (1000);
    const float sample = next (rightReference);
    EXPECT_FLOAT_EQ ((float) (number * right), sample * factor);
    EXPECT_FLOAT_EQ ((float) (number * rightOsc), sample * factor);
    EXPECT_FLOAT_EQ (next (right), next (rightOsc)) << "both played once";
}

TEST (Operator, TimesANumberOfAnyTypeTakesItAsItsAmplitude)
{
    const float minus6dB = std::pow (10.0f, -6 * 0.05f);
    expectScalingBy ("float", 0.5f, 0.5f, 0.5f);
    expectScalingBy ("double", 0.25, 0.25f, 0.25f);
    expectScalingBy ("int", 2, 2.0f, 2.0f);
    expectScalingBy ("constant", constant (0.75), 0.75f, 0.75f);
    expectScalingBy ("signal", signal (0.4f), 0.4f, 0.4f);
    expectScalingBy ("param", param (0.3f), 0.3f, 0.3f);
    expectScalingBy ("Amplitude", Amplitude (dB (-6)), minus6dB, minus6dB);
    expectScalingBy ("dB", dB (-6), minus6dB, -6.0f); // arithmetic reads a dB as its value
    expectScalingBy ("Control", Dial ("Level", 0, 1, 0.6f), 0.6f, 0.6f);
}
} // namespace
