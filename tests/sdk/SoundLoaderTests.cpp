// The loader for other hosts (miniplugin.hpp) against real Sound mini-plugins built by
// clang++-14: loading, the checks it makes before handing out an instance, the instance's
// operations, and loading a sound rebuilt at the same path while the old one is in use.
#include "FixtureBuilds.h"

#include "support/TemporaryFolder.h"

#include <miniplugin.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using MiniPlugin::Sound::Instance;
using MiniPlugin::Sound::Library;

// Builds the SoundExports fixture with extra compiler flags and returns the library's path; the
// tests choose variants through these flags, such as -DWITHOUT_OPTIONAL, -DWITHOUT_PROCESS,
// -DABI=2 or a LEVEL.
std::filesystem::path sound (std::vector<std::string> flags = {})
{
    return SdkTests::fixtureLibrary ({ "SoundExports", std::move (flags), {} });
}

/** One block of two planar channels; returns the first sample of each. */
struct Block
{
    // Both input channels hold 16 copies of input. The outputs start at -9 so that a sample the
    // instance never writes stands out. The pointer arrays are set from in and out, which are
    // declared above them, so member order must stay as it is.
    explicit Block (float input = 0.0f) : in { std::vector<float> (16, input), std::vector<float> (16, input) } {}

    std::vector<float> in[2];
    std::vector<float> out[2] { std::vector<float> (16, -9.0f), std::vector<float> (16, -9.0f) };
    const float* inputs[2] { in[0].data(), in[1].data() };
    float* outputs[2] { out[0].data(), out[1].data() };
};

// Runs one 16-sample block without input and returns the last left sample. A failed process shows
// up as a test failure, and the value returned is then the -9 fill.
float levelOf (Instance& instance)
{
    Block block;
    EXPECT_EQ (instance.process (block.outputs, 16), 0);
    return block.out[0][15];
}

// Returns the library by value. A failed load is reported as a test failure, and the library comes
// back empty rather than stopping the test.
Library loaded (const std::filesystem::path& path)
{
    Library library;
    std::string error;
    EXPECT_TRUE (library.load (path, &error)) << error;
    return library;
}

//==============================================================================
TEST (SoundLoader, LoadsASoundAndDrivesAnInstanceOfIt)
{
    Library library;
    // The error starts out "stale" so the test can show that a successful load clears it.
    std::string error = "stale";
    ASSERT_TRUE (library.load (sound(), &error)) << error;
    EXPECT_EQ (error, "");

    auto instance = library.create (48000.0f, &error);
    ASSERT_TRUE (instance) << error;
    EXPECT_EQ (instance.channels(), 2);
    EXPECT_EQ (instance.controlCount(), 1);
    ASSERT_NE (instance.controls(), nullptr);
    EXPECT_STREQ ((*instance.controls())[0].name, "Level");

    // Control 0 is the level: set to 2, the block holds 2. Index 5 is out of range, and the 1 that
    // comes back is the fixture's own result, passed through.
    EXPECT_EQ (instance.setControl (0, 2.0f), 0);
    EXPECT_EQ (levelOf (instance), 2.0f);
    EXPECT_EQ (instance.setControl (5, 1.0f), 1) << "the export's own result";
    EXPECT_EQ (instance.setPreset (0), 0);
    EXPECT_EQ (levelOf (instance), 0.5f);

    EXPECT_TRUE (instance.acceptsInput());
    // After the "Half" preset, the level is 0.5. With an input of 0.25, the output is 0.75 at the
    // first and last sample of both channels.
    Block block (0.25f);
    EXPECT_EQ (instance.processWithInput (block.inputs, block.outputs, 16), 0);
    EXPECT_EQ (block.out[0][0], 0.75f);
    EXPECT_EQ (block.out[1][15], 0.75f);

    EXPECT_EQ (instance.presetCount(), 1);
    EXPECT_STREQ (instance.presetName (0), "Half");

    // The fixture chooses its shape from the sample rate: a rate of 1 gives a one-channel
    // instance.
    auto mono = library.create (1.0f, &error);
    ASSERT_TRUE (mono) << error;
    EXPECT_EQ (mono.channels(), 1);
}

