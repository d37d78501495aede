// The "Initialise" thread that the plug-in window starts on its first timer tick: one
// install pass, then one status message for the window.
#pragma once

#include "toolchain/Installer.h"

#include <juce_core/juce_core.h>

namespace Toolchain
{
class Update : public juce::Thread
{
public:
    /** Where the pass's status message goes: the plug-in window, or a test. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the "Initialise" thread, once per pass that was not stopped: the
            welcome text after a complete install, the failure otherwise. The receiver hands
            it to the message thread, where the status is shown for displayMilliseconds. */
        virtual void postStatus (const juce::String& text, int displayMilliseconds, bool isError) = 0;
    };

    static constexpr const char* welcomeText = "Welcome to Vemra Belmor!";
    static constexpr int welcomeDisplayMilliseconds = 2000;
    static constexpr const char* failurePrefix = "Installation failed: ";
    static constexpr int failureDisplayMilliseconds = 10000;

    /** A thread (not started) that reports to the listener, which must outlive the pass. */
    explicit Update (Listener& listener);

    /** Stops the pass and waits for the thread (see stop()). */
    ~Update() override;

    /** Asks a running pass to stop at its next entry and waits until the thread has ended;
        the listener is not called after this returns. The owner calls it at the start of
        its own destructor, before anything the listener uses is torn down. */
    void stop();

    void run() override;

private:
    Listener& listener;
};
} // namespace Toolchain
