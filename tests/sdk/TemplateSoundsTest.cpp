// The DSP-language templates as the plug-ins write them (the archive's src/ and the
// resource-only ones in sdk/templates) are sounds of the library: each compiles with the
// class its file is named after, and plays as its template says. The adapters build them
// into mini-plugins; here a small program drives each class the way an adapter does.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace
{
TEST (TemplateSounds, EachTemplateCompilesAsTheClassOfItsFileNameAndPlays)
{
    const auto sdk = TestSupport::sourceFolder() / "sdk";

    // What each template plays at its initial controls, checked inside the program.
    const struct
    {
        std::filesystem::path file;
        const char* check;
    } templates[] = {
        { sdk / "src/MyEffect.v",
          "auto s = vemra::Plugin::Create<MyEffect>(); float x[64]; for (int i = 0; i < 64; ++i) x[i] = i * 0.01f;"
          " vemra::buffer b (x, 64); static_cast<vemra::Effect&> (*s).process (b);"
          " for (int i = 0; i < 64; ++i) if (x[i] != i * 0.01f * 0.5f) return 1;" },
        { sdk / "templates/MySound.v",
          "auto s = vemra::Plugin::Create<MySound>(); float x[480] = {}; vemra::buffer b (x, 480);"
          " static_cast<vemra::Effect&> (*s).process (b); float peak = 0;"
          " for (float v : x) peak = std::fmax (peak, std::fabs (v)); if (peak < 0.09f || peak > 0.1001f) return 1;" },
        { sdk / "templates/MySound.h",
          "auto s = vemra::Plugin::Create<MySound>(); if (s->controls[0] != 220) return 1;" },
        { sdk / "src/MySynth.v",
          "auto s = vemra::Plugin::Create<MySynth>(); s->noteOn (69, 1); float x[480] = {};"
          " static_cast<vemra::Synth&> (*s).process (x, 480); if (x[479] == 0 || ! s->playing()) return 1;" },
        { sdk / "templates/MySynth.v",
          "auto s = vemra::Plugin::Create<MySynth>(); s->noteOn (69, 1); float x[480] = {};"
          " static_cast<vemra::Synth&> (*s).process (x, 480); if (std::fabs (x[479]) < 0.01f) return 1;"
          " s->noteOff (69); for (int n = 0; n < 30 && s->playing(); ++n) static_cast<vemra::Synth&> (*s).process (x, "
          "480);"
          " if (s->playing()) return 1;" },
    };

    TestSupport::TemporaryFolder folder;
    for (const auto& t : templates)
    {
        SCOPED_TRACE (t.file.string());
        const auto main = folder.write ("main.cpp",
                                        "#include \"" + t.file.string()
                                            + "\"\n#include <cmath>\nint main()\n{\n    vemra::fs = 48000;\n    "
                                            + t.check + "\n    return 0;\n}\n");
        const auto program = folder.path() / "main";
        const auto build = TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-O1", "-Wall", "-Wextra",
                                                   "-Werror", "-isystem", TestSupport::sdkIncludeFolder().string(),
                                                   main.string(), "-o", program.string() });
        ASSERT_EQ (build.exitCode, 0) << build.output;
        const auto run = TestSupport::runTool ({ program.string() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
    }
}
} // namespace
