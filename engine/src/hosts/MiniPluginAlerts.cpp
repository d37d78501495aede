/*
 * Holds the process-wide alert sink: until set gives one, or after set(nullptr), warnings go to
 * the error log as "title: text".
 */
#include "engine/hosts/MiniPluginAlerts.h"
#include "platform/Log.h"

namespace Engine
{
namespace
{
class StandardErrorAlerts final : public MiniPluginAlerts
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        Platform::Log::error ((title + ": " + text).toStdString());
    }
};

StandardErrorAlerts standardErrorAlerts;
MiniPluginAlerts* current = &standardErrorAlerts;
} // namespace

MiniPluginAlerts& MiniPluginAlerts::get() { return *current; }

void MiniPluginAlerts::set (MiniPluginAlerts* alerts) { current = alerts != nullptr ? alerts : &standardErrorAlerts; }
} // namespace Engine
