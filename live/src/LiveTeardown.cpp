#include "live/LiveTeardown.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
std::mutex runningLock;
std::condition_variable runningChanged;
int running = 0; // under runningLock

/** Whether a workspace holds nothing that giving the original sound back could need: its
    session record is missing, or no install has begun from it. */
bool isNeverInstalled (const juce::File& workspace)
{
    const auto record = workspace.getChildFile ("session.json");
    if (! record.exists())
        return true;
    // A record that cannot be read may be one an install wrote: it is kept.
    const auto parsed = juce::JSON::parse (record);
    return parsed.isObject() && parsed.getProperty ("phase", {}).toString() == "prepared";
}

void tearDown (BelmorTarpo* session, const juce::File& scratchFolder, const juce::File& newWorkspace)
{
    // Judged after the destructor: it may restore the original, which needs the workspace.
    delete session;
    if (scratchFolder != juce::File())
        scratchFolder.deleteRecursively();
    // A connect that failed or was cut short leaves a half-made workspace no one will open;
    // one a proxy was installed from holds the live project and the record a restore reads,
    // and stays.
    if (newWorkspace != juce::File() && newWorkspace.isDirectory() && isNeverInstalled (newWorkspace))
        newWorkspace.deleteRecursively();

    const std::lock_guard<std::mutex> lock (runningLock);
    --running;
    runningChanged.notify_all();
}
} // namespace

std::shared_ptr<BelmorTarpo> LiveTeardown::makeSession (const juce::File& toolPath, const juce::File& scratchFolder,
                                                        const juce::File& newWorkspace)
{
    return std::shared_ptr<BelmorTarpo> (new BelmorTarpo (toolPath),
                                         [scratchFolder, newWorkspace] (BelmorTarpo* session) {
        {
            const std::lock_guard<std::mutex> lock (runningLock);
            ++running;
        }
        // Detached: the plug-in's code stays mapped once loaded, and whoever must see the
        // original given back waits for the count instead of for the thread.
        try
        {
            std::thread (tearDown, session, scratchFolder, newWorkspace).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the teardown runs here rather than never.
            tearDown (session, scratchFolder, newWorkspace);
        }
    });
}

int LiveTeardown::getRunning()
{
    const std::lock_guard<std::mutex> lock (runningLock);
    return running;
}

bool LiveTeardown::waitUntilIdle (int milliseconds)
{
    std::unique_lock<std::mutex> lock (runningLock);
    return runningChanged.wait_for (lock, std::chrono::milliseconds (milliseconds), [] { return running == 0; });
}
