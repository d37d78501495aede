// The bundle verb: after the plug-in has compiled a sound, gathers exactly the sources that
// compile used (from the compiler's dependency files), the project's listed files, the entry
// source and the SDK, packs them with a manifest into a source capsule and writes it as a
// C++ source that the plug-in compiles and links into the mini-plugin.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Runs the job of the file (see readBundleJob for its checks): writes the job's output and
    the capsule's data file beside it (writeIncbinCapsuleSource), only after everything else
    succeeded. The sources are staged in a fresh folder "bundle-<32 hex digits>" beside the
    output, removed when the job ends either way; the project's identity file may have been
    created even when a later step fails.
    Raises the texts of readBundleJob; "Could not stage embedded sources" when the staging
    folder cannot be created (the output's folder must exist); "Missing compiler dependency
    file" for a dependency file that is not a readable file, and "Invalid compiler
    dependency file" for one that is not UTF-8 or has no target; "Cannot embed dependency
    outside the project / SDK: " and the full path for a listed path outside both folders;
    "Invalid project source path" for an entry of "files" that is not a safe relative path;
    the texts of JobSources::carry, establishProjectIdentity and packSourceCapsule; "Could
    not snapshot project identity"; and "Could not write capsule source". */
void runBundleJob (const juce::File& jobFile);
} // namespace Tarpo
