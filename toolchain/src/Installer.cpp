#include "toolchain/Installer.h"

#include "platform/ElfExtent.h"
#include "platform/ElfSymbolTable.h"
#include "platform/NamedLock.h"
#include "platform/PartFile.h"
#include "platform/RegularFile.h"
#include "toolchain/EmbeddedArchives.h"
#include "toolchain/Folders.h"
#include "toolchain/WholeFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace Toolchain
{
namespace
{
constexpr int lockPollMilliseconds = 100;
const juce::String examplesPrefix = "src/";
const juce::String includePrefix = "include/";
const juce::String helpPrefix = "help/";   // the help pages, which the help view shows from the data folder
const juce::String buildPrefix = "build/"; // the toolchain archive's export shells, for the projects folder

bool stopRequested (const Installer::StopCheck& shouldStop) { return shouldStop && shouldStop(); }

Installer::Result failure (std::string error) { return { Installer::Outcome::failed, std::move (error) }; }

Installer::Result failure (const juce::String& error) { return failure (error.toStdString()); }

Platform::Failure failureOf (const juce::String& message) { return { message.toStdString() }; }

bool isFolderEntry (const juce::ZipFile::ZipEntry& entry) { return entry.filename.endsWithChar ('/'); }

/** A relative path of plain names: nothing that could climb out of the folder it is
        unpacked into. */
bool staysInsideItsFolder (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/'))
        return false;

    auto parts = juce::StringArray::fromTokens (name, "/", {});
    if (name.endsWithChar ('/'))
        parts.remove (parts.size() - 1);

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return true;
}

juce::String describeEntry (const PackedArchive& archive, const juce::ZipFile::ZipEntry& entry)
{
    return archive.getName() + " entry \"" + entry.filename + "\"";
}

// Builds in other plug-in instances may be compiling from the data folder while a pass
// repairs it. A file renamed over is a new file to a compiler, and a header it reaches by
// two paths (include/miniplugin.h, include/vemra/../miniplugin.h) then slips past
// #pragma once; so a file that already holds the entry's bytes, with the mode a program
// needs, is left as it is.
bool holdsEntry (const juce::File& target, const juce::MemoryBlock& bytes, bool executable)
{
    if (target.isSymbolicLink() || ! holdsExactly (target, bytes.getData(), bytes.getSize()))
        return false;

    if (! executable)
        return true;

    std::error_code error;
    const auto mode = std::filesystem::status (target.getFullPathName().toStdString(), error).permissions();
    return ! error && (mode & std::filesystem::perms::all) == std::filesystem::perms (0755);
}

Platform::Result<void> unpackEntry (juce::ZipFile& zip, int index, const PackedArchive& archive,
                                    const juce::File& target, bool executable)
{
    const auto& entry = *zip.getEntry (index);

    if (isFolderEntry (entry))
    {
        return createFolder (target);
    }

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return failureOf ("cannot read " + describeEntry (archive, entry));

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    if (holdsEntry (target, bytes, executable))
        return {};

    // The shells' folder is shared by every plug-in version, and each version installs under
    // its own lock: one version's staged shell must never be another's stale part file.
    const auto staging = entry.filename.startsWith (buildPrefix) ? Staging::uniqueName : Staging::partFile;
    juce::MemoryInputStream source (bytes, false);
    if (auto written = writeWholeFile (target, source, entry.uncompressedSize, executable, entry.fileTime, staging);
        ! written)
        return Platform::Failure { (describeEntry (archive, entry) + ": ").toStdString() + written.error(),
                                   written.errorNumber() };

    return {};
}

// One whole ELF image, nothing behind it, exporting the entry a host looks for: what an
// export needs of a shell. Only headers and the symbol table are read.
bool isWholeShell (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto opened = Platform::openRegularFile (path);
    if (! opened)
        return false;

    struct stat info = {};
    const auto measured = Platform::ElfExtent::measure (opened.value(), path);
    std::vector<std::string> names;
    const bool whole = ::fstat (opened.value(), &info) == 0 && measured
        && measured.value() == (std::uint64_t) info.st_size
        && Platform::ElfSymbolTable::readExportedFunctions (opened.value(), names)
        && std::find (names.begin(), names.end(), "VSTPluginMain") != names.end();
    ::close (opened.value());
    return whole;
}

bool isUnpackedAt (const juce::ZipFile::ZipEntry& entry, const juce::File& target)
{
    if (isFolderEntry (entry))
        return target.isDirectory();

    // Every plug-in version shares the projects folder: a whole shell there from another
    // version counts, or two versions would rewrite each other's on every start. A damaged
    // one does not, so the next start replaces it.
    if (entry.filename.startsWith (buildPrefix))
        return isWholeShell (target);

    if (entry.filename.startsWith (includePrefix)
        && Installer::getBuildWrittenFiles().contains (entry.filename.substring (includePrefix.length())))
        return target.existsAsFile();

    return target.existsAsFile() && target.getSize() == entry.uncompressedSize;
}

// Something of the user's is at the example's place, or a file of theirs stands where one
// of its folders would be: the example is left out.
bool isInTheWay (const juce::File& target, const juce::File& sources)
{
    if (target.exists() || target.isSymbolicLink())
        return true;

    for (auto folder = target.getParentDirectory(); folder != sources && folder.isAChildOf (sources);
         folder = folder.getParentDirectory())
        if ((folder.exists() && ! folder.isDirectory()) || folder.isSymbolicLink())
            return true;

    return false;
}

/** Calls visit (index, entry) for every entry of the SDK archive's include/ folder and
        every entry of the toolchain archive: the entries that go to the data folder, and the
        shells that go to the projects folder's build folder. */
template <typename Visit>
bool forEachDataEntry (juce::ZipFile& sdkZip, juce::ZipFile& toolchainZip, Visit&& visit)
{
    for (int i = 0; i < sdkZip.getNumEntries(); ++i)
        if (const auto& entry = *sdkZip.getEntry (i);
            entry.filename.startsWith (includePrefix) || entry.filename.startsWith (helpPrefix))
            if (! visit (sdkZip, i, entry))
                return false;

    for (int i = 0; i < toolchainZip.getNumEntries(); ++i)
        if (! visit (toolchainZip, i, *toolchainZip.getEntry (i)))
            return false;

    return true;
}
} // namespace

Installer::Installer (const PackedArchive& sdkArchive, const PackedArchive& toolchainArchive, juce::File data,
                      juce::File projects)
    : sdk (sdkArchive), toolchain (toolchainArchive), sdkZip (sdkArchive.open()),
      toolchainZip (toolchainArchive.open()), dataFolder (std::move (data)), projectsFolder (std::move (projects))
{}

Installer::~Installer() = default;

juce::String Installer::expectedStamp() const
{
    return sdk.getName() + " " + sdk.getHash() + "\n" + toolchain.getName() + " " + toolchain.getHash() + "\n";
}

const juce::StringArray& Installer::getBuildWrittenFiles()
{
    static const juce::StringArray names { "miniplugin.h", "VSound.h", "VSound.cpp" };
    return names;
}

juce::File Installer::examplesRecord() const { return projectsFolder.getChildFile (examplesRecordName); }

juce::StringArray Installer::exampleEntryNames() const
{
    juce::StringArray names;

    for (int i = 0; i < sdkZip->getNumEntries(); ++i)
        if (const auto& name = sdkZip->getEntry (i)->filename;
            name.startsWith (examplesPrefix) && name != examplesPrefix)
            names.add (name);

    return names;
}

juce::StringArray Installer::recordedExamples() const
{
    // The record is a short list of names; anything else under its name is no record.
    const auto text = Platform::readRegularFile (examplesRecord().getFullPathName().toStdString(), 1 << 20);
    juce::StringArray names;
    if (text)
        names.addLines (juce::String::fromUTF8 (text.value().data(), (int) text.value().size()));
    names.removeEmptyStrings();
    return names;
}

bool Installer::hasExamples() const
{
    if (! projectsFolder.getChildFile ("src").isDirectory())
        return false;

    const auto recorded = recordedExamples();

    for (const auto& name : exampleEntryNames())
        if (! recorded.contains (name))
            return false;

    return true;
}

bool Installer::hasToolchain() const
{
    const auto stamp = dataFolder.getChildFile (stampFileName);
    const auto stampText = Platform::readRegularFile (stamp.getFullPathName().toStdString(), 4096);
    if (! stampText
        || juce::String::fromUTF8 (stampText.value().data(), (int) stampText.value().size()) != expectedStamp())
        return false;

    // The stamp alone would miss a file that was damaged or removed after the install.
    return forEachDataEntry (*sdkZip, *toolchainZip,
                             [this] (juce::ZipFile&, int, const juce::ZipFile::ZipEntry& entry) {
        return isUnpackedAt (entry, targetOf (entry));
    });
}

juce::File Installer::targetOf (const juce::ZipFile::ZipEntry& entry) const
{
    return (entry.filename.startsWith (buildPrefix) ? projectsFolder : dataFolder).getChildFile (entry.filename);
}

bool Installer::isInstalled() const { return hasExamples() && hasToolchain(); }

Platform::Result<void> Installer::checkEntries() const
{
    for (auto [archive, zip] : { std::pair { &sdk, sdkZip.get() }, std::pair { &toolchain, toolchainZip.get() } })
    {
        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            const auto& entry = *zip->getEntry (i);

            if (! staysInsideItsFolder (entry.filename))
                return failureOf (describeEntry (*archive, entry)
                                  + " is not a plain path inside the folder it is unpacked into");

            if (entry.isSymbolicLink)
                return failureOf (describeEntry (*archive, entry) + " is a symbolic link");
        }
    }

    return {};
}

