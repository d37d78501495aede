/*
 * Exercises the window's Code::Host interface through FakeHost. Without a processor nothing loads
 * and no controls exist. With a processor whose factory makes a OneSoundHost, only "Tremolo"
 * loads, the quiet flag reaches the plugin host, the controls are copied out, and unloading
 * removes them.
 */
#include "FakeHost.h"

#include "engine/hosts/NullPlugin.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A mini-plugin host that loads one name only and then shows a control set of its own.
class OneSoundHost final : public Engine::NullPlugin
{
public:
    OneSoundHost() : Engine::NullPlugin ("MyEffect", false, true)
    {
        // One control, "Depth", is what the test expects the window's copy of the controls to
        // show.
        controls->count = 1;
        controls->items[0].name = "Depth";
    }

    bool load (const char* nameOrPath, bool quiet) override
    {
        Engine::NullPlugin::load (nameOrPath, quiet);
        // Only the exact name "Tremolo" counts as loaded, and a null name never does, while the
        // base class still sees every call.
        loaded = nameOrPath != nullptr && juce::String (nameOrPath) == "Tremolo";
        lastQuiet = quiet;
        return loaded;
    }

    void unload() override { loaded = false; }
    bool isLoaded() override { return loaded; }
    bool copyControls (MiniPlugin::Parameters& into) override
    {
        // Refusing while unloaded is what lets the host report no controls after a failed load or
        // an unload.
        if (! loaded)
            return false;
        into = *controls;
        return true;
    }

    bool loaded = false;
    bool lastQuiet = false;
    std::unique_ptr<MiniPlugin::Parameters> controls = std::make_unique<MiniPlugin::Parameters>();
};

struct ProcessorWithOneSound
{
    // Declared before the processor so it is initialised first; were it declared after, its
    // default would overwrite whatever the factory stored while the processor was being built.
    OneSoundHost* host = nullptr;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect,
                                             {},
                                             [this] (const juce::String&) {
        auto made = std::make_unique<OneSoundHost>();
        // Keeps a raw pointer so the test can read lastQuiet, while ownership goes with the
        // returned pointer.
        host = made.get();
        return made;
                                            } };
};
} // namespace

TEST (CodeHost, AHostWithoutProcessorLoadsNothingAndReportsNothingLoaded)
{
    FakeHost fake;
    Code::Host& host = fake;

    EXPECT_FALSE (host.isPluginLoaded());
    EXPECT_EQ (host.getProcessor(), nullptr);
    EXPECT_FALSE (host.loadPlugin ("Tremolo", false));
    EXPECT_EQ (host.getControls(), nullptr);
}

TEST (CodeHost, ALoadedSoundsControlsAreShownAndUnloadingTakesThemAway)
{
    ProcessorWithOneSound setup;
    FakeHost fake (&setup.processor);
    Code::Host& host = fake;

    EXPECT_FALSE (host.loadPlugin ("Missing", false));
    EXPECT_FALSE (host.isPluginLoaded());
    EXPECT_EQ (host.getControls(), nullptr);

    EXPECT_TRUE (host.loadPlugin ("Tremolo", true));
    // The factory has run by this point, so setup.host points at the host that received the load.
    EXPECT_TRUE (setup.host->lastQuiet);
    EXPECT_TRUE (host.isPluginLoaded());
    ASSERT_NE (host.getControls(), nullptr);
    EXPECT_EQ (host.getControls()->items[0].name, "Depth") << "the window's own copy of the sound's controls";
    EXPECT_EQ (setup.processor.getPluginName(), "Tremolo");

    host.unloadPlugin();
    EXPECT_FALSE (host.isPluginLoaded());
    EXPECT_EQ (host.getControls(), nullptr);
}
