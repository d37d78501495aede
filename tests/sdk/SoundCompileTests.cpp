// Compile tests of the DSP library as user sounds see it: representative per-sample sounds
// (tests/sdk/fixtures) are built with clang++-14 as C++17 with warnings as errors and the
// address and undefined-behaviour sanitizers, run, and their printed samples compared with
// the same arithmetic written out here. The header alone is also built by every compiler
// and language version that includes it.
#include "FilterReferenceData.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Samples = std::vector<float>;

std::vector<std::string> strictFlags (const std::string& standard)
{
    // -I, not -isystem: warnings inside the library count here.
    return { "-std=" + standard, "-Wall", "-Wextra", "-Werror", "-I", TestSupport::sdkIncludeFolder().string() };
}

/** Builds a fixture into an executable, runs it and returns what it printed as numbers. */
Samples buildAndRun (const std::string& fixture, const TestSupport::TemporaryFolder& folder)
{
    const auto source = TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / (fixture + ".cpp");
    const auto program = folder.path() / fixture;

    auto args = strictFlags ("c++17");
    args.insert (args.begin(), TestSupport::clangxx());
    for (const char* flag :
         { "-O2", "-g", "-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-fno-omit-frame-pointer" })
        args.push_back (flag);
    args.push_back (source.string());
    args.push_back ("-o");
    args.push_back (program.string());

    const auto build = TestSupport::runTool (args);
    EXPECT_EQ (build.exitCode, 0) << build.output;
    if (build.exitCode != 0)
        return {};

    const auto run = TestSupport::runTool ({ program.string() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    Samples values;
    std::istringstream text (run.output);
    for (float v; text >> v;)
        values.push_back (v);
    return values;
}

struct Fixture
{
    const char* name;
    std::function<Samples()> expected;
    float tolerance;
};

Samples gain()
{
    Samples s;
    for (int n = 0; n < 8; ++n)
        s.push_back ((n * 0.25f - 1) * 0.5f);
    return s;
}

Samples tremolo()
{
    Samples s;
    const float twoPi = 6.28318530717958647692f;
    const float step = 5.0f * (float) (2.0 * 3.14159265358979323846 * (double) (1.0f / 48000.0f));
    float phase = 0;
    for (int n = 0; n < 4800; ++n)
    {
        if (n % 300 == 0)
            s.push_back (std::sin (phase) * 0.5f + 0.5f);
        phase += step;
        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);
    }
    return s;
}

Samples softClip()
{
    Samples s;
    const float drive = std::pow (10.0f, 12 * 0.05f);
    for (int n = 0; n <= 20; ++n)
        s.push_back (std::fmin (std::fmax (std::tanh ((n * 0.1f - 1) * drive), -0.9f), 0.9f));
    return s;
}

Samples echo()
{
    Samples s;
    for (int k = 0; k < 10; ++k)
        s.push_back (std::ldexp (1.0f, -k));
    s.push_back (0);
    return s;
}

Samples stereoRamps()
{
    Samples s;
    float a = 0, b = 0;
    for (int n = 0; n < 8; ++n)
    {
        a = std::fmod (a + 0.125f, 1.0f);
        b = std::fmod (b + 0.25f, 1.0f);
        const float l = a * 0.75f + 0.5f * (a + b);
        const float r = b * 0.25f - 0.5f * (a + b);
        s.insert (s.end(), { l, r, (l + r) / 2 });
    }
    return s;
}

Samples noteSine()
{
    Samples s;
    const float step = 220.0f * (float) (2.0 * 3.14159265358979323846 * (double) (1.0f / 44100.0f));
    const float amplitude = std::pow (10.0f, -6 * 0.05f);
    float phase = 0;
    for (int n = 0; n < 64; ++n)
    {
        if (n % 8 == 0)
            s.push_back (std::sin (phase) * amplitude);
        phase += step;
    }
    return s;
}

Samples language()
{
    const float pi = 3.14159265358979323846f;
    return { 2,
             0.25f,
             pi,
             2,
             0.125f,
             0.25f,
             1.5f,
             2.5f,
             3,
             2,
             std::tanh (0.25f),
             0.1f,
             1,
             0.3f,
             8.0625f,
             0.0625f,
             -0.25f,
             1,
             440,
             10,
             2 * pi - 0.5f + 1.5f };
}

Samples soundClasses()
{
    Samples s = { 0.1f * 1.5f, -0.2f * 1.5f, 0.3f * 1.5f, 0.4f * 1.5f }; // Create sets the gain
    s.push_back (2);                                                     // 5 clamped to the dial's max
    s.insert (s.end(), { 0.5f, -0.25f, 1 });                             // an effect passes its input
    s.insert (s.end(), { 0, 0, 0 });                                     // a sound that writes nothing
    s.insert (s.end(), { 0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 2 });          // the ramp over two blocks
    s.insert (s.end(), { 0.5f, 1, 1.5f, 11, 22, 33 });                   // l x 0.5, r + l
    s.insert (s.end(), { 0.5f, 11, 1, 22 });                             // the same, interleaved
    s.insert (s.end(), { 0, 1, 0, 1, 0, -1 });                           // sin and cos, quarter turns
    s.insert (s.end(), { 4, 6, 5 });                                     // a frame written, its mean
    return s;
}

Samples synthVoices()
{
    Samples s;
    // Two notes of velocity 1 and 0.5 under a master gain of 0.5; the debug track holds both
    // notes' taps at the block's own positions, and nothing after it.
    s.insert (s.end(), { 0.75f, 0.75f, 0.75f, 0.75f, 1.5f, 1.5f, 1.5f, 1.5f, 0 });
    // The first note released: it fades by 0.25 per sample and stops at 0.
    s.insert (s.end(), { 0.75f, 0.625f, 0.5f, 0.375f, 1.5f, 1.25f, 1, 0.75f, 0 });
    s.insert (s.end(), { 3, 1 }); // Off, Sustain
    // Parameters set the master to 1 first; the meter the sound sets comes back in them. The
    // session of two samples clears only those, so the third still holds the last block's 1.
    s.insert (s.end(), { 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1 });
    // Stereo: (0.5, -0.5) plus a mono 0.25 in both channels.
    s.insert (s.end(), { 0.75f, 0.75f, 0.75f, -0.25f, -0.25f, -0.25f });
    // Only the sound note is heard; 128 notes were made; the faulty two were stopped and said so.
    s.insert (s.end(), { 0.5f, 0.5f, 0.5f, 0.5f, 128, 1, 3, 3, 1, 1 });
    return s;
}

Samples templates()
{
    Samples s;
    for (int n = 0; n < 48; n += 6) // the Sound template: 0.1 x sin (2 pi 220 n / 48,000)
        s.push_back ((float) (0.1 * std::sin (2 * 3.14159265358979323846 * 220 * n / 48000)));
    // The synth template's note at sample 479, past its 1 ms attack: the 440 Hz sine alone.
    s.push_back ((float) std::sin (2 * 3.14159265358979323846 * 440 * 479 / 48000));
    // Released, it falls over 0.25 + 0.005 s = 12,240 samples: Off within the 26th block of 480.
    s.push_back (26 * 480 / 48000.0f);
    // A stereo synth of mono notes: both channels the same, and sounding.
    s.insert (s.end(), { 0, 1 });
    return s;
}

Samples envelopeDelay()
{
    // The envelope by hand: 0 to 1 over 4 samples, back to 0 over 4, then 0.
    std::vector<float> envelope;
    for (int n = 0; n < 12; ++n)
        envelope.push_back (n <= 4 ? n / 4.0f : n <= 8 ? (8 - n) / 4.0f : 0.0f);

    const float recording[4] = { 0, 1, 0, -1 };
    Samples s;
    for (int n = 0; n < 12; ++n)
    {
        const float e = envelope[(size_t) n];
        const float shaped = e * e; // (4e)^2 / 16 on the grid points the envelope hits
        const float late = n >= 3 ? (envelope[(size_t) n - 3] + envelope[(size_t) n - 2]) / 2
            : n == 2              ? envelope[0] / 2
                                  : 0.0f;
        const float read = std::fmod (n * 1.5f, 4.0f);
        const int i = (int) read;
        const float played = recording[i] + (read - i) * (recording[(i + 1) % 4] - recording[i]);
        s.insert (s.end(), { e, shaped, late, played });
    }
    return s;
}

/** The reference impulse responses that the Filters fixture prints, in its order. */
Samples filters()
{
    const struct
    {
        const char* kind;
        double rate, first;
    } printed[] = { { "cheby2-bpf", 44100, 500 }, { "butterworth-brf2", 48000, 1000 }, { "modal", 48000, 1000 } };
    Samples s;
    for (auto& p : printed)
        for (auto& c : FilterReference::cases)
            if (std::string (c.kind) == p.kind && c.rate == p.rate && c.arguments[0] == p.first)
                s.insert (s.end(), std::begin (c.impulse), std::end (c.impulse));
    return s;
}

/** The effects of the ProcessShapes fixture over 1, 2, 3, 4, each shape's arithmetic by hand. */
Samples processShapes()
{
    const std::function<float (float)> shapes[] = {
        [] (float x) { return x / 8 + 1.75f; }, // three levels of itself
        [] (float x) { return 6 * x; },         // its base's process, then its own
        [] (float x) { return 7 * x; },         // kept out of line by its author
        [] (float x) { return 5 * x; },         // private: through the virtual table
        [] (float x) { return (x + 1) * 4; },   // an input hook beside process()
    };
    Samples s;
    for (const auto& shape : shapes)
        for (const float x : { 1.0f, 2.0f, 3.0f, 4.0f })
            s.push_back (shape (x));
    return s;
}

class SoundCompileTest : public testing::TestWithParam<Fixture>
{};

TEST_P (SoundCompileTest, BuildsWithClangAsStrictCpp17AndComputesTheExpectedSamples)
{
    const auto& fixture = GetParam();
    const TestSupport::TemporaryFolder folder ("vemra-sound");
    const auto actual = buildAndRun (fixture.name, folder);
    const auto expected = fixture.expected();

    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], fixture.tolerance) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Fixtures, SoundCompileTest,
    testing::Values (Fixture { "Gain", gain, 0 }, Fixture { "Tremolo", tremolo, 1e-6f },
                     Fixture { "SoftClip", softClip, 1e-6f }, Fixture { "Echo", echo, 0 },
                     Fixture { "StereoRamps", stereoRamps, 0 }, Fixture { "NoteSine", noteSine, 1e-6f },
                     Fixture { "Language", language, 1e-6f }, Fixture { "EnvelopeDelay", envelopeDelay, 1e-6f },
                     Fixture { "Filters", filters, 2e-6f }, Fixture { "SoundClasses", soundClasses, 1e-6f },
                     Fixture { "SynthVoices", synthVoices, 0 }, Fixture { "Templates", templates, 2e-5f },
                     Fixture { "ProcessShapes", processShapes, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct Compiler
{
    std::string name, compiler, standard;
};

class HeaderCompileTest : public testing::TestWithParam<Compiler>
{};

TEST_P (HeaderCompileTest, IncludesWithoutWarnings)
{
    const auto& c = GetParam();
    const TestSupport::TemporaryFolder folder ("vemra-header");
    const auto source = folder.write ("unit.cpp",
                                      "#include <vemra.h>\nint main() { return vemra::version.minor == 7 ? 0 : 1; }\n");

    auto args = strictFlags (c.standard);
    args.insert (args.begin(), c.compiler);
    args.push_back ("-c");
    args.push_back (source.string());
    args.push_back ("-o");
    args.push_back ((folder.path() / "unit.o").string());

    const auto result = TestSupport::runTool (args);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "");
}

TEST (LibraryHeaders, EachCompilesAloneWithClangWithoutWarnings)
{
    // Every companion header includes what it needs, so a sound may include one directly.
    const TestSupport::TemporaryFolder folder ("vemra-headers");
    auto args = strictFlags ("c++17");
    args.insert (args.begin(), TestSupport::clangxx());
    args.push_back ("-fsyntax-only");

    int headers = 0;
    for (const auto& entry : std::filesystem::directory_iterator (TestSupport::sdkIncludeFolder() / "vemra"))
    {
        if (entry.path().extension() != ".h")
            continue;
        const auto name = entry.path().filename().string();
        args.push_back (folder.write (name + ".cpp", "#include <vemra/" + name + ">\n").string());
        ++headers;
    }
    ASSERT_GT (headers, 20);

    const auto result = TestSupport::runTool (args);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "");
}

