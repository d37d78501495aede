// The SDK's WebAssembly unit: built for wasm32-wasi it runs in Node.js's WebAssembly
// runtime and sounds as the same unit built natively does; the native build shows its
// queue and parameter limits through the same exports.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Frames per process call and per block of the node script; each block holds 2 * blockSize floats
// because both channels are stored, one after the other.
constexpr int blockSize = 512;
// Blocks rendered before the note is stopped: 40 * 512 = 20480 frames, about 0.43 s at the 48000
// Hz both renders use.
constexpr int heldBlocks = 40;
// The pitch started and stopped in both renders and passed to the node script, so the two renders
// play the same note.
constexpr int pitch = 60;

/** The unit built natively with one synth, its exports looked up by name. */
class NativeUnit
{
public:
    // Compiles the SDK's wasm.cpp natively into a shared library in a private temporary folder,
    // with SYNTH and CHANNELS defined and warnings as errors, then opens it. Both steps report
    // failures through EXPECT, so construction always finishes and callers check loaded() before
    // using the unit.
    NativeUnit (const std::string& synth, int channels)
    {
        const auto library = folder.path() / (synth + ".so");
        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sdkIncludeFolder() / "wasm.cpp" };
        build.includeFolders = { TestSupport::sourceFolder() / "sdk" / "src" };
        build.extraFlags = { "-DSYNTH=" + synth, "-DCHANNELS=" + std::to_string (channels), "-Wall", "-Wextra",
                             "-Werror" };
        build.output = library;

        const auto result = TestSupport::buildSound (build);
        EXPECT_EQ (result.exitCode, 0) << result.output;

        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at a
        // later call; RTLD_LOCAL keeps this library's exports out of symbol resolution for
        // libraries opened later.
        handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (handle, nullptr) << dlerror();
    }

    // The destructor body runs before the members are destroyed, so the library is closed before
    // its temporary folder is removed.
    ~NativeUnit()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // A copy would close the same handle a second time in its destructor.
    NativeUnit (const NativeUnit&) = delete;
    NativeUnit& operator= (const NativeUnit&) = delete;

    bool loaded() const { return handle != nullptr; }

    // Looks the export up again on every call; a missing symbol, or a unit that never loaded,
    // records a failure that names the symbol.
    template <class FUNCTION>
    FUNCTION* get (const char* name) const
    {
        auto* symbol = handle != nullptr ? dlsym (handle, name) : nullptr;
        EXPECT_NE (symbol, nullptr) << name;
        return reinterpret_cast<FUNCTION*> (symbol);
    }

    // A successful create returns 1, which every caller here expects.
    int create (float rate) const { return get<int (float)> ("synthCreate") (rate); }
    void destroy() const { get<void()> ("synthDestroy")(); }
    int noteOn (int p, float velocity, float seconds) const
    {
        return get<int (int, float, float)> ("noteOnStart") (p, velocity, seconds);
    }
    int noteOff (int p, float velocity, float seconds) const
    {
        return get<int (int, float, float)> ("noteOnStop") (p, velocity, seconds);
    }
    // Writes frames of planar stereo into output (frames left samples, then frames right) and
    // returns the number of frames rendered.
    int process2 (float* output, int frames) const { return get<int (float*, int)> ("synthProcess2") (output, frames); }
    // Renders into the buffer given to setBuffer; the tests expect 0 frames before a buffer is set
    // and no more frames than its capacity holds.
    int processShared (int frames) const { return get<int (int)> ("synthProcessShared") (frames); }
    // The capacity counts floats across both channels: a capacity of 2 * blockSize takes blockSize
    // frames.
    void setBuffer (float* buffer, int capacity) const { get<void (float*, int)> ("setBuffer") (buffer, capacity); }
    // Returns the value the control holds after the call: clamped into its range, or 0 for an
    // index the unit does not have.
    float setParameter (int index, float value) const
    {
        return get<float (int, float)> ("setParameter") (index, value);
    }
    float getParameter (int index) const { return get<float (int)> ("getParameter") (index); }
    // Returns how many controls were set from values.
    int setParameters (const float* values, int count) const
    {
        return get<int (const float*, int)> ("setParameters") (values, count);
    }
    int controlCount() const { return get<int()> ("getControlCount")(); }

