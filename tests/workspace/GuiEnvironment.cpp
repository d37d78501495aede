// One JUCE GUI session for the whole program, on a display whose errors are reported and
// survived, as a plug-in host does: JUCE installs X error handlers only in a standalone
// application, and Xlib's default handler ends the process on the first error (on a bare
// Xvfb, JUCE sets properties whose atoms no window manager has created).
#include "GuiEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <utility>
#include <gtest/gtest.h>

namespace
{
// Xlib's handler type, declared here: its header's macros clash with GoogleTest's names.
using ErrorHandler = int (*) (void* display, void* event);

int reportError (void*, void*)
{
    static bool reported = false;
    if (! std::exchange (reported, true))
        std::fprintf (stderr, "X errors are survived, as a host does\n");
    return 0;
}

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        // The same library JUCE opened; kept open so the handler outlives JUCE's handle.
        xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib != nullptr)
            if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (dlsym (xlib, "XSetErrorHandler")))
                setHandler (reportError);
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    void* xlib = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
} // namespace

namespace juce
{
// JUCE's own step of its event loop (its modal loops are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}
