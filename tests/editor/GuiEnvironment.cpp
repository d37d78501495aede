// The editor tests drive real components, so the whole program runs with JUCE's GUI
// started (under Xvfb in the suite).
#include "GuiEnvironment.h"

#include "DesktopThemeSettings.h"
#include "support/JuceGuiEnvironment.h"

#include <cstdlib>
#include <optional>

namespace
{
// The desktop's theme settings exist before JUCE opens the display, as on a desktop.
class ThemeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv (DesktopThemeSettings::enableVariable) != nullptr)
            DesktopThemeSettings::instance = &settings.emplace();
    }
    void TearDown() override
    {
        DesktopThemeSettings::instance = nullptr;
        settings.reset();
    }

private:
    std::optional<DesktopThemeSettings> settings;
};

[[maybe_unused]] auto* const theme = ::testing::AddGlobalTestEnvironment (new ThemeEnvironment);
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