private:
    // Holds the built library for the unit's lifetime; it is declared before handle, so it is
    // still there when the destructor closes the library.
    TestSupport::TemporaryFolder folder { "vemra-wasm-native" };
    void* handle = nullptr;
};

/** Every block of the note, planar stereo, as render.mjs writes them. */
std::vector<float> renderNote (const NativeUnit& unit, int releaseBlocks)
{
    // Room for every block: for StereoTest, 2 * 512 * (40 + 60) = 102400 floats.
    std::vector<float> output (2 * blockSize * (heldBlocks + releaseBlocks));

    EXPECT_EQ (unit.create (48000), 1);
    unit.noteOn (pitch, 0.8f, 0);

    for (int b = 0; b < heldBlocks + releaseBlocks; ++b)
    {
        // The stop is sent before block heldBlocks is processed, so the release begins at frame
        // heldBlocks * blockSize.
        if (b == heldBlocks)
            unit.noteOff (pitch, 0, 0);

        // Block b lands at float 2 * blockSize * b, keeping each block's two channels together, as
        // the script's file lays them out.
        EXPECT_EQ (unit.process2 (output.data() + 2 * blockSize * b, blockSize), blockSize);
    }

    // Destroying the synth lets a later create on the same unit start from a fresh state.
    unit.destroy();
    return output;
}

// Reads the whole file as host-order floats; a missing file gives an empty vector, which the
// caller's size assertion then rejects, and trailing bytes short of a whole float are not read.
std::vector<float> readFloats (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::vector<float> values (fs::exists (file) ? fs::file_size (file) / sizeof (float) : 0);
    in.read (reinterpret_cast<char*> (values.data()), static_cast<std::streamsize> (values.size() * sizeof (float)));
    return values;
}

/** The largest magnitude in blocks [firstBlock, lastBlock). */
float peak (const std::vector<float>& samples, int firstBlock, int lastBlock)
{
    // Block b covers floats [2 * blockSize * b, 2 * blockSize * (b + 1)), both channels; peak
    // (wasm, 1, 40) scans floats 1024 to 40959.
    float highest = 0;
    for (auto i = static_cast<std::size_t> (2 * blockSize * firstBlock);
         i < static_cast<std::size_t> (2 * blockSize * lastBlock); ++i)
        highest = std::max (highest, std::abs (samples[i]));
    return highest;
}

// One synth under test; channels becomes -DCHANNELS of the native build.
struct WasmSynth
{
    const char* name;
    int channels;
    int releaseBlocks; // enough for the synth's release to end
};

class WasmUnitTest : public ::testing::TestWithParam<WasmSynth>
{};
} // namespace

TEST_P (WasmUnitTest, SoundsInNodeAsTheSameUnitBuiltNatively)
{
    const auto& synth = GetParam();
    const int releaseBlocks = synth.releaseBlocks;
    // The wasm module is built elsewhere; VEMRA_WASM_MODULES names the folder it is built into.
    const fs::path module = fs::path (VEMRA_WASM_MODULES) / (std::string (synth.name) + ".wasm");
    ASSERT_TRUE (fs::exists (module)) << module;

    TestSupport::TemporaryFolder folder ("vemra-wasm-node");
    const auto rendered = folder.path() / "rendered.f32";
    const auto script = TestSupport::sourceFolder() / "tests" / "sdk" / "wasm" / "render.mjs";

    // Debian 12's Node.js 18 offers WASI only behind its flag; later versions accept it still.
    const auto run = TestSupport::runTool ({ "node", "--experimental-wasi-unstable-preview1", "--no-warnings",
                                             script.string(), module.string(), rendered.string(),
                                             std::to_string (pitch), std::to_string (heldBlocks),
                                             std::to_string (releaseBlocks), std::to_string (blockSize) });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // A full queue drops and counts what does not fit; sharing needs a buffer first.
    EXPECT_NE (run.output.find ("dropped 76\n"), std::string::npos) << run.output;
    // Both lines are matched with their newline, so output such as "dropped 760" would not pass as
    // "dropped 76".
    EXPECT_NE (run.output.find ("shared before a buffer 0\n"), std::string::npos) << run.output;

    const auto wasm = readFloats (rendered);
    // The script must have written every block: for Partials, 2 * 512 * (40 + 160) = 204800
    // floats.
    ASSERT_EQ (wasm.size(), static_cast<std::size_t> (2 * blockSize * (heldBlocks + releaseBlocks)));

    // The native unit is built only after the node render has passed its checks.
    NativeUnit native (synth.name, synth.channels);
    ASSERT_TRUE (native.loaded());
    const auto expected = renderNote (native, releaseBlocks);

    EXPECT_TRUE (std::all_of (wasm.begin(), wasm.end(), [] (float x) { return std::isfinite (x); }));
    // The scan starts at block 1, so the first block, where the note begins, is not required to
    // reach the level.
    EXPECT_GT (peak (wasm, 1, heldBlocks), 0.01f) << "audible while the note sounds";
    // Only the final block is checked: releaseBlocks is sized so that it lies after the release
    // has ended.
    EXPECT_LT (peak (wasm, heldBlocks + releaseBlocks - 1, heldBlocks + releaseBlocks), 1e-4f)
        << "silent once released";

    // Finds the first sample with the largest difference, so a mismatch gives one failure naming
    // one sample instead of one failure per sample; both vectors have the same size by the asserts
    // above.
    std::size_t worst = 0;
    for (std::size_t i = 0; i < wasm.size(); ++i)
        if (std::abs (wasm[i] - expected[i]) > std::abs (wasm[worst] - expected[worst]))
            worst = i;

    EXPECT_NEAR (wasm[worst], expected[worst], 1e-5f) << "at sample " << worst;
}

