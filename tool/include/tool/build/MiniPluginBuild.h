// The build of a live workspace's mini-plugins by the tool itself: the editable build of
// the user's project and the proxy build that stands in for the sound in another
// application. Compiles against frozen copies from the shared cache, packs and assembles
// the source capsule on a second thread meanwhile, links, and verifies the result.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** What a build made: the new mini-plugin and its metadata as verified. */
struct BuiltMiniPlugin
{
    juce::File binary;
    juce::var metadata;
};

/** Builds build/edit-<U>.so (or, for a proxy, build/tarpo-<U>.so) of the workspace with the
    compiler driver, reporting progress from base to end. Raises "Invalid optimisation
    setting", "Could not create build folder", the checks of the manifest's options and
    name, the cache and snapshot errors, the compiler's output for a failed compile (with
    the workspace's paths), and the errors of reading the capsule back and probing. A
    failure leaves what was written in build/ but no snapshot folder. */
BuiltMiniPlugin buildMiniPlugin (const juce::File& workspace, const juce::String& compiler, bool proxy, double base,
                                 double end);

/** rebuild: stores a given optimisation in session.json first, builds the editable
    mini-plugin from 0 to 0.96 and records it as "editable" with its "editableMetadata". */
juce::File rebuildWorkspace (const juce::File& workspace, const juce::String& optimisation);
} // namespace Tarpo
