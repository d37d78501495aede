// What the code panel asks of a live session attached to it: the session builds and loads
// the sound in another application's place, so Build and the load button hand their work
// to it while it is attached.
#pragma once

#include <juce_core/juce_core.h>

namespace Code
{
class LiveSession
{
public:
    virtual ~LiveSession() = default;

    /** True while one of the session's operations runs. */
    virtual bool isBusy() const = 0;
    /** Queues a live rebuild with the optimisation option ("-O" and a level). */
    virtual void queueRebuild (const juce::String& optimisationOption) = 0;
    /** Unloads a loaded live build, or hands the editable build to the worker again. */
    virtual void loadOrUnload() = 0;
    /** True when the session asked for every source to be saved before the panel closes. */
    virtual bool wantsSourcesSavedOnClose() const = 0;
    /** The panel lets go of the session. */
    virtual void release() = 0;
};
} // namespace Code