Installer::Result Installer::install (const StopCheck& shouldStop) const
{
    if (isInstalled())
        return { Outcome::alreadyInstalled, {} };

    if (auto checked = checkEntries(); ! checked)
        return failure (checked.error());

    for (const auto& folder : { dataFolder, projectsFolder })
        if (auto created = createFolder (folder); ! created)
            return failure (created.error());

    // Plug-in instances in this and other processes may be installing the same version.
    Platform::NamedLock lock (dataFolder.getChildFile (lockFileName).getFullPathName().toStdString());
    while (! lock.enter (lockPollMilliseconds))
    {
        if (! lock.lastError().empty())
            return failure (lock.lastError());

        if (stopRequested (shouldStop))
            return { Outcome::stopped, {} };
    }

    // Whoever held the lock may have installed everything meanwhile.
    auto outcome = Outcome::alreadyInstalled;

    if (! hasExamples())
    {
        if (auto result = installExamples (shouldStop); result.outcome != Outcome::installed)
            return result;
        outcome = Outcome::installed;
    }

    if (! hasToolchain())
    {
        if (auto result = installToolchainFiles (shouldStop); result.outcome != Outcome::installed)
            return result;
        outcome = Outcome::installed;
    }

    return { outcome, {} };
}

Installer::Result Installer::installExamples (const StopCheck& shouldStop) const
{
    auto result = projectsFolder.getChildFile ("src").exists() ? addMissingExamples (shouldStop)
                                                               : unpackExamplesFolder (shouldStop);

    if (result.outcome != Outcome::installed)
        return result;

    // Every example this archive offers now counts as given to the user: one they delete
    // later stays deleted.
    auto recorded = recordedExamples();
    recorded.addArray (exampleEntryNames());
    recorded.removeDuplicates (false);

    if (! examplesRecord().replaceWithText (recorded.joinIntoString ("\n") + "\n", false, false, "\n"))
        return failure ("cannot write " + examplesRecord().getFullPathName());

    return result;
}

