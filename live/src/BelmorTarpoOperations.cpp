// The session's operations: one at a time, each on an operation thread of its own.
#include "live/BelmorTarpo.h"

#include <exception>

bool BelmorTarpo::startOperation (const juce::String& title, bool clearProgressText, std::function<void()> body)
{
    if (busy.exchange (true))
        return false;

    failed = false;
    progress = 0.0;
    {
        const std::lock_guard<std::mutex> lock (messagesLock);
        operationTitle = title;
        if (clearProgressText)
            progressText.clear();
    }

    // Held until the new thread is stored: a fast operation may clear busy before that, and
    // the next starter must then join this thread, not an empty slot.
    const std::lock_guard<std::mutex> lock (operationLock);
    if (operationThread.joinable())
        operationThread.join();

    operationThread = std::thread ([this, operation = std::move (body)] {
        try
        {
            operation();
        }
        catch (const std::exception& e)
        {
            reportFailure (juce::String::fromUTF8 (e.what()));
        }
        if (! failed.load())
            progress = 1.0;
        busy = false;
    });
    return true;
}

bool BelmorTarpo::startConnect (const juce::String& title, const juce::File& compilerDriver,
                                const juce::File& adapterFolder, const juce::File& channelHeader,
                                const juce::String& optimisation)
{
    const juce::StringArray prepareArguments { target.getFullPathName(),
                                               workspace.getFullPathName(),
                                               compilerDriver.getFullPathName(),
                                               adapterFolder.getFullPathName(),
                                               channelHeader.getFullPathName(),
                                               "1",
                                               optimisation };
    return startOperation (title, false, [this, prepareArguments] {
        if (! runLinkTool ("prepare", prepareArguments) || ! runLinkTool ("install"))
            return;

        joinEndedWorker();
        {
            // A disconnect asked of an earlier connection is not this one's.
            const std::lock_guard<std::mutex> lock (rebuildLock);
            disconnectPending = false;
            connected = true;
        }
        loadSessionMetadata (true);
        ++buildCounter;
        // Said before the worker starts: a build it cannot load has the last word.
        setStatusText ("Connected; waiting for host. Start enables live audio.");
        startWorker();
    });
}

bool BelmorTarpo::startRestore (const juce::String& title, const juce::File& journal)
{
    return startOperation (title, false, [this, path = journal.getFullPathName()] {
        if (! runLinkTool ("restore", { path }))
            return;

        connected = false;
        setStatusText ("Original restored from the verified backup.");
    });
}

bool BelmorTarpo::startDisconnect (const juce::String& title, bool deploy, const juce::String& optimisation)
{
    return startOperation (title, true, [this, deploy, optimisation] {
        // A failed build deploys nothing: the session stays connected.
        if (deploy && ! runLinkTool ("rebuild", { workspace.getFullPathName(), optimisation }))
            return;

        if (! runLinkTool (deploy ? "deploy" : "restore"))
            return;

        connected = false;
        setStatusText ("Disconnected; live project retained.");
    });
}

void BelmorTarpo::requestDisconnect (bool deploy, const juce::String& optimisation)
{
    if (! holdsSessionLock() || ! connected.load())
        return;

    // Recorded before anything else: while another operation (a rebuild the worker started a
    // moment ago) runs, the worker starts it as soon as that one ends, before any rebuild.
    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        rebuildPending = false;
        ++editGeneration;
        disconnectPending = true;
        disconnectDeploys = deploy;
        disconnectOption = optimisation;
    }
    active = false;
    stopChannels();
    startPendingDisconnect();
}

bool BelmorTarpo::startPendingDisconnect()
{
    bool deploy = false;
    juce::String option;
    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        if (! disconnectPending)
            return false;
        if (! connected.load() || shuttingDown.load())
        {
            // Another operation disconnected meanwhile, or the teardown restores.
            disconnectPending = false;
            return false;
        }
        if (busy.load())
            return true;
        disconnectPending = false;
        deploy = disconnectDeploys;
        option = disconnectOption;
    }

    // Another operation may have started since busy was read: the disconnect then still waits.
    if (! startDisconnect (deploy ? "Rebuilding and deploying live sound" : "Restoring original sound", deploy, option))
    {
        const std::lock_guard<std::mutex> lock (rebuildLock);
        disconnectPending = true;
    }
    return true;
}
