// The files of the window's recordings: each take and each impulse response is written to a
// new file of its own in the user's private temporary folder, and a take the user keeps is
// copied to the place they chose without ever leaving a half-written file there.
#pragma once

#include "platform/Result.h"

#include <juce_core/juce_core.h>

namespace Ui::RecordingFiles
{
/** A new empty file "<stem>.wav" in the private temporary folder, or "<stem> (2).wav" and
    on when that name is taken: the name is claimed by creating the file, so two instances
    (in one host or in two) never record into one file. Fails saying why. */
Platform::Result<juce::File> claim (const juce::String& stem);

/** Copies the recording to target: the bytes go to a staging file beside the target, which
    replaces it only once they are all on disk, so a failure at any point (the recording
    unreadable, the disk full, the target a folder) leaves an existing target as it was.
    Fails naming the file and why. */
Platform::Result<void> save (const juce::File& recording, const juce::File& target);
} // namespace Ui::RecordingFiles
