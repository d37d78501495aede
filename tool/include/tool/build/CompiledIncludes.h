// The compiled SDK support unit ("compiled includes"): built once per compiler, options,
// SDK and include environment, and shared by every build that has the same key.
#pragma once

#include "tool/build/BuildSetup.h"

namespace Tarpo
{
/** Writes the key of the build's support object: the SDK hash, writeToolchainIdentity of
    the compiler driver, "support-v2-c++17-" + optimisation + "-" + the sound's name, the
    canonical JSON of the extra options, CPATH, CPLUS_INCLUDE_PATH and INCLUDE, and for an
    editable build with extra options the project hash. */
void writeSupportKey (juce::MemoryOutputStream& key, const BuildSetup& setup);

/** The support object <folder>/support-cache/<key>.o (folder: the cache root, or the
    workspace's build/ for an editable build with extra options), compiled from the SDK's
    include.cpp with the setup's arguments under the entry's lock when missing, into a
    temporary <key>.<U>.tmp.o renamed into place. Reports 0.12 "Reusing compiled includes"
    or "Compiling includes (cached for subsequent builds)". Raises "Could not create support
    cache", the compiler's failure and "Could not publish compiled includes". */
juce::File findOrBuildCompiledIncludes (const BuildSetup& setup, const juce::MemoryBlock& key);
} // namespace Tarpo
