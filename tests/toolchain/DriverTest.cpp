// The vemra driver builds real sounds with clang++-14 from the exact command lines the
// plug-in and the build tool write, and reports failures the way callers read them.
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/DriverWorkspace.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using TestSupport::DriverWorkspace;
using testing::HasSubstr;

// Opens in binary mode so the bytes of a shared object come back unchanged, which lets the callers
// search a built library for an embedded marker text.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

// Runs the built library on an input of 0.25 and expects tanh (0.5) as output, compared within a
// few float units in the last place, along with the sound's name and the name of its one control.
void expectRunningGainSound (const fs::path& library)
{
    const auto sound = TestSupport::loadSound (library, 0.25f);
    EXPECT_EQ (sound.name, "GainSound");
    EXPECT_EQ (sound.controlName, "Gain");
    EXPECT_FLOAT_EQ (sound.processed, std::tanh (0.5f));
}

// The plug-in's option texts (release and debug), with the data and include folders quoted.
std::string pluginOptions (const DriverWorkspace& w, bool debug, const std::string& name)
{
    // Each folder goes through DriverWorkspace::quoted so the driver's own splitting of the line
    // keeps a path as one argument even if it holds spaces.
    const auto folders = " -I " + DriverWorkspace::quoted (w.dataFolder()) + " -I "
        + DriverWorkspace::quoted (w.includeFolder());

    // The debug text drops -O2, -gcodeview and -fexceptions and adds _DEBUG; its double space
    // before -D is part of the text, so the driver must skip empty fields when it splits a line.
    if (debug)
        return "-std=c++17 -g -fdiagnostics-show-template-tree -iquote ." + folders
            + "  -D_DEBUG -DPLUGIN_NAME=" + name;

    return "-std=c++17 -g -gcodeview -O2 -iquote ." + folders + " -fexceptions  -DPLUGIN_NAME=" + name;
}

TEST (Driver, ThePluginsReleaseAndDebugBuildsMakeASoundThatLoadsAndRuns)
{
    // Each configuration gets its own DriverWorkspace, so objects left by the release pass can
    // never satisfy the debug pass.
    for (const bool debug : { false, true })
    {
        SCOPED_TRACE (debug ? "debug" : "release");
        DriverWorkspace w;
        const auto options = pluginOptions (w, debug, "GainSound");
        // include.cpp is compiled to an explicit object in the data folder's cache, while
        // VSound.cpp gets no -o, so its VSound.o lands in the folder the lines run in, which the
        // link names by a relative path.
        const auto includeObject = w.dataFolder() / "cache" / "include.o";
        const auto dependencies = w.capsuleFolder() / "0.d";
        // The one-line source defines an extern "C" array holding a marker text; the link's
        // /include: option keeps that symbol, and the marker is then looked for in the library's
        // bytes.
        std::ofstream (w.capsuleFolder() / "source.cpp")
            << "extern \"C\" const char vemra_source_bundle[] = \"VEMRASRC plug-in payload\";\n";

        // The four lines in the order the steps depend on each other: VSound.cpp with a -MMD
        // dependency file, include.cpp, the capsule source, then a link that uses the MSVC-style
        // -Wl,--pdb=, -Wl,/include: and -dll options, which the driver must accept.
        const std::string lines[] = {
            "-c " + DriverWorkspace::quoted (w.includeFolder() / "VSound.cpp") + " " + options + " -MMD -MF "
                + DriverWorkspace::quoted (dependencies),
            "-c " + DriverWorkspace::quoted (w.includeFolder() / "include.cpp") + " -o "
                + DriverWorkspace::quoted (includeObject) + " " + options,
            "-c " + DriverWorkspace::quoted (w.capsuleFolder() / "source.cpp") + " -o "
                + DriverWorkspace::quoted (w.capsuleFolder() / "source.o") + " " + options,
            "-g -Wl,--pdb= -Wl,/include:vemra_source_bundle -shared -dll " + DriverWorkspace::quoted (includeObject)
                + " " + DriverWorkspace::quoted (w.capsuleFolder() / "source.o") + " VSound.o -o "
                + DriverWorkspace::quoted ("GainSound.so"),
        };

        // ASSERT ends the loop at the first failing step, since every later step needs that step's
        // output; the message carries the line and what the driver printed.
        for (const auto& line : lines)
        {
            const auto run = w.runLine (line);
            ASSERT_EQ (run.exitCode, 0) << line << "\n" << run.output;
            EXPECT_EQ (run.output, "") << line;
        }

        // The library is found in the project folder because the link line's -o names a relative
        // "GainSound.so".
        expectRunningGainSound (w.projectFolder() / "GainSound.so");
        EXPECT_THAT (readFile (w.projectFolder() / "GainSound.so"), HasSubstr ("VEMRASRC plug-in payload"));
        // Every link offers STK, but a sound that calls none of it does not depend on it.
        EXPECT_THAT (TestSupport::runTool ({ "readelf", "-d", (w.projectFolder() / "GainSound.so").string() }).output,
                     testing::Not (HasSubstr ("libstk")));
        EXPECT_THAT (readFile (dependencies), HasSubstr ("gain\\ shape.h"));
    }
}

