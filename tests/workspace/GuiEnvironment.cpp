// The workspace tests drive real components, so the whole program runs with JUCE's GUI
// started (under Xvfb in the suite).
#include "GuiEnvironment.h"

#include "support/JuceGuiEnvironment.h"
#include "support/PendingMessages.h"

namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new TestSupport::JuceGuiEnvironment);
} // namespace

void dispatchPendingMessages() { TestSupport::dispatchPendingMessages(); }