Installer::Result Installer::addMissingExamples (const StopCheck& shouldStop) const
{
    // A "src" that an earlier install or the user left (even an empty one) gets each example
    // it has never been given, where no file or folder of that name is in the way.
    const auto sources = projectsFolder.getChildFile ("src");

    if (! sources.isDirectory())
        return failure (sources.getFullPathName() + " is not a folder");

    const auto recorded = recordedExamples();

    for (int i = 0; i < sdkZip->getNumEntries(); ++i)
    {
        if (stopRequested (shouldStop))
            return { Outcome::stopped, {} };

        const auto& name = sdkZip->getEntry (i)->filename;
        if (! name.startsWith (examplesPrefix) || name == examplesPrefix || recorded.contains (name))
            continue;

        const auto target = sources.getChildFile (name.substring (examplesPrefix.length()));
        if (isInTheWay (target, sources))
            continue;

        if (auto unpacked = unpackEntry (*sdkZip, i, sdk, target, false); ! unpacked)
            return failure (unpacked.error());
    }

    return { Outcome::installed, {} };
}

Installer::Result Installer::unpackExamplesFolder (const StopCheck& shouldStop) const
{
    // The examples appear as one folder in one rename, so an interrupted pass never leaves
    // a partial "src" that would then count as the user's. The staging name is per archive:
    // other plug-in versions share this projects folder but not this version's lock.
    const auto sources = projectsFolder.getChildFile ("src");
    const auto staging = projectsFolder.getChildFile (".src-" + sdk.getHash().substring (0, 16)
                                                      + Platform::partFileSuffix);

    staging.deleteRecursively();
    if (auto created = createFolder (staging); ! created)
        return failure (created.error());

    auto abandon = [&staging] (Result result) {
        staging.deleteRecursively();
        return result;
    };

    for (int i = 0; i < sdkZip->getNumEntries(); ++i)
    {
        if (stopRequested (shouldStop))
            return abandon ({ Outcome::stopped, {} });

        const auto& name = sdkZip->getEntry (i)->filename;
        if (! name.startsWith (examplesPrefix) || name == examplesPrefix)
            continue;

        const auto target = staging.getChildFile (name.substring (examplesPrefix.length()));
        if (auto unpacked = unpackEntry (*sdkZip, i, sdk, target, false); ! unpacked)
            return abandon (failure (unpacked.error()));
    }

    std::error_code error;
    std::filesystem::rename (staging.getFullPathName().toStdString(), sources.getFullPathName().toStdString(), error);
    if (! error)
        return { Outcome::installed, {} };

    // The user (or another plug-in version) made "src" meanwhile: theirs stays.
    if (sources.exists())
        return abandon ({ Outcome::installed, {} });

    return abandon (failure ("cannot move " + staging.getFullPathName() + " into place as " + sources.getFullPathName()
                             + ": " + juce::String (error.message())));
}

