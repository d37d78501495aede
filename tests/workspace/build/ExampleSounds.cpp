#include "ExampleSounds.h"

#include "GuiEnvironment.h"

#include "platform/Fnv1a.h"
#include "support/SoundCompiler.h"
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/TextResources.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/Builder.h"
#include "workspace/build/HeaderPrecompiler.h"
#include "workspace/project/ProjectRecord.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace WorkspaceTest
{
namespace fs = std::filesystem;

namespace
{
// Every build runs at the level a user would choose to listen: renders of three seconds
// through every control position stay quick.
constexpr int optimisationIndex = 2;

fs::path sdkSourceFolder() { return TestSupport::sourceFolder() / "sdk" / "src"; }

fs::path examplesFolder() { return TestSupport::binaryFolder() / "tests" / "workspace" / "examples"; }

std::string readText (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The base the sound's struct derives from decides the plug-in mode it is built in.
ExampleSound::Kind kindOfSource (const std::string& text, const std::string& name)
{
    const std::regex base (
        "struct\\s+" + name
        + "\\s*(?:final\\s*)?:\\s*(?:public\\s+)?(?:vemra::)?(?:(?:Stereo|stereo)::)?(Effect|Synth|Sound)\\b");
    std::smatch match;

    if (std::regex_search (text, match, base))
    {
        if (match[1] == "Synth")
            return ExampleSound::Kind::synth;
        if (match[1] == "Sound")
            return ExampleSound::Kind::sound;
    }

    return ExampleSound::Kind::effect;
}

bool endsWith (const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}

// Everything a build compiles against besides the example itself, as this program carries
// it: the SDK and toolchain archives it installs (the library's headers, the driver and
// compiler), the adapters and headers the Builder writes from its text resources, and the
// Builder's compile options with the installation's folders and the sound's name taken out.
// Any change to these, once the program is linked again, builds every example anew; the
// tree's own headers are not what is compiled, so they are not part of it. Runs in the
// private home, where the probe Builder leaves its folders.
std::string buildDigestText()
{
    std::string text = "sdk " + Toolchain::EmbeddedArchives::sdk().getHash().toStdString() + "\ntoolchain "
        + Toolchain::EmbeddedArchives::toolchain().getHash().toStdString() + '\n';

    for (const auto& resource : Toolchain::getTextResources())
        text += std::string (resource.name) + '\n' + std::string (resource.text) + '\n';

    Code::ProjectRecord probe (0, "Probe");
    probe.optimisation = optimisationIndex;
    const Code::Builder builder (probe, (int) Code::Builder::dspLanguage, nullptr);
    const auto options = builder.getCompileOptions()
                             .upToLastOccurrenceOf ("-DPLUGIN_NAME=", false, false)
                             .replace (Toolchain::getToolchainFolder().getFullPathName(), "<toolchain>")
                             .replace (Toolchain::getSdkIncludeFolder().getFullPathName(), "<include>");

    // The examples are built as the window builds them once the precompiled header of their
    // adapter is ready: each language-mode example's unit is compiled with it.
    return text + "options " + options.toStdString() + "\nadapter header used by every unit\n";
}

std::string hex (std::uint64_t value)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) value);
    return text;
}

// The cache entry of an example: its sources, what the build compiles against and the
// build's settings.
std::string cacheKey (const ExampleSound& example, const std::string& buildText)
{
    std::string text = buildText + "\nexample " + example.storedName() + (example.languageMode ? " vemra" : " cpp")
        + " -O" + std::to_string (optimisationIndex) + '\n';

    for (const auto& file : example.sourceFiles())
        text += file.filename().string() + '\n' + readText (sdkSourceFolder() / file) + '\n';

    return example.identifier() + "-" + hex (Platform::fnv1a64 (text.data(), text.size()));
}

int projectFlags (ExampleSound::Kind kind)
{
    switch (kind)
    {
        case ExampleSound::Kind::synth: return Code::ProjectRecord::instrument;
        case ExampleSound::Kind::sound: return Code::ProjectRecord::sound;
        case ExampleSound::Kind::effect: break;
    }

    return 0;
}

// A copy under a name of its own, renamed into place: an interrupted run leaves no torn
// library in the cache. The example's entries under older keys go, so the cache holds one
// library per example however often the library changes.
bool storeInCache (const fs::path& built, const fs::path& target, const std::string& identifier)
{
    std::error_code error;
    auto part = target;
    part += ".part";
    fs::copy_file (built, part, fs::copy_options::overwrite_existing, error);
    if (! error)
        fs::rename (part, target, error);
    if (error)
        return false;

    const auto prefix = identifier + "-";
    std::vector<fs::path> older;
    for (const auto& entry : fs::directory_iterator (target.parent_path(), error))
    {
        const auto name = entry.path().filename().string();
        if (entry.path() != target && name.compare (0, prefix.size(), prefix) == 0
            && name.find ('-', prefix.size()) == std::string::npos)
            older.push_back (entry.path());
    }
    for (const auto& file : older)
        fs::remove (file, error);
    return true;
}

