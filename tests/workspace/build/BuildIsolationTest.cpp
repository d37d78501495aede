// Builds beside other work: two builders in two processes at once, and Sound builds and
// install passes beside an effect build, all leaving the shared files in place.
#include "BuildTestHelpers.h"
#include "support/FileIdentity.h"
#include "support/ToolRun.h"

#include <gmock/gmock.h>

#include <plugin.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;

// Run only as child processes of the test below, in the home it set up; each builds one of
// its two projects without a window.
void buildInChild (const char* name)
{
    if (std::getenv ("VEMRA_TEST_BUILD_CHILD") == nullptr)
        GTEST_SKIP() << "runs only as a child of TwoBuildersInTwoProcessesAtOnceLeaveBothBuildsCorrect";

    Code::ProjectRecord project (0, name);
    Code::Builder builder (project, 0, nullptr);
    runBuild (builder, true);
    EXPECT_FALSE (builder.hasFailed()) << builder.getLog();
    EXPECT_EQ (builder.getStatusText(), "Build successful.");
}
} // namespace

TEST (BuildChildProcessHelper, BuildsSoundA) { buildInChild ("SoundA"); }
TEST (BuildChildProcessHelper, BuildsSoundB) { buildInChild ("SoundB"); }

TEST_F (BuildFixture, TwoBuildersInTwoProcessesAtOnceLeaveBothBuildsCorrect)
{
    writeSource ("SoundA.cpp", effectSource ("SoundA", "", "x * 2.0f"));
    writeSource ("SoundB.cpp", effectSource ("SoundB", "", "x * 3.0f"));
    home.setVariable ("VEMRA_TEST_BUILD_CHILD", "1");

    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    TestSupport::ToolResult results[2];
    {
        std::jthread first ([&] {
            results[0] = TestSupport::runTool ({ self, "--gtest_filter=BuildChildProcessHelper.BuildsSoundA" });
        });
        std::jthread second ([&] {
            results[1] = TestSupport::runTool ({ self, "--gtest_filter=BuildChildProcessHelper.BuildsSoundB" });
        });
    }

    for (const auto& child : results)
    {
        EXPECT_EQ (child.exitCode, 0) << child.output;
        EXPECT_NE (child.output.find ("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    // Both compiled the include object at once; one whole object is left and no part file.
    EXPECT_EQ (namesIn (cacheFolder(), "include-*").size(), 1) << str (namesIn (cacheFolder()).joinIntoString (" "));

    for (const auto& [name, gain] : { std::pair ("SoundA", 2.0f), std::pair ("SoundB", 3.0f) })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (host.loadPlugin (name, true));
        const auto out = play();
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * gain) << i;
    }
}
namespace
{
TestSupport::FileIdentity fileIdentity (const juce::File& file)
{
    return TestSupport::fileIdentity (file.getFullPathName().toStdString());
}
} // namespace

// The effect adapter reaches miniplugin.h twice, as include/miniplugin.h and as
// include/vemra/../miniplugin.h, and #pragma once takes the two for one file only while
// they are one inode. Sound builds write their adapter files into that shared include
// folder, and an install pass of another plug-in instance repairs it; each runs here again
// and again through a whole effect build (a Sound build is killed once its own compile has
// started).
TEST_F (BuildFixture, WhatRunsBesideAnEffectBuildLeavesTheSharedIncludeFilesInPlaceAndTheEffectBuilds)
{
    writeSource ("Beside/Fx.v", gainEffect);
    writeSource ("Drone/Pad.v", levelSound);

    struct Case
    {
        const char* what;
        std::function<void()> runOnce;
    };
    const Case cases[] = {
        { "Sound builds",
          [] {
              Code::ProjectRecord soundProject (Code::ProjectRecord::sound, "Drone\\Pad");
              Code::Builder sound (soundProject, Code::Builder::dspLanguage, nullptr);
              sound.advance();
              sound.advance();
              EXPECT_EQ (sound.getStatusText(), "Compiling plugin...") << sound.getLog();
          } },
        { "install passes that find the stamp missing",
          [] {
              Toolchain::getToolchainFolder().getChildFile (Toolchain::Installer::stampFileName).deleteFile();
              const auto installed = Toolchain::installToolchain();
              EXPECT_EQ (installed.outcome, Toolchain::Installer::Outcome::installed) << installed.error;
          } },
    };

    const auto include = Toolchain::getSdkIncludeFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::pair<juce::File, TestSupport::FileIdentity>> sharedFiles;
        for (const auto* name : { "miniplugin.h", "VSound.h", "VSound.cpp", "plugin.h", "vemra/array.h" })
        {
            const auto file = include.getChildFile (name);
            ASSERT_TRUE (file.existsAsFile()) << name;
            sharedFiles.emplace_back (file, fileIdentity (file));
        }

        Code::ProjectRecord effectProject (0, "Beside\\Fx");
        Code::Builder effect (effectProject, Code::Builder::dspLanguage, nullptr);
        int runs = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        while (! effect.advance() && effect.getStatusText() != "Build successful."
               && std::chrono::steady_clock::now() < deadline)
        {
            c.runOnce();
            ++runs;
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EXPECT_FALSE (effect.hasFailed()) << effect.getLog();
        EXPECT_EQ (effect.getStatusText(), "Build successful.");
        EXPECT_THAT (str (effect.getLog()), ::testing::Not (HasSubstr ("redefinition")));
        // How many fit depends on how long one takes beside the build (an install pass
        // under a sanitizer takes several times the build's share): a few show the overlap.
        EXPECT_GE (runs, 5) << "runs during the effect build";

        for (const auto& [file, identity] : sharedFiles)
            EXPECT_EQ (fileIdentity (file), identity) << file.getFileName() << " was replaced";
    }
}
} // namespace WorkspaceTest