Installer::Result Installer::installToolchainFiles (const StopCheck& shouldStop) const
{
    // Without the stamp nothing below counts as installed until the pass completes.
    const auto stamp = dataFolder.getChildFile (stampFileName);
    if (! stamp.deleteFile())
        return failure ("cannot remove the install stamp " + stamp.getFullPathName());

    Result result { Outcome::installed, {} };
    forEachDataEntry (*sdkZip, *toolchainZip, [&] (juce::ZipFile& zip, int index, const juce::ZipFile::ZipEntry&) {
        if (stopRequested (shouldStop))
        {
            result = { Outcome::stopped, {} };
            return false;
        }

        const bool isProgram = (&zip == toolchainZip.get());
        const auto& archive = isProgram ? toolchain : sdk;
        const auto target = targetOf (*zip.getEntry (index));

        if (auto unpacked = unpackEntry (zip, index, archive, target, isProgram); ! unpacked)
        {
            result = failure (unpacked.error());
            return false;
        }
        return true;
    });

    if (result.outcome != Outcome::installed)
        return result;

    const auto text = expectedStamp().toStdString();
    juce::MemoryInputStream stampSource (text.data(), text.size(), false);
    if (auto written = writeWholeFile (stamp, stampSource, (juce::int64) text.size(), false, {}); ! written)
        return failure (written.error());

    return result;
}

Installer::Result installToolchain (const Installer::StopCheck& shouldStop)
{
    const Installer installer (EmbeddedArchives::sdk(), EmbeddedArchives::toolchain(), getToolchainFolder(),
                               getProjectsFolder());
    return installer.install (shouldStop);
}

juce::File ensureProjectsFolder()
{
    installToolchain();
    return getProjectsFolder();
}
} // namespace Toolchain
