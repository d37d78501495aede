// Live rebuilds: each saved edit that asks for one raises the edit generation; a rebuild
// that ends after newer edits were saved loads nothing and leaves the next one to build
// them. The message thread, the worker and the rebuild's own thread meet under rebuildLock.
#include "live/BelmorTarpo.h"

bool BelmorTarpo::startRebuild (const juce::String& title, const juce::String& optimisation, std::uint64_t generation)
{
    return startOperation (title, false, [this, optimisation, generation] {
        const bool built = runLinkTool ("rebuild", { workspace.getFullPathName(), optimisation });

        const std::lock_guard<std::mutex> lock (rebuildLock);
        if (editGeneration != generation)
        {
            // Outdated: newer edits wait for the next rebuild, or the edits were dropped (an
            // unload, a disconnect, the teardown) and what this build reported stands.
            if (rebuildPending)
            {
                setStatusText ("Waiting to build latest saved changes.");
                failed = false;
            }
        }
        else if (built)
        {
            // Said before the worker gets the build: a build it cannot load has the last word.
            setStatusText ("Live build loaded.");
            loadSessionMetadata (true);
            ++buildCounter;
        }
    });
}

void BelmorTarpo::queueRebuild (const juce::String& optimisation)
{
    if (! holdsSessionLock() || ! connected.load())
        return;

    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        // The session is about to go: nothing more is built for it.
        if (disconnectPending)
            return;
        rebuildOption = optimisation;
        ++editGeneration;
        rebuildPending = true;
    }
    requestRebuild();
}

void BelmorTarpo::requestRebuild()
{
    // busy first: the worker asks at every loop, and a running rebuild holds rebuildLock
    // while it reads the session record.
    if (busy.load() || startPendingDisconnect() || shuttingDown.load() || ! connected.load())
        return;

    juce::String option;
    std::uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        if (! rebuildPending.exchange (false))
            return;
        option = rebuildOption;
        generation = editGeneration;
    }

    // Another operation may have started since busy was read (the worker and the message
    // thread both ask): the edits then still wait, unless they were cancelled meanwhile.
    if (! startRebuild ("Rebuilding live sound", option, generation))
    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        if (editGeneration == generation)
            rebuildPending = true;
    }
}

void BelmorTarpo::cancelPendingRebuild()
{
    const std::lock_guard<std::mutex> lock (rebuildLock);
    rebuildPending = false;
    ++editGeneration;
}
