// A mini-plugin build from end to end, as the plug-in runs it: a DSP-language sound is
// compiled through the SDK's adapter by the vemra driver with the release options, the
// bundle verb packs what that compile used, the capsule source is compiled and linked into
// the shared object, which loads and runs; and the project recovered from that shared
// object is the original, byte for byte.
#include "tool/capsule/SourcePaths.h"
#include "tool/jobs/CompilerRun.h"

#include "CapsuleTestHelpers.h"
#include "platform/DynamicLibrary.h"
#include "support/SoundCompiler.h"

#include <gtest/gtest.h>

using namespace CapsuleTests;
using ToolTests::asFile;
namespace fs = std::filesystem;

namespace
{
// The sound: a gain with a soft clip, its shape in a header of its own.
const std::string soundSource = R"(#include "dsp/shape.h"

struct MySound : Modifier
{
    float gain = 2.0f;

    void process() override
    {
        const signal driven = in * gain;
        out = softClip (driven);
    }
};
)";

const std::string shapeHeader = R"(#pragma once

using namespace vemra;

inline float softClip (float x)
{
    return x / (1.0f + (x < 0 ? -x : x));
}
)";

// Stands in for the SDK's Sound adapter (not written yet): includes the sound named by
// PLUGIN_NAME and exports one function to call after loading.
const std::string adapterSource = R"(#include "vemra.h"

#define VEMRA_STRING2(x) #x
#define VEMRA_STRING(x) VEMRA_STRING2 (x)
#include VEMRA_STRING (PLUGIN_NAME.v)

extern "C" __attribute__ ((visibility ("default"))) float soundProcess (float x)
{
    static PLUGIN_NAME sound;
    vemra::signal out;
    const vemra::signal in = x;
    in >> sound >> out;
    return out.value;
}
)";

juce::String pathText (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

// The plug-in's folders: the data folder with the installed SDK and a capsule workspace
// whose name needs escaping for the assembler, and a project folder.
class PluginBuild
{
public:
    PluginBuild()
    {
        fs::create_directories (data());
        fs::copy (TestSupport::sdkIncludeFolder(), include(), fs::copy_options::recursive);
        std::ofstream (include() / "VSound.cpp") << adapterSource;
        fs::create_directories (capsule());
        folder.write ("My Projects/MySound/MySound.v", soundSource);
        folder.write ("My Projects/MySound/dsp/shape.h", shapeHeader);
        folder.write ("My Projects/MySound/Background", std::string ("\x89PNG\r\n\x1a\n\0\xff", 10));
        folder.write ("My Projects/MySound/notes.txt", "listed by the project\n");
        folder.write ("My Projects/MySound/unused.h", "neither compiled nor listed\n");
    }

    fs::path data() const { return folder.path() / "data folder"; }
    fs::path include() const { return data() / "include"; }
    fs::path capsule() const { return data() / "cache" / "source-Kl\xc3\xa4nge \"1\" \\ ?"; }
    fs::path project() const { return folder.path() / "My Projects" / "MySound"; }

    /** Runs the driver in the project folder, as the plug-in's compile and link lines do. */
    void drive (const juce::StringArray& arguments) const
    {
        juce::StringArray command { VEMRA_DRIVER_PROGRAM };
        command.addArray (arguments);
        Tarpo::runCompiler (command, asFile (project()), {}, {}, {}, {});
    }

    /** A compile line: the head, the plug-in's release options at -O2, the tail. */
    juce::StringArray compileLine (const juce::StringArray& head, const juce::StringArray& tail = {}) const
    {
        auto line = head;
        line.addArray ({ "-std=c++17", "-g", "-gcodeview", "-O2", "-iquote", ".", "-I", pathText (data()), "-I",
                         pathText (include()), "-fexceptions", "-DPLUGIN_NAME=MySound" });
        line.addArray (tail);
        return line;
    }

    /** Writes bundle.json with the keys in the plug-in's order. */
    fs::path writeJob (juce::int64 sourceTime) const
    {
        auto* job = new juce::DynamicObject();
        job->setProperty ("root", pathText (project()));
        job->setProperty ("sdk", pathText (include()));
        job->setProperty ("name", "MySound");
        job->setProperty ("kind", "sound");
        job->setProperty ("mode", "vemra");
        job->setProperty ("entry", "MySound.v");
        job->setProperty ("files", juce::Array<juce::var> { "notes.txt", "Background" });
        job->setProperty ("dependencies", juce::Array<juce::var> { pathText (capsule() / "0.d") });
        job->setProperty ("output", pathText (capsule() / "source.cpp"));
        job->setProperty ("sourceTime", sourceTime);
        job->setProperty ("optimisation", "-O2");
        return folder.write ("data folder/cache/" + capsule().filename().string() + "/bundle.json",
                             juce::JSON::toString (juce::var (job)).toStdString());
    }

    const TestSupport::TemporaryFolder& files() const { return folder; }

private:
    TestSupport::TemporaryFolder folder { "tarpo-build" };
};
} // namespace

