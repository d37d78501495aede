// The DSP library's filters against reference data computed independently with scipy.signal
// (tests/sdk/filter_reference.py, kept as FilterReferenceData.h): transfer functions,
// impulse responses, phases and group delays of every family at several settings; then
// stability at extreme settings, settings that are ignored, and recomputation only on a
// change.
#include "FilterReferenceData.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace vemra;
using namespace vemra::Filters;

namespace
{
// A transfer function as numerator b and denominator a, in ascending powers of z^-1; every reader
// below puts 1 in a[0].
struct Transfer
{
    std::vector<double> b, a;
};

// Multiplies two polynomials by convolution: (1 + 2z^-1)(1 + 3z^-1) gives {1, 5, 6}.
std::vector<double> times (const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<double> product (x.size() + y.size() - 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < y.size(); ++j)
            product[i + j] += x[i] * y[j];
    return product;
}

// Multiplies the sections of a cascade into one transfer function, starting from {1}/{1}; two
// second-order sections give five coefficients on each side.
template <class F>
Transfer sectionsOf (const F& filter)
{
    Transfer t { { 1.0 }, { 1.0 } };
    for (auto& s : filter.sections)
    {
        t.b = times (t.b, { s.b0, s.b1, s.b2 });
        // A section stores its denominator without the leading 1, with a1 and a2 signed as they
        // appear in the polynomial.
        t.a = times (t.a, { 1.0, s.a1, s.a2 });
    }
    return t;
}

// Reads a single biquad's three numerator and two denominator coefficients, supplying the leading
// 1.
Transfer biquadOf (const Biquad::Filter& f) { return { { f.b0, f.b1, f.b2 }, { 1.0, f.a1, f.a2 } }; }

/** How to make, configure and read one kind of filter of the reference data. */
struct Kind
{
    std::string name;
    std::function<std::unique_ptr<Modifier>()> make;
    std::function<Transfer (Modifier&)> transfer;
    double precision; // of the coefficients: float or double
    // Empty in the aggregate, but kind() always fills it with configureByCall; entries set in
    // another way overwrite it afterwards.
    std::function<void (Modifier&, const double*, int)> configure = nullptr;
    // Left empty for kinds without phase or delay probes; the reference test asserts one is
    // present before calling it.
    std::function<double (Modifier&, double)> phase = nullptr;
    std::function<double (Modifier&, double)> delay = nullptr;
};

// A filter of the wrong kind makes dynamic_cast on a reference throw std::bad_cast instead of
// returning null.
template <class F>
F& as (Modifier& m)
{
    return dynamic_cast<F&> (m);
}

// Applies the settings through the filter's call operator, narrowed to float; any count other than
// one or two uses the first three values.
void configureByCall (Modifier& m, const double* x, int count)
{
    if (count == 1)
        m ((float) x[0]);
    else if (count == 2)
        m ((float) x[0], (float) x[1]);
    else
        m ((float) x[0], (float) x[1], (float) x[2]);
}

// make creates a default F, transfer casts back to F before reading it, and configure starts as
// configureByCall.
template <class F>
Kind kind (std::string name, std::function<Transfer (const F&)> read, double precision)
{
    return { name, [] { return std::unique_ptr<Modifier> (new F()); },
             [read] (Modifier& m) { return read (as<F> (m)); }, precision, configureByCall };
}

// All biquad families share the coefficient reader, float precision 1e-6, and phase and delay
// probes that take the frequency as a float.
template <class F>
Kind biquad (std::string name)
{
    auto k = kind<F> (
        name, [] (const F& f) { return biquadOf (f); }, 1e-6);
    k.phase = [] (Modifier& m, double f) { return as<F> (m).phase ((float) f); };
    k.delay = [] (Modifier& m, double f) { return as<F> (m).delay ((float) f); };
    return k;
}

// Cascaded prototypes hold double coefficients, hence the much tighter 1e-10; they get no phase or
// delay probes.
template <class F>
Kind prototype (std::string name)
{
    return kind<F> (
        name, [] (const F& f) { return sectionsOf (f); }, 1e-10);
}

// Each entry maps a family's own fields to the common b/a form. Sign conventions differ: biquads
// and IIR<2>, IIR<3> store denominator coefficients with the sign they have in the polynomial,
// while IIR<1>, one-pole and modal store them negated.
std::vector<Kind> kinds()
{
    std::vector<Kind> k;
    k.push_back (kind<DCF> (
        "dcf",
        [] (const DCF& f) {
        // A zero at z = 1 and a pole at r: H(z) = (1 - z^-1) / (1 - r z^-1).
        return Transfer { { 1, -1 }, { 1, -f.r } };
        },
        1e-7));
    k.push_back (kind<IIR<2>> (
        "iir2",
        [] (const IIR<2>& f) {
        // All-pole: the numerator is 1 and the stored coefficients are the denominator's, in
        // order.
        return Transfer { { 1 }, { 1, f.a[0], f.a[1] } };
        },
        1e-7));
    // IIR<2> is called with the two values as doubles, without the float narrowing of
    // configureByCall.
    k.back().configure = [] (Modifier& m, const double* x, int) { as<IIR<2>> (m) (x[0], x[1]); };
    k.push_back (kind<IIR<3>> (
        "iir3",
        [] (const IIR<3>& f) {
        return Transfer { { 1 }, { 1, f.a[0], f.a[1], f.a[2] } };
        },
        1e-7));
    // IIR<3> takes its three coefficients through set().
    k.back().configure = [] (Modifier& m, const double* x, int) { as<IIR<3>> (m).set (x[0], x[1], x[2]); };
    k.push_back (kind<IIR<1>> (
        "iir1",
        [] (const IIR<1>& f) {
        // Numerator gain a and pole b, so H(z) = a / (1 - b z^-1).
        return Transfer { { f.a }, { 1, -f.b } };
        },
        1e-7));
    k.back().phase = [] (Modifier& m, double f) { return as<IIR<1>> (m).phase ((float) f); };
    k.back().delay = [] (Modifier& m, double f) { return as<IIR<1>> (m).delay ((float) f); };
    k.push_back (kind<OnePole::LPF> (
        "onepole-lpf",
        [] (const OnePole::LPF& f) {
        return Transfer { { f.b0 }, { 1, -f.a1 } };
        },
        1e-6));
    k.back().phase = [] (Modifier& m, double f) { return as<OnePole::LPF> (m).phase ((float) f); };
    k.push_back (kind<OnePole::HPF> (
        "onepole-hpf",
        [] (const OnePole::HPF& f) {
        return Transfer { { f.b0, f.b1 }, { 1, -f.a1 } };
        },
        1e-6));
    k.push_back (biquad<Biquad::LPF> ("biquad-lpf"));
    k.push_back (biquad<Biquad::HPF> ("biquad-hpf"));
    k.push_back (biquad<Biquad::BPF> ("biquad-bpf"));
    // A second entry for the same type, in constant skirt gain mode, with reference cases of its
    // own.
    k.push_back (biquad<Biquad::BPF> ("biquad-bpf-skirt"));
    k.back().configure = [] (Modifier& m, const double* x, int n) {
        // The mode is assigned before the settings are applied.
        as<Biquad::BPF> (m) = Biquad::BPF::ConstantSkirtGain;
        configureByCall (m, x, n);
    };
    k.push_back (biquad<Biquad::BRF> ("biquad-brf"));
    k.push_back (biquad<Biquad::APF> ("biquad-apf"));
    k.push_back (kind<Butterworth::LPF<1>> (
        "butterworth-lpf1",
        [] (const Butterworth::LPF<1>& f) {
        // The numerator is b0(1 + z^-1), which puts a zero at Nyquist; a1 enters with its stored
        // sign.
        return Transfer { { f.b0, f.b0 }, { 1, f.a1 } };
        },
        1e-6));
    k.push_back (kind<Butterworth::LPF<2>> (
        "butterworth-lpf2", [] (const Butterworth::LPF<2>& f) { return biquadOf (f); }, 1e-6));
    k.push_back (prototype<Butterworth::HPF<1>> ("butterworth-hpf1"));
    k.push_back (prototype<Butterworth::HPF<2>> ("butterworth-hpf2"));
    k.push_back (prototype<Butterworth::BPF<1>> ("butterworth-bpf1"));
    k.push_back (prototype<Butterworth::BPF<2>> ("butterworth-bpf2"));
    k.push_back (prototype<Butterworth::BRF<1>> ("butterworth-brf1"));
    k.push_back (prototype<Butterworth::BRF<2>> ("butterworth-brf2"));
    k.push_back (prototype<Chebyshev<1>::LPF> ("cheby1-lpf"));
    k.push_back (prototype<Chebyshev<1>::HPF> ("cheby1-hpf"));
    k.push_back (prototype<Chebyshev<1>::BPF> ("cheby1-bpf"));
    k.push_back (prototype<Chebyshev<1>::BRF> ("cheby1-brf"));
    k.push_back (prototype<Chebyshev<2>::LPF> ("cheby2-lpf"));
    k.push_back (prototype<Chebyshev<2>::HPF> ("cheby2-hpf"));
    k.push_back (prototype<Chebyshev<2>::BPF> ("cheby2-bpf"));
    k.push_back (prototype<Chebyshev<2>::BRF> ("cheby2-brf"));
    k.push_back (kind<Modifiers::Modal> (
        "modal",
        [] (const Modifiers::Modal& f) {
        return Transfer { { f.gain }, { 1, -f.a1, -f.a2 } };
        },
        1e-6));
    return k;
}

// The table is built once per process. An unknown name adds a failure and falls back to the first
// kind, so the loop goes on rather than stopping.
const Kind& kindNamed (const std::string& name)
{
    static const auto all = kinds();
    for (auto& k : all)
        if (k.name == name)
            return k;
    ADD_FAILURE() << "no kind " << name;
    return all.front();
}

// Largest magnitude in the vector; 0 when it is empty, and NaN entries are passed over by fmax.
double largest (const std::vector<double>& x)
{
    double m = 0;
    for (double v : x)
        m = std::fmax (m, std::fabs (v));
    return m;
}

// Pads the shorter polynomial with zeros, so any extra coefficient on either side must be near
// zero. The tolerance scales with the largest expected coefficient but never drops below
// precision: 1e-6 with a largest coefficient of 4 allows 4e-6.
void expectPolynomial (std::vector<double> actual, std::vector<double> expected, double precision, const char* what)
{
    actual.resize (std::max (actual.size(), expected.size()), 0.0);
    expected.resize (actual.size(), 0.0);
    const double tolerance = precision * std::fmax (1.0, largest (expected));
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << what << "[" << i << "]";
}

std::string caseName (const FilterReference::Case& c)
{
    std::string name = std::string (c.kind) + " at " + std::to_string ((int) c.rate) + " Hz:";
    for (int i = 0; i < c.argumentCount; ++i)
        name += " " + std::to_string (c.arguments[i]);
    return name;
}

// Reduces an angle to [-π, π], so angles a whole number of turns apart compare as equal.
double wrapped (double radians) { return std::remainder (radians, 2 * 3.14159265358979323846); }

//==============================================================================
TEST (Filters, EveryFamilyMatchesTheReferenceTransferImpulsePhaseAndDelay)
{
    for (auto& c : FilterReference::cases)
    {
        SCOPED_TRACE (caseName (c));
        const auto& k = kindNamed (c.kind);
        // fs is the library's global sample rate; it is set before the filter is made and
        // configured, and it goes back to 44100 after the loop for the other tests.
        fs = c.rate;
        auto filter = k.make();
        k.configure (*filter, c.arguments, c.argumentCount);

        const auto t = k.transfer (*filter);
        // The reference stores five zero-padded coefficients on each side for every case.
        expectPolynomial (t.b, std::vector<double> (c.b, c.b + 5), k.precision, "b");
        expectPolynomial (t.a, std::vector<double> (c.a, c.a + 5), k.precision, "a");

        const std::vector<double> expected (std::begin (c.impulse), std::end (c.impulse));
        // Double-coefficient kinds (precision below 1e-8) allow 2e-6 and float ones 1e-3, both
        // relative to the largest expected impulse sample.
        const double tolerance = (k.precision < 1e-8 ? 2e-6 : 1e-3) * largest (expected);
        vemra::signal out;
        for (std::size_t n = 0; n < expected.size(); ++n)
        {
            // A unit impulse is fed one sample at a time, so out holds sample n of the impulse
            // response.
            vemra::signal (n == 0 ? 1.0f : 0.0f) >> *filter >> out;
            EXPECT_NEAR ((float) out, expected[n], tolerance) << "impulse[" << n << "]";
        }

        // c.phase is 0 when a case has no phase data; otherwise three probe frequencies are
        // checked, and the values 1 and 3 also bring delay data.
        for (int p = 0; c.phase != 0 && p < 3; ++p)
        {
            const double f = c.probes[p];
            const double omega = 2 * 3.14159265358979323846 * f;
            ASSERT_TRUE (k.phase != nullptr);
            // The difference is multiplied by 2πf and wrapped, so it is judged as an angle: at
            // 1000 Hz a difference of exactly 0.001 becomes 2π and wraps to 0.
            EXPECT_NEAR (wrapped ((k.phase (*filter, f) - c.phases[p]) * omega), 0.0, 2e-4)
                << "phase at " << f << " Hz";

            if (c.phase == 1 || c.phase == 3)
            {
                ASSERT_TRUE (k.delay != nullptr);
                // The tolerance is about 1e-3 absolute for delays near zero and 1e-3 relative for
                // large ones.
                EXPECT_NEAR (k.delay (*filter, f), c.delays[p], 1e-3 * (1 + std::fabs (c.delays[p])))
                    << "delay at " << f << " Hz";
            }
        }
    }

    fs = 44100;
}

TEST (Filters, ReferenceDataCoversEveryFamily)
{
    // Every family needs at least one reference case, so a family added to kinds() without data
    // fails here.
    for (auto& k : kinds())
    {
        bool covered = false;
        for (auto& c : FilterReference::cases)
            covered = covered || k.name == c.kind;
        EXPECT_TRUE (covered) << k.name;
    }
}

//==============================================================================
/** White noise then a full-scale step, long enough for slow filters to show a blow-up. */
bool staysFinite (Modifier& filter, float& peak)
{
    random (11u);
    vemra::signal out;
    peak = 0;
    // The first 20000 samples come from random (-1, 1), the rest are a constant 1. The first
    // non-finite sample ends the run with false, and peak tracks the largest magnitude seen.
    for (int n = 0; n < 40000; ++n)
    {
        vemra::signal (n < 20000 ? random (-1.0f, 1.0f) : 1.0f) >> filter >> out;
        if (! std::isfinite ((float) out))
            return false;
        peak = std::fmax (peak, std::fabs ((float) out));
    }
    return true;
}

TEST (Filters, ExtremeSettingsKeepTheOutputFinite)
{
    // Half of the 44100 Hz rate set below; the cases rely on that rate.
    const float nyquist = 22050;
    // Settings near 0 Hz and near Nyquist, qualities of 0 and 1000, and bands that are nearly
    // empty or span the whole range; modal takes two or three settings, all passed on by
    // configureByCall.
    const struct
    {
        const char* kind;
        std::vector<float> settings;
    } cases[] = {
        { "biquad-lpf", { 0.01f, 0.707f } },
        { "biquad-lpf", { nyquist - 0.01f, 0.707f } },
        { "biquad-lpf", { 1000, 0 } },
        { "biquad-lpf", { 1000, 1000 } },
        { "biquad-lpf", { 1, 1000 } },
        { "biquad-hpf", { 0.01f, 0.707f } },
        { "biquad-hpf", { nyquist - 1, 1000 } },
        { "biquad-bpf", { 0.01f, 1000 } },
        { "biquad-bpf", { nyquist - 1, 0.001f } },
        { "biquad-brf", { 0.5f, 1000 } },
        { "biquad-apf", { nyquist - 1, 0.999f } },
        { "onepole-lpf", { 0.01f } },
        { "onepole-lpf", { nyquist } },
        { "onepole-hpf", { 0.01f } },
        { "onepole-hpf", { nyquist } },
        { "butterworth-lpf1", { 0.01f } },
        { "butterworth-lpf1", { nyquist - 0.01f } },
        { "butterworth-lpf2", { 0.01f } },
        { "butterworth-lpf2", { nyquist - 0.01f } },
        { "butterworth-hpf2", { 0.01f } },
        { "butterworth-hpf2", { nyquist - 0.01f } },
        { "butterworth-bpf2", { 0.01f, nyquist - 0.01f } },
        { "butterworth-bpf2", { 1000, 1000.01f } },
        { "butterworth-brf2", { 0.01f, 0.02f } },
        { "butterworth-brf1", { nyquist - 1, nyquist - 0.01f } },
        { "cheby1-lpf", { 0.01f, 120 } },
        { "cheby1-lpf", { nyquist - 0.01f, 0.001f } },
        { "cheby1-bpf", { 0.01f, nyquist - 0.01f, 120 } },
        { "cheby2-lpf", { nyquist - 0.01f, 120 } },
        { "cheby2-hpf", { 0.01f, 0.001f } },
        { "cheby2-brf", { 1, nyquist - 1, 120 } },
        { "modal", { 0, 0 } },
        { "modal", { nyquist, 1e9f } },
        { "modal", { 1000, -1, 1e9f } },
    };

    fs = 44100;
    for (auto& c : cases)
    {
        std::string what = c.kind;
        for (float s : c.settings)
            what += " " + std::to_string (s);
        SCOPED_TRACE (what);

        const auto& k = kindNamed (c.kind);
        auto filter = k.make();
        // The settings are widened to double for configure, which narrows them back to float.
        const std::vector<double> settings (c.settings.begin(), c.settings.end());
        k.configure (*filter, settings.data(), (int) settings.size());

        float peak = 0;
        EXPECT_TRUE (staysFinite (*filter, peak));
        // A finite output is not enough: a peak above 1e4 also fails.
        EXPECT_LT (peak, 1e4f);
    }
}

// Each case configures good settings, reads the coefficients, applies bad ones and requires the
// coefficients to stay bit for bit the same. The bad settings cover zero, NaN, Nyquist and above,
// reversed band edges, and second or third settings out of range.
TEST (Filters, SettingsOutOfRangeAreIgnoredAndKeepTheCoefficients)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* kind;
        std::vector<double> good, bad;
    } cases[] = {
        { "butterworth-hpf2", { 1000 }, { 0 } },
        { "butterworth-hpf2", { 1000 }, { nan } },
        { "butterworth-hpf2", { 1000 }, { 22050 } },
        { "butterworth-bpf2", { 500, 2000 }, { 2000, 500 } },
        { "butterworth-bpf2", { 500, 2000 }, { 500, 22050 } },
        { "cheby1-lpf", { 1000, 3 }, { 1000, 0 } },
        { "cheby1-lpf", { 1000, 3 }, { 1000, 121 } },
        { "cheby2-bpf", { 500, 2000, 40 }, { 500, 2000, -1 } },
        { "biquad-lpf", { 1000, 0.707 }, { nan, 0.707 } },
        { "biquad-lpf", { 1000, 0.707 }, { -100, 0.707 } },
        { "biquad-lpf", { 1000, 0.707 }, { 30000, 0.707 } },
        { "biquad-hpf", { 1000, 0.707 }, { 1000, nan } },
        { "butterworth-lpf1", { 1000 }, { 0 } },
        { "butterworth-lpf1", { 1000 }, { nan } },
        { "onepole-lpf", { 1000 }, { -100 } },
        { "onepole-hpf", { 1000 }, { nan } },
    };

    fs = 44100;
    for (auto& c : cases)
    {
        // Only the first bad setting shows in the trace.
        SCOPED_TRACE (std::string (c.kind) + " then " + std::to_string (c.bad[0]));
        const auto& k = kindNamed (c.kind);
        auto filter = k.make();
        k.configure (*filter, c.good.data(), (int) c.good.size());
        const auto before = k.transfer (*filter);
        k.configure (*filter, c.bad.data(), (int) c.bad.size());
        const auto after = k.transfer (*filter);
        EXPECT_EQ (after.b, before.b);
        EXPECT_EQ (after.a, before.a);
    }
}

