// The editor tests drive real components, so the whole program runs with JUCE's GUI
// started (under Xvfb in the suite).
#include "GuiEnvironment.h"

#include "support/JuceGuiEnvironment.h"

namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new TestSupport::JuceGuiEnvironment);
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