/** True when the unit a language-mode build compiled was compiled with the precompiled
    header, and the compiler did not refuse it (a refused one is followed by the same line
    without it). */
bool compiledWithHeader (const juce::StringArray& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains (" -include-pch "))
            return i + 1 == lines.size()
                || lines[i + 1] != lines[i].upToFirstOccurrenceOf (" -include-pch ", false, false);
    return false;
}

/** One example's build through the plug-in's Builder, ticked as the window's timer ticks it. */
struct RunningBuild
{
    RunningBuild (const ExampleSound& soundToBuild, fs::path cacheTarget, Code::HeaderPrecompiler& headers)
        : example (soundToBuild), target (std::move (cacheTarget)),
          project (projectFlags (soundToBuild.kind), juce::String (soundToBuild.storedName()))
    {
        project.optimisation = optimisationIndex;
        builder = std::make_unique<Code::Builder> (project, example.languageMode ? (int) Code::Builder::dspLanguage : 0,
                                                   nullptr);
        builder->usePrecompiler (&headers);
    }

    /** True once the build has ended, failed or reached the pause after success. */
    bool tick()
    {
        const bool ended = builder->advance();
        return ended || builder->getStatusText() == "Build successful.";
    }

    ExampleSound example;
    fs::path target;
    Code::ProjectRecord project;
    std::unique_ptr<Code::Builder> builder;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
} // namespace

//==============================================================================
std::string ExampleSound::title() const
{
    return (topic.empty() ? name : topic + "/" + name) + (languageMode ? "" : " (C++)");
}

std::string ExampleSound::storedName() const { return topic.empty() ? name : topic + "\\" + name; }

std::vector<fs::path> ExampleSound::sourceFiles() const
{
    const auto folder = topic.empty() ? fs::path() : fs::path (topic);
    std::vector<fs::path> files;

    if (languageMode)
    {
        files.push_back (folder / (name + ".v"));
        return files;
    }

    for (const char* suffix : { "Note.cpp", "Note.h", ".cpp", ".h" })
        if (fs::exists (sdkSourceFolder() / folder / (name + suffix)))
            files.push_back (folder / (name + suffix));

    return files;
}

std::string ExampleSound::identifier() const
{
    auto text = (topic.empty() ? name : topic + "_" + name) + (languageMode ? "" : "_Cpp");
    std::replace_if (
        text.begin(), text.end(), [] (char c) { return ! std::isalnum ((unsigned char) c) && c != '_'; }, '_');
    return text;
}

std::vector<ExampleSound> discoverExampleSounds()
{
    std::vector<ExampleSound> examples;
    const auto root = sdkSourceFolder();
    const std::set<std::string> templates { "MyEffect", "MySynth", "MySound" };

    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator (root, error))
    {
        if (! entry.is_regular_file())
            continue;

        const auto relative = fs::relative (entry.path(), root);
        const auto topic = relative.parent_path().generic_string();
        const auto stem = relative.stem().string();
        const auto extension = relative.extension().string();

        ExampleSound example;
        example.topic = topic;
        example.name = stem;

        if (extension == ".v")
        {
            if (topic.empty() && templates.count (stem) != 0)
                continue;

            example.kind = kindOfSource (readText (entry.path()), stem);
        }
        else if (extension == ".cpp" && ! topic.empty() && ! endsWith (stem, "Note"))
        {
            example.languageMode = false;
            example.kind = fs::exists (entry.path().parent_path() / (stem + "Note.cpp")) ? ExampleSound::Kind::synth
                                                                                         : ExampleSound::Kind::effect;
        }
        else
        {
            continue;
        }

        examples.push_back (example);
    }

    std::sort (examples.begin(), examples.end(),
               [] (const ExampleSound& a, const ExampleSound& b) { return a.title() < b.title(); });
    return examples;
}

fs::path exampleListeningFolder() { return examplesFolder() / "listening"; }