// Each check overwrites a coefficient with a marker such as 42, repeats the same settings and
// expects the marker to survive; only a changed setting may overwrite it.
TEST (Filters, CoefficientsAreRecomputedOnlyWhenASettingChanges)
{
    fs = 44100;

    Biquad::LPF lpf;
    lpf (1000, 0.3f);
    EXPECT_EQ (lpf.Q, 0.3f) << "the quality given is remembered";
    // ω = 2π·1000/44100; the requested 0.3 stays in Q, but alpha uses 0.5, so the expected value
    // is sin ω / 1.
    EXPECT_FLOAT_EQ (lpf.a, (float) (std::sin (2 * 3.14159265358979323846 * 1000 / 44100) / (2 * 0.5)))
        << "alpha uses at least 0.5";
    lpf.b0 = 42;
    lpf (1000, 0.3f);
    EXPECT_EQ (lpf.b0, 42.0f) << "an unchanged setting does not recompute";
    lpf (1000, 0.31f);
    EXPECT_NE (lpf.b0, 42.0f);

    Biquad::BPF bpf;
    // A quality of -200 means 200 Hz of bandwidth, so Q = 1000 / 200 = 5; Bandwidth (500) at 2000
    // Hz gives 2000 / 500 = 4.
    bpf (1000, -200);
    EXPECT_FLOAT_EQ (bpf.Q, 5.0f) << "a negative quality is a bandwidth in Hz";
    bpf (2000, Biquad::Bandwidth (500));
    EXPECT_FLOAT_EQ (bpf.Q, 4.0f);

    OnePole::LPF onePole;
    onePole (500);
    onePole.a1 = 42;
    onePole (500);
    EXPECT_EQ (onePole.a1, 42.0f);

    Butterworth::LPF<1> first;
    first (500);
    first.a1 = 42;
    first (500);
    EXPECT_EQ (first.a1, 42.0f);

    Chebyshev<1>::BPF band;
    band (500, 2000);
    band.sections[1].a2 = 0.5;
    band (500, 2000);
    EXPECT_EQ (band.sections[1].a2, 0.5);
    fs = 48000; // a new sample rate is a change too
    band (500, 2000);
    EXPECT_NE (band.sections[1].a2, 0.5);
    fs = 44100;

    Biquad::APF allPass;
    allPass (1000, 0.9f);
    allPass.b1 = 42;
    allPass (1000, 0.9f);
    EXPECT_EQ (allPass.b1, 42.0f);
}

