// Running a source-embedding job.
#include "tool/jobs/SourceEmbeddingJob.h"

#include "tool/capsule/CapsuleEmbedding.h"
#include "tool/capsule/CapsulePacker.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/RandomName.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/DependencyFile.h"
#include "files/ToolError.h"
#include "jobs/BundleJob.h"
#include "jobs/JobSources.h"
#include "project/ProjectIdentity.h"
#include "platform/PartFile.h"
#include "platform/Utf8Text.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace Tarpo
{
namespace
{
juce::File createStagingFolder (const juce::File& output)
{
    // A random name lets jobs whose outputs share a folder stage side by side.
    const auto folder = output.getSiblingFile ("bundle-" + randomHexDigits (32));

    // Made without parents: the output's folder is the build's own and must exist already.
    std::error_code error;
    // create_directory also returns false when the folder already exists. A name collision
    // therefore fails instead of writing into another job's folder.
    if (! std::filesystem::create_directory (folder.getFullPathName().toStdString(), error))
        fail ("Could not stage embedded sources");

    return folder;
}

juce::StringArray readDependencyPaths (const juce::File& dependencyFile)
{
    if (! dependencyFile.existsAsFile())
        fail ("Missing compiler dependency file");

    juce::MemoryBlock bytes;

    try
    {
        bytes = readBinary (dependencyFile);
    }
    catch (const std::runtime_error&)
    {
        fail ("Missing compiler dependency file");
    }

    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // The bytes are checked as UTF-8 without NUL bytes before conversion, so a damaged file is
    // refused rather than silently altered by fromUTF8.
    if (! Platform::isValidUtf8 (text) || text.find ('\0') != std::string_view::npos)
        fail ("Invalid compiler dependency file");

    return parseDependencyFile (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

// A listed path against the project folder (the compile ran there), with "." and ".."
// parts taken out so the inside-a-folder tests below compare real parts.
juce::File resolveListedPath (const juce::String& listed, const juce::File& root)
{
    auto path = std::filesystem::path (listed.toStdString());

    if (path.is_relative())
        path = std::filesystem::path (root.getFullPathName().toStdString()) / path;

    // Only the text is normalised and links are not followed: "../p/a.h" against /w/p gives
    // /w/a.h. carry later compares the resolved path with its base.
    return juce::File (juce::String::fromUTF8 (path.lexically_normal().c_str()));
}

void carryDependencies (const BundleJob& job, JobSources& sources)
{
    for (const auto& dependencyFile : job.dependencies)
    {
        for (const auto& listed : readDependencyPaths (dependencyFile))
        {
            const auto file = resolveListedPath (listed, job.root);

            // SDK files are tested first, so an SDK lying inside the project folder counts as SDK.
            // Adapter files are skipped here because carrySdk hashes them rather than carrying
            // them.
            if (file.isAChildOf (job.sdk))
            {
                if (! isSdkAdapterFile (file.getFileName()))
                    sources.carry (file, "sdk", job.sdk);

                continue;
            }

            // A dependency under neither folder fails the job instead of being left out.
            if (! file.isAChildOf (job.root))
                fail ("Cannot embed dependency outside the project / SDK: " + file.getFullPathName());

            sources.carry (file, "project", job.root);
        }
    }
}

void carryListedFiles (const BundleJob& job, JobSources& sources)
{
    for (const auto& path : job.files)
    {
        if (! isSafeRelativePath (path))
            fail ("Invalid project source path");

        sources.carry (job.root.getChildFile (path), "project", job.root);
    }

    // The entry is carried after the listed files. If it was already carried as a dependency or
    // listed file, carry drops it as a duplicate.
    sources.carry (job.root.getChildFile (job.entry), "project", job.root);
}

// Tool folders, editor backups and build products of any platform never travel. Nor do
// the files an install or an adapter step in another process is writing at this moment:
// listed now, they may be renamed away before they are read, and would fail the build.
bool isLeftOutOfSdk (const juce::File& file, const juce::File& sdk)
{
    static const juce::StringArray binaryExtensions { ".bak",   ".o",   ".obj", ".lib", ".dll",
                                                      ".dylib", ".exe", ".pdb", ".so" };
    const auto relative = file.getRelativePathFrom (sdk);

    // ".git/config" and "tools/.cache/x" are left out, and so is "lib/foo.DLL", since the
    // extension test ignores case.
    return relative.startsWithChar ('.') || relative.contains ("/.")
        || binaryExtensions.contains (file.getFileExtension(), true)
        || Platform::isPartFileName (file.getFileName().toStdString());
}

// Carries the SDK's files; returns the SHA-256 hex of its adapter files, each given by its
// name, a NUL byte and its bytes, in the order of findSourceFiles.
juce::String carrySdk (const BundleJob& job, JobSources& sources)
{
    juce::MemoryOutputStream adapters;

    const auto listing = findSourceFiles ({ job.sdk });

    // Any link leading out of the SDK fails the job, and the message names the first such link.
    if (! listing.linksLeavingTheFolder.isEmpty())
        fail ("Source dependency leaves project / SDK: " + listing.linksLeavingTheFolder.getFirst().getFullPathName());

    reportLinksAlreadyListed (listing);

    for (const auto& file : listing.files)
    {
        const auto name = file.getFileName();

        if (isSdkAdapterFile (name))
        {
            // The +1 writes the name's terminating NUL, which separates the name from the content
            // that follows.
            adapters.write (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
            adapters << readBinary (file);
            continue;
        }

        if (! isLeftOutOfSdk (file, job.sdk))
            sources.carry (file, "sdk", job.sdk);
    }

    // With no adapter files this is the hash of zero bytes.
    return sha256Hex (adapters.getData(), adapters.getDataSize());
}

juce::var makeManifest (const BundleJob& job, const juce::String& projectId, const juce::String& adapterHash)
{
    juce::Array<juce::var> compilerOptions;

    // The options list stays empty when no optimisation is set.
    if (job.optimisation.isNotEmpty())
        compilerOptions.add (job.optimisation);

    // The new object is owned by the reference count of the var that is returned.
    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("format", 1);
    manifest->setProperty ("name", job.name);
    manifest->setProperty ("entry", job.entry);
    manifest->setProperty ("kind", job.kind);
    manifest->setProperty ("mode", job.mode);
    manifest->setProperty ("projectId", projectId);
    manifest->setProperty ("adapter", adapterHash);
    manifest->setProperty ("compilerOptions", compilerOptions);
    return manifest;
}
} // namespace

void runBundleJob (const juce::File& jobFile)
{
    const auto job = readBundleJob (jobFile);
    const auto staging = createStagingFolder (job.output);
    const TreeGuard removeStaging (staging);

    JobSources sources (staging, job.sourceTime);
    // Dependencies come first, then the listed files and the entry, then the walk of the SDK. The
    // shared JobSources drops names it carried earlier, so each file is checked and counted once.
    carryDependencies (job, sources);
    carryListedFiles (job, sources);
    const auto adapterHash = carrySdk (job, sources);

    const auto projectId = establishProjectIdentity (job.root, job.name, job.sdk);
    const auto projectFolder = staging.getChildFile ("project");

    // The identity file is written into the staged project folder, so the capsule carries it
    // beside the sources.
    if (! projectFolder.getChildFile (".vemra-project-id").replaceWithText (projectId + "\n", false, false, "\n"))
        fail ("Could not snapshot project identity");

    auto manifest = makeManifest (job, projectId, adapterHash);
    // The capsule is built from the staged project and sdk folders plus the manifest, and is then
    // written to the job's output as source.
    const auto capsule = packSourceCapsule (staging, projectFolder, staging.getChildFile ("sdk"), manifest);
    writeIncbinCapsuleSource (viewOf (capsule), job.output, false);
}
} // namespace Tarpo
