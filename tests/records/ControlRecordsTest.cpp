// The control-record check against the records of a real sound built by clang++-14: a sound
// that declares every kind of control, groups, borrowed member controls and presets with
// the DSP library publishes records the host accepts, before and after presets and playing.
#include "records/ControlRecords.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace
{
TEST (ControlRecords, AcceptsTheRecordsOfASoundDeclaredWithTheDspLibrary)
{
    const TestSupport::TemporaryFolder folder ("vemra-control-records");
    const auto library = folder.path() / "ControlPanel.so";
    const auto build = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "ControlPanel.cpp" },
          {},
          { "-Werror" },
          library });
    ASSERT_EQ (build.exitCode, 0) << build.output;

    void* module = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    using Create = void* (*) (float);
    using Destroy = void (*) (void*);
    using Controls = const MiniPlugin::Parameters* (*) (void*);
    using Presets = const MiniPlugin::Presets* (*) (void*);
    using OnPreset = int (*) (void*, int);
    using Process = int (*) (void*, float**, int);

    auto* sound = reinterpret_cast<Create> (::dlsym (module, "soundCreate")) (44100);
    ASSERT_NE (sound, nullptr);
    auto controls = reinterpret_cast<Controls> (::dlsym (module, "getControls"));
    auto presets = reinterpret_cast<Presets> (::dlsym (module, "testGetPresets"));
    auto onPreset = reinterpret_cast<OnPreset> (::dlsym (module, "soundOnPreset"));
    auto process = reinterpret_cast<Process> (::dlsym (module, "soundProcess"));

    EXPECT_EQ (controls (sound)->count, 10u);
    EXPECT_EQ (MiniPlugin::ControlRecords::check (*controls (sound), *presets (sound)), "");

    std::vector<float> left (64), right (64);
    float* outputs[] = { left.data(), right.data() };

    for (int preset = 0; preset < 3; ++preset)
    {
        ASSERT_EQ (onPreset (sound, preset), 0);
        ASSERT_EQ (process (sound, outputs, 64), 0);
        EXPECT_EQ (MiniPlugin::ControlRecords::check (*controls (sound), *presets (sound)), "")
            << "after preset " << preset;
    }

    reinterpret_cast<Destroy> (::dlsym (module, "soundDestroy")) (sound);
    ::dlclose (module);
}
} // namespace
