// What a session verb does with someone else's file found under a staging name beside the
// target: it is never deleted. Such a file is what another program had put at the target's
// name when an exchange took it out and could not put it back (the swap back failed, or the
// run was killed between the two).
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Settles the foreign files the sweep left (sweepStagedFiles), under the per-sound lock.
    Nothing to settle: returns. When the record's phase is "installing", the target holds
    the proxy and one such file was found, that file is what the proxy replaced: it is put
    back in the target's place (an exchange; the proxy that comes out is removed), the
    journal is deleted and the phase goes back to "prepared" in sessionJson (when given), as
    a refused install leaves the session; the text is "Original changed during connection;
    the file that replaced it is back in place". Every other such file is moved to the first
    free "<target>.kept-<n>" and named in the text ("A file that is not this session's was
    found beside the target and kept as ..."). Always raises once something was found: the
    verb has not done its work, and running it again goes on from the settled state. */
void settleStrandedFiles (juce::Array<juce::File> found, const juce::File& target, juce::var& record,
                          const juce::File* sessionJson, const juce::File& journal);
} // namespace Tarpo
