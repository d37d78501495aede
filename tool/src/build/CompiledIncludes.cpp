// The cached support object.
#include "tool/build/CompiledIncludes.h"

#include "tool/cache/CacheLocks.h"
#include "tool/cache/SharedCache.h"
#include "tool/files/FileHelpers.h"
#include "tool/files/ScopeGuards.h"
#include "tool/jobs/CompiledObject.h"
#include "tool/jobs/CompilerIdentity.h"
#include "tool/json/SortedJson.h"
#include "files/ToolError.h"

namespace Tarpo
{
// The key covers what shapes the support object: the SDK content hash, the compiler's identity,
// the optimisation and sound name, the extra options, the include-path environment variables and,
// when a non-proxy project has its own options, the project hash. Proxy builds leave extra options
// out, as compileArguments does for a proxy.
void writeSupportKey (juce::MemoryOutputStream& key, const BuildSetup& setup)
{
    key.writeString (setup.sdkHash);
    writeToolchainIdentity (key, juce::File (setup.compiler), setup.cacheRoot.getChildFile ("toolchains"));
    key.writeString ("support-v2-c++17-" + setup.optimisation + "-" + setup.soundName);

    juce::Array<juce::var> extras;
    if (! setup.proxy)
        for (const auto& option : setup.extraOptions)
            extras.add (option);
    key.writeString (toSortedJson (extras));

    // These variables can add headers to the compiler's search path, so a change in any of them
    // yields a different key.
    for (const auto* variable : { "CPATH", "CPLUS_INCLUDE_PATH", "INCLUDE" })
        key.writeString (juce::SystemStats::getEnvironmentVariable (variable, {}));

    if (! setup.proxy && ! setup.extraOptions.isEmpty())
        key.writeString (setup.projectHash);
}

juce::File findOrBuildCompiledIncludes (const BuildSetup& setup, const juce::MemoryBlock& key)
{
    // Extra options are the project's own: its object is no use to anyone else.
    const auto owner = (! setup.proxy && ! setup.extraOptions.isEmpty()) ? setup.workspace.getChildFile ("build")
                                                                         : setup.cacheRoot;
    const auto folder = owner.getChildFile ("support-cache");
    // The object is named by the SHA-256 of the key, so two configurations never share a file.
    const auto keyText = sha256Hex (key.getData(), key.getSize());
    const auto object = folder.getChildFile (keyText + ".o");

    if (! ensureDirectory (folder))
        fail ("Could not create support cache");

    // The lock is held until return. Another process with the same key waits, then takes the
    // cache-hit path instead of compiling again.
    const auto lock = lockCacheEntry (setup.cacheRoot, object);

    if (object.existsAsFile())
    {
        setup.progress (0.12, "Reusing compiled includes");
        setup.log->append ("Compile includes: cache hit");
        return object;
    }

    setup.progress (0.12, "Compiling includes (cached for subsequent builds)");
    // Removes temporaries for this key left by a run that stopped before publishing.
    sweepLeftovers (folder, keyText + ".", ".tmp.o");

    const BuildTimer timer (*setup.log, "Compile includes (cache miss)");
    // Compiling to a staged name and then publishing means the final name never holds a
    // half-written object. The guard deletes the temporary on every exit, including fail.
    const auto temporary = stagedObjectFor (object, ".tmp.o");
    const TreeGuard removeTemporary (temporary);

    auto arguments = setup.arguments;
    arguments.addArray (
        { "-c", setup.sdkFolder.getChildFile ("include.cpp").getFullPathName(), "-o", temporary.getFullPathName() });
    setup.compile (arguments);

    if (! publishCompiledObject (temporary, object))
        fail ("Could not publish compiled includes");

    return object;
}
} // namespace Tarpo
