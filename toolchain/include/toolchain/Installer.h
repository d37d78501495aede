// Unpacks the SDK and toolchain archives: include/ and the toolchain programs into the data
// folder, the examples (the SDK's src/) into the projects folder, and the shells an export is
// made of (the toolchain archive's build/) into the projects folder's build folder.
//
// An install counts as complete only through its stamp (the archives' hashes), written
// last; every file is written under a temporary name and renamed into place, and the
// examples are unpacked into a staging folder that becomes "src" in one rename. The examples
// given to the user are recorded beside "src", so an example the user deletes is not given
// again, while one that was never given (a "src" left empty or made by hand, a newer SDK's
// example) is added without touching the user's files. Installers
// in any thread or process take turns through a lock file in the data folder. A stop
// request is honoured between entries, never in the middle of a file.
#pragma once

#include "platform/Result.h"
#include "toolchain/PackedArchive.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

namespace Toolchain
{
class Installer
{
public:
    enum class Outcome
    {
        alreadyInstalled, // nothing was missing
        installed,        // what was missing has been unpacked
        stopped,          // the stop check ended the pass; nothing counts as installed that was not before
        failed            // see Result::error
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        std::string error; // why it failed, naming the file or archive entry; empty otherwise

        bool succeeded() const noexcept
        {
            return outcome == Outcome::alreadyInstalled || outcome == Outcome::installed;
        }
    };

    /** Asked between entries and while waiting for another installer; returning true ends
        the pass. An empty function never stops. */
    using StopCheck = std::function<bool()>;

    /** An installer of the two archives (which must outlive it) into the given folders. */
    Installer (const PackedArchive& sdk, const PackedArchive& toolchain, juce::File dataFolder,
               juce::File projectsFolder);
    ~Installer();

    /** True when the projects folder has its "src" entry and the data folder holds a
        complete install of these archives: the stamp matches and every file is there at
        its unpacked size. Reads the stamp and queries each file's attributes. */
    bool isInstalled() const;

    /** Unpacks what is missing. Each example is given once: when projects / "src" does not
        exist, all of them arrive as one folder; otherwise each example not given before is
        added where nothing of its name exists, so a user's files, edits and deletions there
        are kept. When any of the data folder's files, or the stamp, is missing or damaged,
        every file there that differs from its archive entry is rewritten; one that holds
        the entry's bytes (and a program's mode) stays the same file.
        Fails without writing anything when an entry's path would leave its target folder. */
    Result install (const StopCheck& shouldStop = {}) const;

    /** The files of the include folder that the build writes from the plug-in's own text
        resources before it compiles (the Sound adapter). A complete install needs them to
        exist but not at the archive's size, so a pass after a build leaves what the build
        wrote in charge; an incomplete install rewrites them with the rest. */
    static const juce::StringArray& getBuildWrittenFiles();

    static constexpr const char* stampFileName = "install.stamp";
    static constexpr const char* lockFileName = "install.lock";
    /** In the projects folder: the names of the archive entries of the examples already
        given to the user, one a line. */
    static constexpr const char* examplesRecordName = ".vemra-examples";

private:
    bool hasExamples() const;
    bool hasToolchain() const;
    juce::String expectedStamp() const;
    Platform::Result<void> checkEntries() const;
    Result installExamples (const StopCheck& shouldStop) const;
    Result addMissingExamples (const StopCheck& shouldStop) const;
    Result unpackExamplesFolder (const StopCheck& shouldStop) const;
    juce::File examplesRecord() const;
    juce::StringArray exampleEntryNames() const;
    juce::StringArray recordedExamples() const;
    Result installToolchainFiles (const StopCheck& shouldStop) const;
    /** Where a data entry (see forEachDataEntry) is unpacked: the toolchain archive's build/
        into the projects folder, everything else into the data folder. */
    juce::File targetOf (const juce::ZipFile::ZipEntry& entry) const;

    const PackedArchive& sdk;
    const PackedArchive& toolchain;
    std::unique_ptr<juce::ZipFile> sdkZip, toolchainZip;
    juce::File dataFolder, projectsFolder;
};

/** Installs this plug-in's own archives into getToolchainFolder() and getProjectsFolder(),
    on the caller's thread. */
Installer::Result installToolchain (const Installer::StopCheck& shouldStop = {});

/** The projects folder, once installToolchain() has made sure the install is complete; it
    waits for an install already running elsewhere. A failed install is not reported here:
    the folder may then be missing. */
juce::File ensureProjectsFolder();
} // namespace Toolchain