std::map<std::string, ExampleBuild> buildExampleSounds (const std::vector<ExampleSound>& examples)
{
    std::map<std::string, ExampleBuild> results;
    const auto cache = examplesFolder() / "cache";
    fs::create_directories (cache);

    // The plug-in's own archive is installed into a private home: the examples are built
    // from the projects folder exactly as they reach a user.
    TestSupport::TemporaryHome home;
    home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);

    const auto buildText = buildDigestText();
    std::vector<std::pair<ExampleSound, fs::path>> pending;

    for (const auto& example : examples)
    {
        const auto target = cache / (cacheKey (example, buildText) + ".so");

        if (fs::exists (target))
            results[example.title()].library = target;
        else
            pending.emplace_back (example, target);
    }

    if (pending.empty())
        return results;

    const auto installed = Toolchain::installToolchain();

    if (! installed.succeeded())
    {
        for (const auto& [example, target] : pending)
            results[example.title()].log = "the toolchain did not install: " + installed.error;
        return results;
    }

    // The sources as they are in the tree now, over the archive's copies: an example edited
    // since the test program was linked is built as it stands (the archive itself is checked
    // by a test of its own).
    const std::filesystem::path projectSources = Toolchain::getProjectsSourceFolder().getFullPathName().toStdString();
    for (const auto& [example, target] : pending)
        for (const auto& file : example.sourceFiles())
        {
            std::error_code error;
            fs::create_directories ((projectSources / file).parent_path(), error);
            fs::copy_file (sdkSourceFolder() / file, projectSources / file, fs::copy_options::overwrite_existing,
                           error);
        }

    Code::Builder::forgetIncludeObjects();

    // Its worker ends before the home it writes to goes.
    Code::HeaderPrecompiler precompiler;

    const auto cores = std::max (1u, std::thread::hardware_concurrency());
    const size_t parallel = std::min<size_t> (3, cores);
    const auto buildFolder = Toolchain::getProjectsFolder().getChildFile ("build");
    std::vector<std::unique_ptr<RunningBuild>> running;
    bool includeObjectReady = false;

    // Two builds of one folder would share its adapter objects, and two of one name its
    // library in the build folder: such builds wait for each other. The first build runs
    // alone, so the include object is compiled once and shared by every other build.
    const auto canStart = [&] (const ExampleSound& example) {
        if (! includeObjectReady && ! running.empty())
            return false;

        return std::none_of (running.begin(), running.end(), [&] (const auto& build) {
            return build->example.topic == example.topic || build->example.name == example.name;
        });
    };

    // Each adapter's header is made first, by a build of one example of its kind alone that
    // compiles its unit whole and asks for the header: every build after it uses the header,
    // whatever the timing of the builds in parallel. The first of them also makes the include
    // object.
    std::set<ExampleSound::Kind> headerKinds;
    for (const auto& [example, target] : pending)
    {
        if (! example.languageMode || ! headerKinds.insert (example.kind).second)
            continue;
        RunningBuild asking (example, target, precompiler);
        while (! asking.tick() && std::chrono::steady_clock::now() - asking.started < std::chrono::minutes (5))
        {
            dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        includeObjectReady = includeObjectReady || ! asking.builder->hasFailed();
        precompiler.waitUntilIdle (120000);
    }

    while (! pending.empty() || ! running.empty())
    {
        for (auto it = pending.begin(); it != pending.end() && running.size() < parallel;)
        {
            if (canStart (it->first))
            {
                running.push_back (std::make_unique<RunningBuild> (it->first, it->second, precompiler));
                it = pending.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (auto it = running.begin(); it != running.end();)
        {
            auto& build = **it;
            const bool timedOut = std::chrono::steady_clock::now() - build.started > std::chrono::minutes (5);

            if (! build.tick() && ! timedOut)
            {
                ++it;
                continue;
            }

            auto& result = results[build.example.title()];
            result.log = build.builder->getLog().toStdString();

            const auto built = buildFolder.getChildFile (juce::String (build.example.name) + ".so");
            if (timedOut)
                result.log += "\nthe build did not end within five minutes";
            else if (build.builder->hasFailed())
                result.log += "\n" + build.builder->getStatusText().toStdString();
            else if (build.example.languageMode && ! compiledWithHeader (build.builder->getCommandLines()))
                result.log += "\nthe unit was compiled without the precompiled header:\n"
                    + build.builder->getCommandLines().joinIntoString ("\n").toStdString();
            else if (! storeInCache (built.getFullPathName().toStdString(), build.target, build.example.identifier()))
                result.log += "\nthe built mini-plugin could not be copied into the cache";
            else
                result.library = build.target;

            // A build that failed may have failed before the include object was made.
            includeObjectReady = includeObjectReady || ! build.builder->hasFailed();
            it = running.erase (it);
        }

        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return results;
}
} // namespace WorkspaceTest
