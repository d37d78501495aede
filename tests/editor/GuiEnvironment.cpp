// The editor tests drive real components, so the whole program runs with JUCE's GUI
// started (under Xvfb in the suite).
#include "GuiEnvironment.h"

#include "DesktopThemeSettings.h"
#include "support/JuceGuiEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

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

bool dispatchUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i)
    {
        dispatchPendingMessages();
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

void dragAsUser (TestSupport::PointerAsUser& pointer, unsigned long window, juce::Point<int> from, juce::Point<int> to,
                 juce::Component& held)
{
    pointer.moveTo (window, from.x, from.y);
    dispatchPendingMessages();
    pointer.press();
    dispatchUntil ([&] { return held.isMouseButtonDown(); });
    for (int step = 1; step <= 4; ++step)
    {
        const auto at = from + (to - from) * step / 4;
        pointer.moveTo (window, at.x, at.y);
        dispatchPendingMessages();
    }
    pointer.release();
    dispatchUntil ([&] { return ! held.isMouseButtonDown(); });
}

namespace
{
unsigned long nativeWindowOf (juce::Component& window)
{
    return (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}

juce::Component* waitForMenuWindow()
{
    // A menu opens as a temporary window of its own; the windows the tests make are not.
    const auto find = []() -> juce::Component* {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window->isShowing() && window->getPeer() != nullptr
                && (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                return window;
        return nullptr;
    };
    dispatchUntil ([&] { return find() != nullptr; });
    return find();
}
} // namespace

void clickAsUser (TestSupport::PointerAsUser& pointer, juce::Component& target)
{
    auto* window = target.getTopLevelComponent();
    const auto at = window->getLocalPoint (&target, target.getLocalBounds().getCentre());
    pointer.click (nativeWindowOf (*window), at.x, at.y);
}

bool clickMenuItemAsUser (TestSupport::PointerAsUser& pointer, const juce::String& title)
{
    auto* menu = waitForMenuWindow();
    if (menu == nullptr)
        return false;
    // Each item is a child of the menu's window, titled with its text for assistive software.
    for (auto* item : menu->getChildren())
    {
        auto* handler = item->getAccessibilityHandler();
        if (handler == nullptr || handler->getTitle() != title)
            continue;
        const auto at = menu->getLocalPoint (item, item->getLocalBounds().getCentre());
        const auto window = nativeWindowOf (*menu);
        pointer.moveTo (window, at.x, at.y);
        const auto rested = juce::Time::getMillisecondCounter() + 300;
        dispatchUntil ([rested] { return juce::Time::getMillisecondCounter() > rested; });
        pointer.click (window, at.x, at.y);
        return true;
    }
    return false;
}