TEST (Driver, TheBuildToolsFormsWithAPrecompiledHeaderAndAnIncbinCapsuleMakeASoundThatLoadsAndRuns)
{
    DriverWorkspace w;
    const auto sdk = w.includeFolder().string();
    const auto project = w.projectFolder().string();
    const auto build = w.capsuleFolder();
    std::ofstream (build / "prefix.h") << "#include <vemra.h>\n";

    // The options that precede every compile step, kept as the build tool writes them: -O2 appears
    // twice and the project folder is given twice with -I. -ffile-prefix-map rewrites the project
    // path as /workspace/project in the recorded file names.
    const std::vector<std::string> common {
        "-std=c++17", "-O2",   "-fexceptions",
        "-I",         sdk,     "-I",
        project,      "-I",    project,
        "-iquote",    project, "-DPLUGIN_NAME=GainSound",
        "-Wall",      "-O2",   "-ffile-prefix-map=" + project + "=/workspace/project"
    };
    // Prepends the common options to a step's own arguments; tail is taken by value, so each call
    // builds a separate vector.
    auto with = [&common] (std::vector<std::string> tail) {
        tail.insert (tail.begin(), common.begin(), common.end());
        return tail;
    };

    const auto capsule = w.writeCapsuleAssembly ("edit-1", "VEMRASRC build tool payload");
    // Swaps whatever extension the assembly path has for .o, so the capsule step and the link step
    // name the same object file.
    const auto objectOf = [] (const fs::path& assembly) {
        return fs::path (assembly).replace_extension (".o").string();
    };

    // Five steps in dependency order: the support object, the precompiled header together with its
    // make-style dependency file, VSound.cpp compiled against that header, the capsule assembly,
    // then the link. Only the first three take the common options.
    const std::vector<std::string> runs[] = {
        with ({ "-c", sdk + "/include.cpp", "-o", (build / "support.tmp.o").string() }),
        with ({ "-DVEMRA=1", "-MD", "-MF", (build / "prefix.d").string(), "-x", "c++-header",
                (build / "prefix.h").string(), "-o", (build / "vemra.tmp.pch").string() }),
        with ({ "-DVEMRA=1", "-include-pch", (build / "vemra.tmp.pch").string(), "-c", sdk + "/VSound.cpp", "-o",
                (build / "VSound-edit.o").string() }),
        { "-c", capsule.string(), "-o", objectOf (capsule) },
        { "-shared", "-Wl,--pdb=", "-Wl,/include:vemra_source_bundle", (build / "support.tmp.o").string(),
          (build / "VSound-edit.o").string(), objectOf (capsule), "-o", (build / "edit-1.so").string() },
    };

    for (const auto& arguments : runs)
    {
        // runArguments hands the vector over as separate arguments, unlike runLine, which gives
        // the driver one text to split.
        const auto run = w.runArguments (arguments);
        // The last argument of each step is its output path, so it names the failing step.
        ASSERT_EQ (run.exitCode, 0) << arguments.back() << "\n" << run.output;
        EXPECT_EQ (run.output, "") << arguments.back();
    }

    expectRunningGainSound (build / "edit-1.so");
    EXPECT_THAT (readFile (build / "edit-1.so"), HasSubstr ("VEMRASRC build tool payload"));
    // prefix.d comes from -MD on the header step and must list vemra.h, which prefix.h includes.
    EXPECT_THAT (readFile (build / "prefix.d"), HasSubstr ("vemra.h"));
}

