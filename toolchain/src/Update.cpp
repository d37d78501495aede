#include "toolchain/Update.h"

namespace Toolchain
{
Update::Update (Listener& statusListener) : juce::Thread ("Initialise"), listener (statusListener) {}

Update::~Update() { stop(); }

void Update::stop()
{
    // Never a forced stop: cancelling a thread inside a host can take the host down, and a
    // pass only ever takes one entry's time to notice the request.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void Update::run()
{
    const auto result = installToolchain ([this] { return threadShouldExit(); });

    if (result.outcome == Installer::Outcome::stopped)
        return;

    if (result.succeeded())
        listener.postStatus (welcomeText, welcomeDisplayMilliseconds, false);
    else
        listener.postStatus (failurePrefix + juce::String (result.error), failureDisplayMilliseconds, true);
}
} // namespace Toolchain