TEST (Filters, PassBandGainsSitWhereTheFamiliesPutThem)
{
    fs = 44100;
    // Evaluates |B/A| on the unit circle: power steps through z^-i with z = e^{-jω}, and the
    // shorter polynomial counts as zero-padded.
    auto gainAt = [] (const Transfer& t, double hz) {
        const std::complex<double> z = std::polar (1.0, -2 * 3.14159265358979323846 * hz / 44100);
        std::complex<double> b = 0, a = 0, power = 1;
        for (std::size_t i = 0; i < std::max (t.b.size(), t.a.size()); ++i, power *= z)
        {
            b += (i < t.b.size() ? t.b[i] : 0.0) * power;
            a += (i < t.a.size() ? t.a[i] : 0.0) * power;
        }
        return std::abs (b / a);
    };

    Chebyshev<1>::LPF ripple;
    ripple (1000, 3);
    // The expected gain at DC is -3 dB, 10^(-3/20) ≈ 0.708.
    EXPECT_NEAR (gainAt (sectionsOf (ripple), 0), std::pow (10.0, -3.0 / 20), 1e-12);

    Butterworth::BPF<2> band;
    band (500, 2000);
    // The centre is the geometric mean of the two edges after prewarping with tan(πf/fs), mapped
    // back to hertz with atan; the gain there must be 1.
    const double warpedCentre = std::sqrt (std::tan (3.14159265358979323846 * 500 / 44100)
                                           * std::tan (3.14159265358979323846 * 2000 / 44100));
    EXPECT_NEAR (gainAt (sectionsOf (band), std::atan (warpedCentre) * 44100 / 3.14159265358979323846), 1.0, 1e-9);

    Modifiers::Modal modal;
    modal (1000, 0.1f);
    vemra::signal out;
    vemra::signal (1.0f) >> modal >> out;
    // With zero state, the first output after a unit impulse equals the numerator gain.
    EXPECT_FLOAT_EQ ((float) out, 0.05f);
}

