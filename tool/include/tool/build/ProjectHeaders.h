// Precompiled headers of editable builds: the SDK's headers (and a project's leading helper
// includes, frozen in the cache as an extension) are parsed once per key, not per build.
#pragma once

#include "tool/build/BuildSetup.h"
#include "tool/capsule/LiveSnapshot.h"

namespace Tarpo
{
/** For an entry that begins with the C++-mode helpers (scanIncludes), publishes the
    snapshot's other files as <root>/extensions/<hash> and writes its ".v" and ".cpp" files
    into <buildRoot>/compile; sets the setup's extension folder, hash and prefix text. Does
    nothing for another entry. */
void prepareProjectExtension (BuildSetup& setup, const Snapshot& snapshot, const juce::String& entry);

/** Adds "-DVEMRA=1", then "-include-pch" and the header of <root>/pch-cache/v4-<key>,
    compiling it first under its lock when missing (reporting 0.38 "Precompiling Vemra
    headers (cached for subsequent builds)"). Raises "Could not stage precompiled header",
    the compiler's failure, "A project PCH cannot contain model source. ..." when the
    header reaches a ".v" or ".cpp" file, and "Could not publish precompiled header". */
void addEditablePrecompiledHeader (BuildSetup& setup, const juce::MemoryBlock& supportKey);
} // namespace Tarpo
