// A live session as the preparation leaves it, on real files: the host's folder with its
// sound (the target, an original Sound of level 0.25), and a workspace with session.json, the
// proxy (level 0.5) and the editable build (level 0.75) in build/, and the proxy's generated
// files. Every sound is a real Sound mini-plugin built by clang++-14, once per test program.
#pragma once

#include "tool/files/FileHelpers.h"
#include "tool/json/JsonFile.h"
#include "tool/json/SortedJson.h"
#include "tool/probe/MiniPluginProbe.h"

#include "../ToolTestHelpers.h"
#include "../probe/ProbedSounds.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace LiveSessionFixture
{
namespace fs = std::filesystem;

constexpr float originalLevel = 0.25f, proxyLevel = 0.5f, editLevel = 0.75f;

/** A Sound built once per program from HandSound.cpp with the flags. */
inline fs::path sound (const std::string& name, const std::vector<std::string>& flags)
{
    static TestSupport::TemporaryFolder folder ("session-sounds");
    static std::map<std::string, fs::path> built;
    if (const auto found = built.find (name); found != built.end())
        return found->second;

    std::string printed;
    const auto path = ProbedSounds::build ({ "", name, flags }, folder.path(), name, &printed);
    if (path.empty())
        throw std::runtime_error ("could not build " + name + ":\n" + printed);
    return built[name] = path;
}

inline std::string level (float value) { return "-DOUTPUT_LEVEL=" + std::to_string (value) + "f"; }

inline fs::path original() { return sound ("Original", { level (originalLevel) }); }
inline fs::path proxy() { return sound ("Proxy", { level (proxyLevel) }); }
inline fs::path edit() { return sound ("Edit", { level (editLevel) }); }

inline juce::String hashOf (const fs::path& file) { return Tarpo::hashFile (ToolTests::asFile (file)); }
inline juce::String text (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

inline const juce::var& originalMetadata()
{
    static const auto metadata = Tarpo::probeMiniPlugin (ToolTests::asFile (original()));
    return metadata;
}

class LiveSession
{
public:
    /** Lays the session out with the given editable build. */
    explicit LiveSession (const fs::path& editable = edit())
    {
        fs::create_directories (app);
        fs::create_directories (workspace / "build");
        fs::create_directories (workspace / "tarpo");
        fs::copy_file (original(), target);
        fs::permissions (target, fs::perms (0750));
        fs::copy_file (proxy(), proxyFile);
        fs::copy_file (editable, editableFile);
        std::ofstream (workspace / "manifest.json") << R"({"name":"Kick"})";
        std::ofstream (workspace / "tarpo" / "Kick.v") << "// the model\n";
        for (const auto* name : { "proxy-source.cpp", "marker.cpp", "marker.o" })
            std::ofstream (workspace / name) << "generated\n";

        auto* record = new juce::DynamicObject();
        record->setProperty ("version", 1);
        record->setProperty ("phase", "prepared");
        record->setProperty ("target", text (target));
        record->setProperty ("originalHash", hashOf (target));
        record->setProperty ("metadata", originalMetadata());
        record->setProperty ("buffered", false);
        record->setProperty ("workspace", text (workspace));
        record->setProperty ("createdAt", (juce::int64) 1700000000000);
        record->setProperty ("name", "Kick");
        record->setProperty ("editable", text (editableFile));
        record->setProperty ("editableMetadata", originalMetadata());
        record->setProperty ("proxy", text (proxyFile));
        record->setProperty ("proxyHash", hashOf (proxyFile));
        Tarpo::saveJsonAtomically (ToolTests::asFile (workspace / "session.json"), juce::var (record));
    }

    juce::var session() const { return Tarpo::readJsonFile (ToolTests::asFile (workspace / "session.json")); }
    juce::var journalRecord() const { return Tarpo::readJsonFile (ToolTests::asFile (journal)); }

    ToolTests::TarpoRun run (const std::string& verb) const { return run (verb, workspace); }
    ToolTests::TarpoRun run (const std::string& verb, const fs::path& argument) const
    {
        return ToolTests::runTarpo ({ verb, argument.string() });
    }

    /** Changes a key of session.json. */
    void setSessionKey (const char* key, const juce::var& value) const
    {
        auto record = session();
        record.getDynamicObject()->setProperty (key, value);
        Tarpo::saveJsonAtomically (ToolTests::asFile (workspace / "session.json"), record);
    }

    /** The names in the host's folder, sorted. */
    std::vector<std::string> appFolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (app))
            names.push_back (entry.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    TestSupport::TemporaryFolder root { "live-session" };
    fs::path app = root.path() / "Game Sounds", target = app / "Kick.so", journal = app / "Kick.so.tarpo-session.json";
    fs::path workspace = root.path() / "workspace", proxyFile = workspace / "build" / "proxy-1.so",
             editableFile = workspace / "build" / "edit-1.so";
};

/** Asserts that the run succeeded, printing its error text when it did not. */
inline void expectSuccess (const ToolTests::TarpoRun& run)
{
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");
}

/** Asserts that the run failed with exactly the text. */
inline void expectFailure (const ToolTests::TarpoRun& run, const std::string& text)
{
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.standardError, text + "\n");
}
} // namespace LiveSessionFixture