TEST (Filters, ABiquadTakesABandwidthMarkedByUnaryPlus)
{
    fs = 44100;
    const vemra::signal bandwidth (250);
    Biquad::BPF marked, byQuality;
    // 250 Hz at 1000 Hz must yield exactly the coefficients that a quality of 4 gives.
    marked (1000, +bandwidth);
    byQuality (1000, 4);
    EXPECT_EQ (marked.Q, 4.0f) << "Q = f / bw";
    EXPECT_EQ (biquadOf (marked).b, biquadOf (byQuality).b);
    EXPECT_EQ (biquadOf (marked).a, biquadOf (byQuality).a);

    // A zero bandwidth makes the whole call be ignored, frequency included.
    marked (2000, +vemra::signal (0));
    EXPECT_EQ (marked.f, 1000.0f) << "a bandwidth that is not positive is ignored";

    // Through the generic call of a base reference, and through a bank of filters.
    Biquad::LPF low;
    // The generic call form through Modifier& still turns the bandwidth into Q = 4 for a low-pass.
    static_cast<Modifier&> (low) (1000, +bandwidth);
    EXPECT_EQ (low.Q, 4.0f);
    Bank<Biquad::BPF, 2> bank;
    bank (1000, +bandwidth);
    // Every item of the bank receives the setting, the last one included.
    EXPECT_EQ (bank.items[1].Q, 4.0f);

    // An all-pass is set by its pole radius: a bandwidth that reaches it through a base
    // reference leaves it as it was.
    Biquad::APF allPass;
    allPass (1000, 0.9f);
    static_cast<Modifier&> (allPass) (1000, +bandwidth);
    EXPECT_EQ (allPass.a, 0.9f);
    Bank<Biquad::APF, 2> allPasses;
    allPasses (1000, 0.9f);
    allPasses (2000, +bandwidth);
    EXPECT_EQ (allPasses.items[0].f, 1000.0f) << "a bank leaves its items alone for a form they do not take";
    EXPECT_EQ (allPasses.items[0].a, 0.9f);
}