TEST (Driver, CompilerErrorsReachTheCallerAsFileLineColumnErrorLinesWithExitCode1)
{
    DriverWorkspace w;

    const auto run = w.runLine ("-c " + DriverWorkspace::quoted (w.includeFolder() / "VSound.cpp") + " "
                                + pluginOptions (w, false, "Broken"));

    // Any failure of the compiler becomes exit code 1, and clang's "file:line:column: error:" form
    // is kept so callers can parse each line.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_THAT (run.output,
                 testing::ContainsRegex ("Broken\\.v:3:[0-9]+: error: use of undeclared identifier 'undefinedName'"));
}

TEST (Driver, RefusalsAndMissingPartsGiveOneErrorLineAndExitCode1)
{
    DriverWorkspace w;
    const auto driver = DriverWorkspace::driverProgram();

    // Each case expects exactly one "vemra: error:" line and nothing else. In order: a compiler
    // path that does not exist, set with env; a linker option the driver refuses; an -lldb call
    // without the "--" separator; -host with one of its three arguments; and -host with a sample
    // rate that is not a number.
    const struct
    {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        { { "env", "VEMRA_CLANGXX=/nonexistent/clang++-14", driver, "-c", "a.cpp" },
          "vemra: error: the compiler named by VEMRA_CLANGXX (/nonexistent/clang++-14) is not an executable file\n" },
        { { driver, "-c", "a.cpp", "-Wl,-rpath,/tmp" },
          "vemra: error: Unsupported compiler option: -Wl,-rpath,/tmp\n" },
        { { driver, "-lldb", driver, "-host", "/b/My Sound.so" },
          "vemra: error: Usage: -lldb <program> -- <arguments>\n" },
        { { driver, "-host", "/b/My Sound.so" },
          "vemra: error: Usage: -host <mini-plugin> <block name> <sample rate>\n" },
        { { driver, "-host", "/b/My Sound.so", "/VemraDebug.test", "fast" },
          "vemra: error: Usage: -host <mini-plugin> <block name> <sample rate>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // Runs with the project folder as the working folder.
        const auto run = TestSupport::runTool (c.arguments, w.projectFolder().string());
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, c.line);
    }
}

TEST (Driver, FindsTheSystemCompilerWithoutPathAndNamesItsResolvedFile)
{
    // With VEMRA_CLANGXX unset and PATH pointing at nothing, a search of PATH cannot be how the
    // driver finds the compiler.
    const auto run = TestSupport::runTool (
        { "env", "-u", "VEMRA_CLANGXX", "PATH=/nonexistent", DriverWorkspace::driverProgram(), "--print-compiler" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    // fs::canonical follows every symlink, so the driver must print the final file, not the
    // /usr/bin name.
    EXPECT_EQ (run.output, fs::canonical ("/usr/bin/clang++-14").string() + "\n");
}

TEST (Driver, IsCarriedInTheToolchainArchiveAndRunsOnceInstalled)
{
    // A private home, so the install lands in a temporary data folder.
    TestSupport::TemporaryHome home;
    ASSERT_EQ (Toolchain::installToolchain().outcome, Toolchain::Installer::Outcome::installed);

    // The driver is installed under the name "vemra" at the root of the toolchain folder.
    const auto installed = TestSupport::pathOf (Toolchain::getToolchainFolder()) / "vemra";
    const auto run = TestSupport::runTool ({ installed.string(), "--version" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_THAT (run.output, HasSubstr ("clang version 14"));

    // Its debugger mode runs the line debugger installed beside it.
    const auto debugger = TestSupport::runTool ({ installed.string(), "-lldb", "/nonexistent/program", "--", "-x" });
    // A program that does not exist makes the debugger report an error and exit 1; the absence of
    // "could not start" shows that the debugger itself was found and launched.
    EXPECT_EQ (debugger.exitCode, 1) << debugger.output;
    EXPECT_THAT (debugger.output, HasSubstr ("error: "));
    EXPECT_THAT (debugger.output, testing::Not (HasSubstr ("could not start")));
}

TEST (Driver, AHarnessWithoutItsBlockSaysSoAndEnds)
{
    // The three arguments after -host meet the usage rule, so the run gets as far as opening a
    // block name that nothing created.
    const auto run = TestSupport::runTool (
        { DriverWorkspace::driverProgram(), "-host", "/b/My Sound.so", "/VemraDebug.missing", "48000" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_THAT (run.output, HasSubstr ("vemra: error: Could not open the debugger's block /VemraDebug.missing"));
}
} // namespace
