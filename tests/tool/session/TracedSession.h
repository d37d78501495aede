// A live session whose verb runs under Debian's strace, for tests that stop or fail the
// tool's calls where they choose (strace's fault injection), on a fresh copy of the session
// each time.
#pragma once

#include "LiveSessionFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TracedSession
{
using namespace LiveSessionFixture;

inline std::string readText (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void requirePtrace()
{
    const auto probe = TestSupport::runTool ({ STRACE_PROGRAM, "-qq", "-o", "/dev/null", "true" });
    if (probe.exitCode != 0)
        FAIL() << "strace cannot trace here (ptrace not permitted?): " << probe.output;
}

/** A session laid out once per verb (and installed, for restore and deploy) and copied
    afresh to the same place for every run, so that the recorded paths hold. */
class SweptSession
{
public:
    explicit SweptSession (const std::string& verbToSweep) : verb (verbToSweep)
    {
        live = std::make_unique<LiveSession>();
        if (verb != "install")
            expectSuccess (live->run ("install"));
        fs::copy (live->root.path(), templateFolder, fs::copy_options::recursive);
        originalHash = hashOf (original());
        proxyHash = hashOf (live->proxyFile);
        editHash = hashOf (live->editableFile);
    }

    void refresh() const
    {
        fs::remove_all (live->root.path());
        fs::copy (templateFolder, live->root.path(), fs::copy_options::recursive);
        fs::create_directories (temporary());
    }

    fs::path temporary() const { return live->root.path() / "tmp"; }

    /** Runs the verb under strace with the extra options; its log goes to log. */
    TestSupport::ToolResult traced (const std::vector<std::string>& options, const fs::path& log) const
    {
        // A sanitized tool's leak check stops the process's threads with ptrace, which
        // strace already holds.
        const auto* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
        // A run that a fault left hanging is ended, and then fails the checks.
        std::vector<std::string> command { "timeout",
                                           "-s",
                                           "KILL",
                                           "60",
                                           "env",
                                           "TMPDIR=" + temporary().string(),
                                           "ASAN_OPTIONS=" + std::string (sanitizerOptions ? sanitizerOptions : "")
                                               + ":detect_leaks=0",
                                           STRACE_PROGRAM,
                                           "-f",
                                           "-qq",
                                           "-y",
                                           "-o",
                                           log.string() };
        command.insert (command.end(), options.begin(), options.end());
        command.insert (command.end(), { "--", VEMRA_TARPO_PROGRAM, verb, live->workspace.string() });
        return TestSupport::runTool (command);
    }

    juce::String cleanResultHash() const
    {
        return verb == "install" ? proxyHash : (verb == "deploy" ? editHash : originalHash);
    }

    std::string verb;
    TestSupport::TemporaryFolder scratch { "swept-session" };
    std::unique_ptr<LiveSession> live;
    fs::path templateFolder = scratch.path() / "template", log = scratch.path() / "strace.log";
    juce::String originalHash, proxyHash, editHash;
};

/** Every file below the folder whose name ends in ".tmp". */
inline std::vector<std::string> temporaryFilesBelow (const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.path().extension() == ".tmp")
            found.push_back (entry.path().string());
    return found;
}
} // namespace TracedSession