TEST (Filters, ABiquadTakesOnlySettingsThatMeanSomething)
{
    // The call forms a sound may write, as overload resolution sees them; the test below
    // builds one refused form with clang++-14.
    using Biquad::APF;
    using Biquad::Bandwidth;
    using Biquad::BPF;
    // is_invocable_v is worked out at compile time, so refused forms can be listed without
    // breaking the build; the loop reports each form whose availability differs from the
    // expectation.
    const struct
    {
        const char* form;
        bool compiles, expected;
    } forms[] = {
        { "bpf (f)", std::is_invocable_v<BPF&, float>, true },
        { "bpf (f, Q)", std::is_invocable_v<BPF&, float, double>, true },
        { "bpf (f, +bw)", std::is_invocable_v<BPF&, float, relative>, true },
        { "bpf (f, Bandwidth (bw))", std::is_invocable_v<BPF&, float, Bandwidth>, true },
        { "bpf (control, control)", std::is_invocable_v<BPF&, Control&, Control&>, true },
        { "bpf (+bw): a bandwidth without a frequency", std::is_invocable_v<BPF&, relative>, false },
        { "bpf (+f, Q)", std::is_invocable_v<BPF&, relative, float>, false },
        { "bpf (f, Q, x): a third setting", std::is_invocable_v<BPF&, float, float, float>, false },
        { "apf (f, r)", std::is_invocable_v<APF&, float, float>, true },
        { "apf (f, +bw): an all-pass has no bandwidth", std::is_invocable_v<APF&, float, relative>, false },
        { "apf (f, Bandwidth (bw))", std::is_invocable_v<APF&, float, Bandwidth>, false },
    };

    for (auto& f : forms)
        EXPECT_EQ (f.compiles, f.expected) << f.form;
}

