// Putting a whole binary in place of the host's mini-plugin while the host may have it
// loaded: staged beside it, verified, exchanged in one step (Platform::replaceWithCopy).
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Replaces target with a copy of source that must hash to sourceHash. The file that leaves
    the target's name must hash to one of outgoingHashes; otherwise it is put back and
    refusal is raised; when it cannot be put back, it is kept at its staging name, which
    the raised text (refusal, then "; the file found in its place is kept as " and the
    path) gives, and the verified copy holds the target unless another program removed it;
    a file that took the target's name between the two exchanges is kept the same way, the
    refused one then back in place. Raises "Could not stage binary replacement" when the copy cannot be
    staged or verified, and "Could not replace binary (host must support shadow-copy
    reload)" when it cannot take the target's name; the target is then as it was. */
void replaceTargetBinary (const juce::File& source, const juce::String& sourceHash, const juce::File& target,
                          const juce::StringArray& outgoingHashes, const juce::String& refusal);
} // namespace Tarpo