TEST (SoundLoader, EmptyInstancesAnswerWithNeutralValues)
{
    auto instance = loaded (sound()).create (44100.0f);
    ASSERT_TRUE (instance);
    // After reset, the instance must answer exactly like one that was never created: failure
    // results of 1, zero counts, null controls and empty names.
    instance.reset();

    Instance never;
    for (Instance* empty : { &instance, &never })
    {
        Block block;
        EXPECT_FALSE (*empty);
        EXPECT_EQ (empty->controls(), nullptr);
        EXPECT_EQ (empty->channels(), 0);
        EXPECT_EQ (empty->controlCount(), 0);
        EXPECT_EQ (empty->setControl (0, 1.0f), 1);
        EXPECT_EQ (empty->setPreset (0), 1);
        EXPECT_EQ (empty->process (block.outputs, 16), 1);
        EXPECT_EQ (empty->processWithInput (block.inputs, block.outputs, 16), 1);
        EXPECT_FALSE (empty->acceptsInput());
        EXPECT_EQ (empty->presetCount(), 0);
        EXPECT_STREQ (empty->presetName (0), "");
    }
}

TEST (SoundLoader, InstancesKeepTheirModuleLoadedAfterTheLibraryIsGone)
{
    Instance kept;
    {
        const auto library = loaded (sound());
        kept = library.create (44100.0f);
        ASSERT_TRUE (kept);
    }

    // Moving an instance empties the source. The moved instance still plays after its Library is
    // gone, because the instance itself keeps the module loaded.
    Instance moved = std::move (kept);
    EXPECT_FALSE (kept);
    EXPECT_EQ (levelOf (moved), 1.0f);
}

TEST (SoundLoader, AcceptsASoundWithoutTheOptionalExportsAndDropsTheInput)
{
    // Without the optional exports, processWithInput still succeeds but ignores the input: the
    // output is the plain level of 1, not 1.25.
    auto instance = loaded (sound ({ "-DWITHOUT_OPTIONAL" })).create (44100.0f);
    ASSERT_TRUE (instance);

    EXPECT_FALSE (instance.acceptsInput());
    Block block (0.25f);
    EXPECT_EQ (instance.processWithInput (block.inputs, block.outputs, 16), 0);
    EXPECT_EQ (block.out[0][0], 1.0f);
    EXPECT_EQ (instance.presetCount(), 0);
    EXPECT_STREQ (instance.presetName (0), "");
}

