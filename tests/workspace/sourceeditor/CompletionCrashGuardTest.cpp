// libclang's crash recovery puts signal handlers of its own in front of the process's when
// its first index is made. After completions have run, a mini-plugin that faults must still
// be caught by the crash guard, with its faulting frame reported, and the host must live.
#include "CompletionProject.h"
#include "GuiEnvironment.h"

#include "engine/EmptyUserFolders.h"
#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/MiniPluginFolder.h"
#include "engine/hosts/PluginStatus.h"
#include "platform/CrashGuard.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

#include <vector>

namespace WorkspaceTest
{
namespace
{
TEST (CompletionCrashGuard, AFaultingEffectIsStillCaughtWithItsFrameAfterCompletionsHaveRun)
{
    EmptyUserFolders userFolders;
    {
        CompletionProject project;
        project.caretAfter ("const float gain", "    parameters.");
        project.completion().complete (Code::CompletionRequests::automaticRequest);
        ASSERT_TRUE (project.waitForAnswers (1));
        ASSERT_NE (project.completion().getPopup(), nullptr) << "libclang parsed and answered";
    }
    EXPECT_FALSE (Platform::CrashGuard::reinstateIfReplaced()) << "the crash guard's handlers are in front";

    const auto buildFolder = Engine::MiniPluginFolder::getBuildFolder();
    ASSERT_TRUE (buildFolder.createDirectory());
    const auto library = buildFolder.getChildFile ("Crasher.so").getFullPathName().toStdString();
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
          {},
          { "-DCRASH", "-O1" },
          library });
    ASSERT_EQ (built.exitCode, 0) << built.output;

    Engine::EffectPlugin effect;
    ASSERT_TRUE (effect.load ("Crasher", true));
    std::vector<float> in (64, 0.5f),
        out[3] = { std::vector<float> (64), std::vector<float> (64), std::vector<float> (64) };
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out[0].data(), out[1].data(), out[2].data() };
    EXPECT_FALSE (effect.process (inputs, outputs, 64));

    testing::internal::CaptureStdout();
    EXPECT_EQ (effect.getStatusCode(), Engine::statusCrashed);
    const auto report = testing::internal::GetCapturedStdout();
    EXPECT_NE (report.find ("Exception 0xc0000005:"), std::string::npos) << report;
    EXPECT_NE (report.find ("ProbeEffect::process(...) in " + library), std::string::npos) << report;
    EXPECT_NE (report.find ("Crash in MyEffect::process() function (Crasher)"), std::string::npos) << report;
}
} // namespace
} // namespace WorkspaceTest