TEST (TarpoEmbeddedBuild, ABundledSoundLoadsRunsAndGivesBackItsProjectByteForByte)
{
    PluginBuild build;
    const auto sourceTime = juce::Time::currentTimeMillis();

    ASSERT_NO_THROW (build.drive (build.compileLine ({ "-c", pathText (build.include() / "VSound.cpp") },
                                                     { "-MMD", "-MF", pathText (build.capsule() / "0.d") })));

    const auto bundle = ToolTests::runTarpo ({ "bundle", build.writeJob (sourceTime).string() });
    ASSERT_EQ (bundle.exitCode, 0) << bundle.standardError;
    EXPECT_EQ (bundle.standardOutput + bundle.standardError, "");

    ASSERT_NO_THROW (build.drive (build.compileLine (
        { "-c", pathText (build.capsule() / "source.cpp"), "-o", pathText (build.capsule() / "source.o") })));
    ASSERT_NO_THROW (build.drive ({ "-g", "-Wl,--pdb=", "-Wl,/include:vemra_source_bundle", "-shared", "-dll",
                                    pathText (build.capsule() / "source.o"), "VSound.o", "-o", "MySound.so" }));

    Platform::DynamicLibrary sound;
    ASSERT_TRUE (sound.open ((build.project() / "MySound.so").string()));
    const auto process = reinterpret_cast<float (*) (float)> (sound.getFunction ("soundProcess"));
    ASSERT_NE (process, nullptr);
    EXPECT_FLOAT_EQ (process (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (process (-1.5f), -0.75f);

    const auto recovered = build.files().path() / "recovered";
    const auto recover = ToolTests::runTarpo (
        { "recover", (build.project() / "MySound.so").string(), recovered.string() });
    ASSERT_EQ (recover.exitCode, 0) << recover.standardError;

    std::map<std::string, std::string> expected;
    for (const auto* name : { "MySound.v", "dsp/shape.h", "Background", "notes.txt" })
        expected[std::string ("project/") + name] = readFile (build.project() / name);
    expected["project/.vemra-project-id"] = readFile (build.project() / ".MySound.vemra-project-id");
    // The adapter files of the SDK are the build's own, never carried.
    for (const auto& [name, bytes] : filesBelow (build.include()))
        if (! Tarpo::isSdkAdapterFile (juce::String (name).fromLastOccurrenceOf ("/", false, false)))
            expected["sdk/" + name] = bytes;

    auto actual = filesBelow (recovered);
    const auto manifest = juce::JSON::parse (juce::String::fromUTF8 (actual["manifest.json"].c_str()));
    actual.erase ("manifest.json");
    EXPECT_EQ (actual, expected);
    EXPECT_EQ (manifest["entry"], juce::var ("MySound.v"));
    EXPECT_EQ (manifest["projectId"].toString().toStdString() + "\n", expected["project/.vemra-project-id"]);
}
