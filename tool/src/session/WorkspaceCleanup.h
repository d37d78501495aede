// What restore and deploy remove from a workspace once its session has ended: the proxy's
// sources and objects and the proxy itself, never anything outside the workspace.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Removes the proxy's files from the workspace when <workspace>/manifest.json exists as a
    file: tarpo/<name>.v (name from that manifest) and then tarpo/ when empty, the generated
    proxy sources and objects, and the proxy when it lies inside <workspace>/build. */
void cleanWorkspace (const juce::File& workspace, const juce::File& proxy);
} // namespace Tarpo
