// A live workspace as the session preparation lays it, for the tool's own builds: a Sound
// built the plug-in's way (the SDK's adapter compiled by the vemra driver, the bundle verb,
// the capsule compiled and linked), its project recovered from that binary, the adapters
// copied into its SDK, a session record, and a stand-in proxy source.
#pragma once

#include "tool/capsule/SourcePaths.h"
#include "tool/jobs/CompilerRun.h"

#include "ToolTestHelpers.h"
#include "support/SoundCompiler.h"

#include <fstream>
#include <utility>
#include <vector>

namespace LiveWorkspace
{
namespace fs = std::filesystem;

inline juce::String text (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

/** A Sound with a helper header of its own: a constant level, shaped. */
const std::string shaperSource = R"(#include <vemra.h>
#include "dsp/shape.h"

using namespace vemra::basic;

struct Shaper : stereo::Sound
{
    Shaper() { controls = { Dial ("Level", 0, 1, 0.25f) }; }

    void process() override
    {
        out.l = softClip (static_cast<float> (controls[0]) * 2.0f);
        out.r = softClip (static_cast<float> (controls[0]) * 2.0f);
    }
};
)";

const std::string shapeHeader = R"(#pragma once

inline float softClip (float x) { return x / (1.0f + (x < 0 ? -x : x)); }
)";

/** Runs the driver in the folder and raises its output when it fails. */
inline void drive (const fs::path& folder, juce::StringArray arguments)
{
    arguments.insert (0, VEMRA_DRIVER_PROGRAM);
    Tarpo::runCompiler (arguments, ToolTests::asFile (folder), {}, {}, {}, {});
}

/** A sound's project: its name, its mode ("vemra" or "cpp"), its entry file's source and
    further files (path relative to the project, text). */
struct SoundProject
{
    std::string name, mode = "vemra", source;
    std::vector<std::pair<std::string, std::string>> files;
};

/** Builds project/<name>.so under root the plug-in's way, with the release options at -O2:
    its adapter unit compiled by the driver, the bundle verb, the capsule compiled and
    linked into it. */
inline fs::path buildSound (const fs::path& root, const SoundProject& sound)
{
    const auto project = root / "My Projects" / sound.name;
    const auto capsule = root / ("capsule-" + sound.name);
    const auto include = TestSupport::sdkIncludeFolder();
    const auto entry = sound.name + (sound.mode == "vemra" ? ".v" : ".h");
    fs::create_directories (project);
    fs::create_directories (capsule);
    std::ofstream (project / entry) << sound.source;
    for (const auto& [path, text] : sound.files)
    {
        fs::create_directories ((project / path).parent_path());
        std::ofstream (project / path) << text;
    }

    const juce::StringArray options { "-std=c++17",   "-O2",
                                      "-iquote",      ".",
                                      "-I",           text (include),
                                      "-fexceptions", juce::String ("-DPLUGIN_NAME=") + sound.name };
    auto compile = options;
    if (sound.mode != "vemra")
        compile.add (juce::String ("-DPLUGIN_HEADER=\"") + entry + "\"");
    compile.addArray ({ "-c", text (include / "VSound.cpp"), "-MMD", "-MF", text (capsule / "0.d") });
    const auto sourceTime = juce::Time::currentTimeMillis() + 1;
    drive (project, compile);
    auto includes = options;
    includes.addArray ({ "-c", text (include / "include.cpp"), "-o", "include.o" });
    drive (project, includes);

    auto* job = new juce::DynamicObject();
    job->setProperty ("root", text (project));
    job->setProperty ("sdk", text (include));
    job->setProperty ("name", juce::String (sound.name));
    job->setProperty ("kind", "sound");
    job->setProperty ("mode", juce::String (sound.mode));
    job->setProperty ("entry", juce::String (entry));
    job->setProperty ("files", juce::Array<juce::var>());
    job->setProperty ("dependencies", juce::Array<juce::var> { text (capsule / "0.d") });
    job->setProperty ("output", text (capsule / "source.cpp"));
    job->setProperty ("sourceTime", sourceTime);
    job->setProperty ("optimisation", "-O2");
    const auto jobFile = capsule / "bundle.json";
    std::ofstream (jobFile) << juce::JSON::toString (juce::var (job)).toStdString();

    const auto bundle = ToolTests::runTarpo ({ "bundle", jobFile.string() });
    if (bundle.exitCode != 0)
        throw std::runtime_error ("bundle: " + bundle.standardError);

    auto source = options;
    source.addArray ({ "-c", text (capsule / "source.cpp"), "-o", text (capsule / "source.o") });
    drive (project, source);
    drive (project,
           { "-shared", "-Wl,--pdb=", "-Wl,/include:vemra_source_bundle", "include.o", text (capsule / "source.o"),
             "VSound.o", "-o", text (project / (sound.name + ".so")) });
    return project / (sound.name + ".so");
}

/** Builds project/Shaper.so the plug-in's way, with the release options at -O2. */
inline fs::path buildOriginal (const fs::path& root)
{
    return buildSound (root, { "Shaper", "vemra", shaperSource, { { "dsp/shape.h", shapeHeader } } });
}

/** Recovers the original into workspace and completes it as the session preparation does. */
inline void layOut (const fs::path& original, const fs::path& workspace)
{
    const auto recover = ToolTests::runTarpo ({ "recover", original.string(), workspace.string() });
    if (recover.exitCode != 0)
        throw std::runtime_error ("recover: " + recover.standardError);

    for (const auto& name : Tarpo::getSdkAdapterFiles())
        if (fs::exists (TestSupport::sdkIncludeFolder() / name.toStdString()))
            fs::copy_file (TestSupport::sdkIncludeFolder() / name.toStdString(), workspace / "sdk" / name.toStdString(),
                           fs::copy_options::overwrite_existing);

    fs::create_directories (workspace / "tarpo");
    fs::copy_file (workspace / "project" / "Shaper.v", workspace / "tarpo" / "Shaper.v");

    auto* session = new juce::DynamicObject();
    session->setProperty ("version", 1);
    session->setProperty ("phase", "prepared");
    session->setProperty ("target", text (original));
    session->setProperty ("compiler", VEMRA_DRIVER_PROGRAM);
    session->setProperty ("buffered", false);
    session->setProperty ("name", "Shaper");
    session->setProperty ("workspace", text (workspace));
    std::ofstream (workspace / "session.json") << juce::JSON::toString (juce::var (session)).toStdString();
}

/** Copies a laid-out workspace (a second one on the same project). */
inline void copyWorkspace (const fs::path& from, const fs::path& to)
{
    fs::copy (from, to, fs::copy_options::recursive);
    fs::remove_all (to / "build");
    fs::remove (to / "build-times.log");
    fs::remove (to / "compile.log");
    auto session = juce::JSON::parse (ToolTests::asFile (to / "session.json"));
    session.getDynamicObject()->setProperty ("workspace", text (to));
    ToolTests::asFile (to / "session.json").replaceWithText (juce::JSON::toString (session));
}
} // namespace LiveWorkspace