INSTANTIATE_TEST_SUITE_P (Compilers, HeaderCompileTest,
                          testing::Values (Compiler { "Clang14Cpp17", TestSupport::clangxx(), "c++17" },
                                           Compiler { "Clang14Cpp20", TestSupport::clangxx(), "c++20" },
                                           Compiler { "ProjectCompilerCpp17", VEMRA_TEST_PROJECT_CXX, "c++17" },
                                           Compiler { "ProjectCompilerCpp20", VEMRA_TEST_PROJECT_CXX, "c++20" }),
                          [] (const auto& info) { return info.param.name; });
} // namespace

namespace
{
struct AloneCase
{
    std::string name, compiler, standard, header;
};

class HeaderAloneTest : public testing::TestWithParam<AloneCase>
{};

TEST_P (HeaderAloneTest, IncludesWithoutWarningsWithNothingBeforeIt)
{
    const auto& c = GetParam();
    const TestSupport::TemporaryFolder folder ("vemra-header-alone");
    const auto source = folder.write ("unit.cpp", "#include <" + c.header + ">\nint main() { return 0; }\n");

    auto args = strictFlags (c.standard);
    args.insert (args.begin(), c.compiler);
    args.insert (args.end(), { "-c", source.string(), "-o", (folder.path() / "unit.o").string() });

    const auto result = TestSupport::runTool (args);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_EQ (result.output, "");
}

std::vector<AloneCase> aloneCases()
{
    std::vector<AloneCase> cases;
    for (const char* header :
         { "control",   "presets", "controls",   "iir",         "onepole",    "biquad", "prototype", "butterworth",
           "chebyshev", "modal",   "controller", "pluginbase",  "debugtrack", "effect", "notebase",  "note",
           "notes",     "synth",   "stereo",     "stereosynth", "flavours",   "tarpo" })
    {
        cases.push_back ({ std::string ("Clang14Cpp17_") + header, TestSupport::clangxx(), "c++17",
                           std::string ("vemra/") + header + ".h" });
        cases.push_back ({ std::string ("ProjectCompilerCpp20_") + header, VEMRA_TEST_PROJECT_CXX, "c++20",
                           std::string ("vemra/") + header + ".h" });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Headers, HeaderAloneTest, testing::ValuesIn (aloneCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
