// A live session whose verb runs under Debian's strace, for tests that stop or fail the
// tool's calls where they choose (strace's fault injection), on a fresh copy of the session
// each time; and the reading of its log: whether each file it publishes was forced to disk.
#pragma once

#include "LiveSessionFixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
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

/** The calls that change the file system, as strace names them. */
inline const std::vector<std::string> changingCalls { "write",     "pwrite64",  "sendfile",  "copy_file_range",
                                                      "fsync",     "fdatasync", "rename",    "renameat",
                                                      "renameat2", "link",      "linkat",    "unlink",
                                                      "unlinkat",  "truncate",  "ftruncate", "chmod",
                                                      "fchmod",    "fchmodat",  "mkdir",     "rmdir" };

inline std::string joined (const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

/** The files (paths as strace -y shows them) whose publishing call in the log (a rename, a
    link, the exchange that puts a staged file at the target's name, or the rename that never
    replaces, which publishes a new name where links are refused) did not come after,
    in this order, the file's last write, an fsync of the file and an fsync of its folder;
    or whose folder was not forced to disk again after that call. publishedCount receives
    how many publishing calls the log shows. */
inline std::vector<std::string> publishedWithoutSync (const std::string& log, int& publishedCount)
{
    std::map<std::string, int> lastWrite, lastSync;
    std::vector<std::pair<std::string, int>> published;
    std::vector<std::string> unsynced;
    const std::regex written (R"re(^\d+ +(?:write|pwrite64|ftruncate|fchmod)\(\d+<([^>]*)>.* = \d+$)re");
    const std::regex sync (R"(^\d+ +fsync\(\d+<([^>]*)>\) = 0$)");
    const std::regex publish (
        R"re(^\d+ +(?:(?:rename|link)\("([^"]*)", "[^"]*"\)|renameat2\(AT_FDCWD<[^>]*>, "([^"]*)", AT_FDCWD<[^>]*>, "[^"]*", RENAME_(?:EXCHANGE|NOREPLACE)\)) = 0$)re");
    const auto lineOf = [] (const std::map<std::string, int>& lines, const std::string& path) {
        const auto found = lines.find (path);
        return found == lines.end() ? -1 : found->second;
    };

    std::istringstream lines (log);
    int index = 0;
    for (std::string text; std::getline (lines, text); ++index)
    {
        if (std::smatch match; std::regex_search (text, match, sync))
            lastSync[match[1]] = index;
        else if (std::regex_search (text, match, written))
            lastWrite[match[1]] = index;
        else if (std::regex_search (text, match, publish))
        {
            const std::string file = match[1].matched ? match[1].str() : match[2].str();
            const auto folder = fs::path (file).parent_path().string();
            const auto fileSynced = lineOf (lastSync, file), folderSynced = lineOf (lastSync, folder);
            if (fileSynced < 0 || fileSynced < lineOf (lastWrite, file) || folderSynced < fileSynced)
                unsynced.push_back (file + " (before)");
            published.emplace_back (file, index);
        }
    }

    publishedCount = (int) published.size();
    for (const auto& [file, line] : published)
        if (lineOf (lastSync, fs::path (file).parent_path().string()) < line)
            unsynced.push_back (file + " (after)");
    return unsynced;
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
