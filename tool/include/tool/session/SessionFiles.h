// The files of a live session: session.json in the workspace, and the journal beside the
// target, which holds the same record while the proxy may be in place, so that a session
// that was not ended cleanly can be recovered from the host's folder alone.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The journal of a target: its file name followed by ".tarpo-session.json", beside it. */
juce::File journalFileFor (const juce::File& target);

/** The text of a key of the session record. Raises "Invalid session record: missing " and
    the key when it is absent, empty or not a text. */
juce::String sessionText (const juce::var& record, const char* key);

/** The file named by a full path held in the record (sessionText). Raises "Invalid session
    record: " and the key when the path is not absolute. */
juce::File sessionFile (const juce::var& record, const char* key);

/** Raises "Target is a symbolic link; choose the file it points to" when the target is a
    link: replacing it would replace the link, not the sound the host loads through it. */
void refuseLinkedTarget (const juce::File& target);

/** Removes what a killed run of a session verb left beside the target and in the workspace:
    unpublished backups (<target>.<n>.vemra-part), the staging files of the journal and of
    session.json, and staged binaries (<target>.<32 hex digits>.tmp) that are provably this
    session's own: empty, holding one of ownHashes (the proxy, the original that a verified
    backup keeps, the deployed edit), or the first part of one of ownSources (the files the
    verbs copy from: a copy cut short by a kill or a lost write). Any other staged binary is someone else's
    file, one that left the target's name in an exchange that could not be undone: it is
    left where it is and returned. A symbolic link under a staging name is no file a verb
    made, and is left alone. Only a holder of the target's per-sound lock may call it. */
juce::Array<juce::File> sweepStagedFiles (const juce::File& target, const juce::File& workspace,
                                          const juce::StringArray& ownHashes,
                                          const juce::Array<juce::File>& ownSources);

/** Whether file is a regular file (no link) whose contents hash to hash; false when it
    cannot be read. */
bool fileHashIs (const juce::File& file, const juce::String& hash);
} // namespace Tarpo
