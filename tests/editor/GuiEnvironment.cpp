// The editor tests drive real components, so the whole program runs with JUCE's GUI
// started (under Xvfb in the suite).
#include "support/JuceGuiEnvironment.h"

namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new TestSupport::JuceGuiEnvironment);
} // namespace
