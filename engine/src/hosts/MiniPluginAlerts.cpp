#include "engine/hosts/MiniPluginAlerts.h"

#include <iostream>

namespace Engine
{
namespace
{
class StandardErrorAlerts final : public MiniPluginAlerts
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        std::cerr << title << ": " << text << std::flush;
    }
};

StandardErrorAlerts standardErrorAlerts;
MiniPluginAlerts* current = &standardErrorAlerts;
} // namespace

MiniPluginAlerts& MiniPluginAlerts::get() { return *current; }

void MiniPluginAlerts::set (MiniPluginAlerts* alerts) { current = alerts != nullptr ? alerts : &standardErrorAlerts; }
} // namespace Engine
