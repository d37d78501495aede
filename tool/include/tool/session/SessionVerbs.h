// install, restore and deploy: the proxy put in place of the host's mini-plugin after a
// verified backup, and later the original or the edited build put back, each under the
// target's per-sound lock, each a single atomic move of the target.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** install: publishes the workspace's proxy in place of its target, keeping a verified
    backup and writing the journal before the target changes. */
void installProxy (const juce::File& workspace);

/** restore (deploy false) and deploy (true): path is the workspace folder or a session file
    such as the journal. */
void restoreOrDeploy (const juce::File& path, bool deploy);
} // namespace Tarpo