TEST (SoundLoader, RefusesModulesItCannotUseAndIsLeftEmpty)
{
    const TestSupport::TemporaryFolder folder ("vemra-loader");
    const auto missing = folder.path() / "Missing.so";
    const auto notALibrary = folder.write ("Text.so", std::string (256, 'x'));

    struct Case
    {
        std::string what;
        std::filesystem::path path;
        std::string error;
    };

    // The first two messages come from the dynamic loader itself. The last two come from the
    // loader's own checks of the exports and of the ABI version.
    const Case cases[] = {
        { "a missing file", missing, missing.string() + ": cannot open shared object file: No such file or directory" },
        { "a file that is no library", notALibrary, notALibrary.string() + ": invalid ELF header" },
        { "a module without soundProcess", sound ({ "-DWITHOUT_PROCESS" }),
          "The library does not export the complete Vemra Sound mini-plugin ABI" },
        { "a module of another ABI version", sound ({ "-DABI=2" }),
          "The Sound mini-plugin ABI version is not supported" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a library that is already loaded. A failed load must leave the
        // library empty rather than keep the module it held before.
        auto library = loaded (sound());
        std::string error;

        EXPECT_FALSE (library.load (c.path, &error));
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (library.isLoaded());
        EXPECT_FALSE (library.create (44100.0f));
    }
}

TEST (SoundLoader, RefusesToCreateWhatCannotWorkAndDestroysRefusedSounds)
{
    const auto library = loaded (sound());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        float rate;
        const char* error;
    };

    // The fixture reads special rates: 13 makes soundCreate fail, while 3, 129, 5 and 7 return bad
    // channel or control data. Rates that are zero, negative, NaN or infinite are refused before
    // the fixture is called.
    const Case cases[] = {
        { "a zero rate", 0.0f, "The sample rate must be finite and greater than zero" },
        { "a negative rate", -44100.0f, "The sample rate must be finite and greater than zero" },
        { "a NaN rate", nan, "The sample rate must be finite and greater than zero" },
        { "an infinite rate", infinity, "The sample rate must be finite and greater than zero" },
        { "a sound that is not created", 13.0f, "soundCreate failed" },
        { "three channels", 3.0f, "The Sound mini-plugin returned invalid channel or control metadata" },
        { "129 controls", 129.0f, "The Sound mini-plugin returned invalid channel or control metadata" },
        { "a count its record lacks", 5.0f, "The Sound mini-plugin returned invalid channel or control metadata" },
        { "no control record", 7.0f, "The Sound mini-plugin returned invalid channel or control metadata" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string error;
        EXPECT_FALSE (library.create (c.rate, &error));
        EXPECT_EQ (error, c.error);
    }

    // The fixture counts its live sounds into the slot after its controls: only this one.
    auto instance = library.create (44100.0f);
    ASSERT_TRUE (instance);
    // This slot counts the fixture's live sounds. A value of 1 shows that every sound created
    // above and then refused was destroyed.
    EXPECT_EQ (instance.controls()->items[1].value, 1.0f);

    std::string error;
    // A default Library has nothing loaded, so create refuses with its own message.
    EXPECT_FALSE (Library().create (44100.0f, &error));
    EXPECT_EQ (error, "No Sound mini-plugin library is loaded");
}

// glibc hands back the image it already holds for a path that is still loaded; the loader
// must get the rebuilt code all the same, while instances of the old build keep theirs.
TEST (SoundLoader, LoadsTheNewCodeOfASoundRebuiltAtTheSamePath)
{
    const TestSupport::TemporaryFolder folder ("vemra-reload");
    const auto path = folder.path() / "Rebuilt.so";

    // The first build plays at level 1. The second build, at the same path, plays at level 2 while
    // the first instance is still alive.
    ASSERT_TRUE (SdkTests::buildFixture ({ "SoundExports", { "-DLEVEL=1.0f" }, {} }, path));
    auto first = loaded (path);
    auto oldInstance = first.create (44100.0f);
    ASSERT_TRUE (oldInstance);

    ASSERT_TRUE (SdkTests::buildFixture ({ "SoundExports", { "-DLEVEL=2.0f" }, {} }, path));
    auto second = loaded (path);
    auto newInstance = second.create (44100.0f);
    ASSERT_TRUE (newInstance);

    EXPECT_EQ (levelOf (newInstance), 2.0f);
    EXPECT_EQ (levelOf (oldInstance), 1.0f);

    // Loading the same path again into the first library must pick up the rebuilt code, which
    // plays at 2.
    ASSERT_TRUE (first.load (path));
    auto reloaded = first.create (44100.0f);
    ASSERT_TRUE (reloaded);
    EXPECT_EQ (levelOf (reloaded), 2.0f);
}

// A module marked not to be unloaded stays after its last instance, under the name its
// private copy had: no later copy may get that name, or loading would hand back the old code.
TEST (SoundLoader, LoadsTheNewCodeOfARebuiltSoundWhoseOldBuildStaysLoaded)
{
    const TestSupport::TemporaryFolder folder ("vemra-kept");
    const auto path = folder.path() / "Kept.so";

    for (const float level : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (level);
        const std::string levelFlag = "-DLEVEL=" + std::to_string (level) + "f";
        // With -z,nodelete, the first build stays in memory after its instance goes. The second
        // pass must still get level 2, so its private copy must not reuse the old name.
        ASSERT_TRUE (SdkTests::buildFixture ({ "SoundExports", { levelFlag, "-Wl,-z,nodelete" }, {} }, path));

        auto instance = loaded (path).create (44100.0f);
        ASSERT_TRUE (instance);
        EXPECT_EQ (levelOf (instance), level);
    }
}
} // namespace
