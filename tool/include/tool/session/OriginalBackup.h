// The verified copy of the original kept beside the target before anything replaces it:
// <target>.<n>, never overwritten and never deleted by the tool.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Copies the target to the first free name <target>.1 ... <target>.99999 (the last one
    when all are taken, which then fails): staged under a part name, forced to disk,
    verified against originalHash and published with a hard link, so the backup's name only
    ever shows a complete, verified copy. Raises "Could not verify original backup". */
juce::File makeVerifiedBackup (const juce::File& target, const juce::String& originalHash);

/** True when the file is named as a backup of the target: beside it, the target's file
    name, ".", and a number from 1 to 99999 without leading zeros. */
bool isBackupNameOf (const juce::File& backup, const juce::File& target);
} // namespace Tarpo
