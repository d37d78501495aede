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

void tearDown (BelmorTarpo* session, const juce::File& scratchFolder)
{
    delete session;
    if (scratchFolder != juce::File())
        scratchFolder.deleteRecursively();

    const std::lock_guard<std::mutex> lock (runningLock);
    --running;
    runningChanged.notify_all();
}
} // namespace

std::shared_ptr<BelmorTarpo> LiveTeardown::makeSession (const juce::File& toolPath, const juce::File& scratchFolder)
{
    return std::shared_ptr<BelmorTarpo> (new BelmorTarpo (toolPath), [scratchFolder] (BelmorTarpo* session) {
        {
            const std::lock_guard<std::mutex> lock (runningLock);
            ++running;
        }
        // Detached: the plug-in's code stays mapped once loaded, and whoever must see the
        // original given back waits for the count instead of for the thread.
        try
        {
            std::thread (tearDown, session, scratchFolder).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the teardown runs here rather than never.
            tearDown (session, scratchFolder);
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