//==============================================================================
TEST (Filters, SettingsOfTheWrongShapeDoNotCompile)
{
    // Forms that must be refused with a particular diagnostic are checked by compiling a snippet
    // and searching the compiler output for a fragment of the message.
    const struct
    {
        const char* what;
        const char* code;
        const char* message;
    } cases[] = {
        { "IIR<2> given three coefficients", "vemra::Filters::IIR<2> f; f.set (1, 2, 3);",
          "exactly ORDER coefficients" },
        { "a third Chebyshev type", "vemra::Filters::Chebyshev<3>::LPF f;", "type 1 or 2" },
        { "an all-pass given a bandwidth", "vemra::Filters::Biquad::APF f; vemra::signal bw (100); f (1000, +bw);",
          "no matching function" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own temporary folder to hold unit.cpp.
        const TestSupport::TemporaryFolder folder ("vemra-filter-shape");
        const auto source = folder.write (
            "unit.cpp", std::string ("#include <vemra.h>\nint main() { ") + c.code + " return 0; }\n");
        // -fsyntax-only stops after checking, so no object file is written.
        const auto result = TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-I",
                                                    TestSupport::sdkIncludeFolder().string(), source.string() });
        // A non-zero exit is not enough on its own; the expected text must also appear in the
        // output.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_NE (result.output.find (c.message), std::string::npos) << result.output;
    }
}
} // namespace
