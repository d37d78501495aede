// The project extension and the editable precompiled header.
#include "tool/build/ProjectHeaders.h"

#include "tool/cache/CacheLocks.h"
#include "tool/cache/IncludeScan.h"
#include "tool/cache/SharedCache.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/CompiledObject.h"
#include "tool/jobs/DependencyFile.h"
#include "tool/jobs/PrecompiledHeader.h"
#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
// A path ending in ".v" or ".cpp", in any case, counts as model source.
bool isModelSource (const juce::String& path)
{
    return path.endsWithIgnoreCase (".v") || path.endsWithIgnoreCase (".cpp");
}
} // namespace

// Returns early when the entry's leading includes name no helper header. extensionFolder then
// stays empty, and compileArguments uses the plain layout.
void prepareProjectExtension (BuildSetup& setup, const Snapshot& snapshot, const juce::String& entry)
{
    const auto prefix = scanIncludes (setup.projectFolder.getChildFile (entry));
    if (prefix.isEmpty())
        return;

    juce::MemoryOutputStream key;
    key.writeString (setup.sdkHash);
    key.writeString (prefix);

    Snapshot headers, sources;
    // Every non-model file goes into both the key and the cached entry. Model sources stay out of
    // the key and are written per build into the compile folder. So editing a .cpp reuses the
    // entry, while changing any other file makes a new one.
    for (const auto& file : snapshot)
    {
        if (isModelSource (file.relativePath))
        {
            sources.push_back (file);
            continue;
        }

        key.writeString (file.relativePath);
        key.writeString (sha256Hex (file.bytes.getData(), file.bytes.getSize()));
        headers.push_back (file);
    }

    const auto hash = sha256Hex (key.getData(), key.getDataSize());
    const auto entryFolder = setup.cacheRoot.getChildFile ("extensions").getChildFile (hash);

    setup.extensionFolder = snapshotSharedSdk (headers, setup.cacheRoot, entryFolder, hash, "project", setup.log);
    setup.extensionHash = hash;
    setup.prefixText = prefix;
    // This folder is the first include path compileArguments gives when an extension exists.
    writeFrozenSource (sources, setup.buildRoot.getChildFile ("compile"));
}

void addEditablePrecompiledHeader (BuildSetup& setup, const juce::MemoryBlock& supportKey)
{
    // Added to the shared arguments, so the precompile and the later sound compile both see it;
    // the support object was compiled earlier without it.
    setup.arguments.add ("-DVEMRA=1");

    juce::MemoryOutputStream key;
    key.write (supportKey.getData(), supportKey.getSize());
    key.writeString (setup.extensionHash);
    key.writeString (setup.prefixText);

    // The header's key is the support key plus the extension hash and the prefix text, so a change
    // to any of them selects another cache entry.
    const PrecompiledHeader entry (
        setup.cacheRoot.getChildFile ("pch-cache").getChildFile ("v4-" + sha256Hex (key.getData(), key.getDataSize())));
    const auto& header = entry.header;
    const auto lock = lockCacheEntry (setup.cacheRoot, header);

    if (header.existsAsFile())
    {
        setup.log->append ("Precompile headers: cache hit");
    }
    else
    {
        setup.progress (0.38, "Precompiling Vemra headers (cached for subsequent builds)");
        const BuildTimer timer (*setup.log, "Precompile headers (cache miss)");

        // Without a project extension the header precompiles vemra.h alone.
        const auto prefix = setup.prefixText.isNotEmpty() ? setup.prefixText : juce::String ("#include <vemra.h>\n");
        if (! ensureDirectory (entry.folder) || ! entry.writePrefix (prefix))
            fail ("Could not stage precompiled header");

        sweepLeftovers (entry.folder, "vemra.", ".tmp.pch");
        sweepLeftovers (entry.folder, "prefix.", ".tmp.d");
        const auto temporary = stagedObjectFor (header, ".tmp.pch");
        const auto temporaryList = stagedObjectFor (entry.list, ".tmp.d");
        const TreeGuard removeTemporary (temporary), removeTemporaryList (temporaryList);

        auto arguments = setup.arguments;
        arguments.addArray (entry.precompileArguments (temporary, temporaryList, true));
        setup.compile (arguments);

        // Model sources are kept out of the extension key, so a header whose dependency list names
        // one stops the build.
        for (const auto& path : parseDependencyFile (temporaryList.loadFileAsString()))
            if (isModelSource (path))
                fail ("A project PCH cannot contain model source. Remove the model include from its helper header or "
                      "set VEMRA_TARPO_PROJECT_PCH=0.");

        if (! entry.publish (temporary, temporaryList))
            fail ("Could not publish precompiled header");
    }

    // Every compile that copies the arguments after this point uses the cached header.
    setup.arguments.addArray ({ "-include-pch", header.getFullPathName() });

    if (setup.prefixText.isNotEmpty())
        setup.log->append ("PCH extensions: pd.h/utils.h initial includes");
}
} // namespace Tarpo
