// Where a live session's last owner lets it go. Its destructor may kill a tool run, restore
// the original sound and join the session's threads, which takes seconds: the message thread
// must not wait for it and the audio thread must never run it. So every session the window
// makes is created here, with a deleter that hands the object to a teardown thread of its
// own, whichever thread drops the last pointer.
#pragma once

#include "live/BelmorTarpo.h"

#include <juce_core/juce_core.h>

#include <memory>

class LiveTeardown
{
public:
    /** A session on the tool whose destruction runs on a teardown thread; afterwards that
        thread deletes `scratchFolder` (when not empty: the folder the connect wrote the
        adapters into) and `newWorkspace` (when not empty: the workspace the connect has the
        tool make) unless something was installed from it, and the count of running teardowns
        drops. */
    static std::shared_ptr<BelmorTarpo> makeSession (const juce::File& toolPath, const juce::File& scratchFolder,
                                                     const juce::File& newWorkspace = {});

    /** How many teardowns run now. */
    static int getRunning();

    /** Waits until no teardown runs, at most `milliseconds`; true when none runs. Never the
        audio thread; the message thread only where nothing must go on meanwhile (a test,
        the plug-in's unload). */
    static bool waitUntilIdle (int milliseconds);
};