// Each synth's name becomes its test's suffix, as in
// SoundsInNodeAsTheSameUnitBuiltNatively/Partials.
INSTANTIATE_TEST_SUITE_P (Synths, WasmUnitTest,
                          ::testing::Values (WasmSynth { "StereoTest", 1, 60 }, WasmSynth { "Partials", 2, 160 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class WasmUnitLimitsTest : public ::testing::Test
{
protected:
    // One native build of StereoTest is shared by every test of the suite; SetUp and TearDown give
    // each test its own create and destroy.
    static void SetUpTestSuite() { unit = std::make_unique<NativeUnit> ("StereoTest", 1); }
    static void TearDownTestSuite() { unit.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE (unit->loaded());
        ASSERT_EQ (unit->create (48000), 1);
    }

    void TearDown() override { unit->destroy(); }

    static inline std::unique_ptr<NativeUnit> unit;
};

TEST_F (WasmUnitLimitsTest, SetParametersTakesAtMostTheControlsThereAreAndNothingForANegativeCount)
{
    const int controls = unit->controlCount();
    // StereoTest has three controls; index 2 acts as the button of the test below.
    ASSERT_EQ (controls, 3);

    struct Case
    {
        int count;
        int expected;
    };

    // 1000 readable values, so even the largest count reads only memory the vector owns.
    const std::vector<float> values (1000, 0.25f);

    // Counts above the control count are cut to 3 (1000 and 129 both give 3), 2 takes 2, and zero
    // or a negative count takes none.
    for (const auto& c :
         { Case { 1000, controls }, Case { 129, controls }, Case { 2, 2 }, Case { 0, 0 }, Case { -5, 0 } })
        EXPECT_EQ (unit->setParameters (values.data(), c.count), c.expected) << c.count;

    EXPECT_EQ (unit->setParameters (nullptr, 2), 0);
}

TEST_F (WasmUnitLimitsTest, SetParameterClampsToTheControlsRangeAndIgnoresOtherIndices)
{
    // The map runs its cases in key order, -2, 0.3 and then 5; control 0 is held within [0, 1], so
    // 5 is held as 1 and -2 as 0.
    const std::map<float, float> levels { { 5.0f, 1.0f }, { -2.0f, 0.0f }, { 0.3f, 0.3f } };

    for (const auto& [value, held] : levels)
    {
        EXPECT_FLOAT_EQ (unit->setParameter (0, value), held) << value;
        EXPECT_FLOAT_EQ (unit->getParameter (0), held) << value;
    }

    // 3 equals the control count, so it is the first index past the last control.
    EXPECT_EQ (unit->setParameter (3, 0.5f), 0.0f);
    EXPECT_EQ (unit->setParameter (-1, 0.5f), 0.0f);
    EXPECT_EQ (unit->getParameter (99), 0.0f);
}

TEST_F (WasmUnitLimitsTest, AButtonReturnsToZeroAfterTheBlockThatSawItPressed)
{
    std::vector<float> block (2 * blockSize);

    EXPECT_EQ (unit->setParameter (2, 1), 1.0f);
    EXPECT_EQ (unit->getParameter (2), 1.0f);

    // One processed block is enough to return the button to 0.
    unit->process2 (block.data(), blockSize);
    EXPECT_EQ (unit->getParameter (2), 0.0f);
}

TEST_F (WasmUnitLimitsTest, NoteEventsBeyondTheQueueAreDroppedAndCountedWhileTheRestPlay)
{
    // e % 40 cycles the pitches 40 to 79; only the last call's return is kept, and the test
    // requires it to be 0.
    int dropped = 0;
    for (int e = 0; e < 1024; ++e)
        dropped = unit->noteOn (40 + e % 40, 0.5f, 0);

    EXPECT_EQ (dropped, 0);
    EXPECT_EQ (unit->noteOn (60, 0.5f, 0), 1);
    EXPECT_EQ (unit->noteOff (60, 0, 0), 2);

    std::vector<float> block (2 * blockSize);
    // The unit still renders a whole block, finite and not silent, from the events it took.
    ASSERT_EQ (unit->process2 (block.data(), blockSize), blockSize);
    EXPECT_TRUE (std::all_of (block.begin(), block.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_GT (*std::max_element (block.begin(), block.end()), 0.0f);

    // The block took the queue's events: it has room again.
    EXPECT_EQ (unit->noteOff (60, 0, 0), 2);
}

TEST_F (WasmUnitLimitsTest, TheSharedBufferRendersNothingUntilSetAndNoMoreThanItHolds)
{
    // The note is queued before any buffer exists, so the first processShared has nothing to write
    // into and must return 0.
    unit->noteOn (pitch, 0.8f, 0);
    EXPECT_EQ (unit->processShared (blockSize), 0);

    // Two floats past the given capacity start at -1 and serve as guards.
    std::vector<float> shared (2 * blockSize + 2, -1.0f);
    unit->setBuffer (shared.data(), 2 * blockSize);

    // 4 * blockSize frames are asked, but a capacity of 2 * blockSize floats holds only blockSize
    // stereo frames, so 512 come back.
    EXPECT_EQ (unit->processShared (4 * blockSize), blockSize);
    EXPECT_GT (*std::max_element (shared.begin(), shared.begin() + 2 * blockSize), 0.0f);
    EXPECT_EQ (shared[2 * blockSize], -1.0f) << "nothing written past the buffer";

    // A null buffer renders nothing even though a capacity is given.
    unit->setBuffer (nullptr, 100);
    EXPECT_EQ (unit->processShared (blockSize), 0);
}

TEST_F (WasmUnitLimitsTest, ANoteSoundsFromTheSampleOfItsTimeEvenWhenQueuedAfterALaterEvent)
{
    struct Case
    {
        // firstFrame is seconds * 48000: 0.005 s gives 240 and 0.01 s gives 480.
        float seconds; // at 48 kHz
        int firstFrame;
    };

    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.005f, 240 }, Case { 0.0100f, 480 } })
    {
        // Each case creates the synth again, so no note from the case before carries over.
        ASSERT_EQ (unit->create (48000), 1);

        // A later stop of another pitch, queued first, must not hold the start back.
        unit->noteOff (72, 0, 0.0105f);
        // The stop at 0.0105 s, frame 504, is queued before this start, which must still play from
        // its own frame.
        unit->noteOn (pitch, 0.8f, c.seconds);

        std::vector<float> block (2 * blockSize);
        ASSERT_EQ (unit->process2 (block.data(), blockSize), blockSize);

        // Only the first blockSize floats, the left channel, are searched; a silent channel gives
        // 512, which fails the upper bound.
        const auto first = std::find_if (block.begin(), block.begin() + blockSize, [] (float x) { return x != 0.0f; });
        // The first sound must fall in [firstFrame, firstFrame + 2].
        EXPECT_GE (first - block.begin(), c.firstFrame) << c.seconds;
        EXPECT_LE (first - block.begin(), c.firstFrame + 2) << c.seconds;
    }
}
