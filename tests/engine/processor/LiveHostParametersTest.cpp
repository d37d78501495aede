// The host's parameters and programs while a live session is attached: the live sound's
// controls and presets take the mini-plugin's place in every call and in the saved state,
// the mini-plugin's come back once the session is detached, and a session let go is never
// reached by a call that another thread of the host is making.
#include "PluginStateFixture.h"
#include "engine/hosts/NullPlugin.h"
#include "engine/processor/LiveLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** What reached a stand-in: "set <index> <value>" or "program <index>". */
using Calls = std::vector<std::string>;

// Formats the value to three decimal places, so a recorded call is compared as text rather than as
// a float: setCall (1, 0.3f) gives "set 1 0.300", and the processor's clamped 1.7f matches setCall
// (0, 1.0f) as "set 0 1.000".
std::string setCall (int index, float value)
{
    return "set " + std::to_string (index) + " " + juce::String (value, 3).toStdString();
}
std::string programCall (int index) { return "program " + std::to_string (index); }

/** The mini-plugin: three controls and two presets, recording what the host sets. */
class ControlsHost final : public Engine::NullPlugin
{
public:
    ControlsHost() : Engine::NullPlugin ("MyEffect", false, true) {}

    int getNumControls() override { return 3; }
    // Indexes outside 0 to 2 give "", which is what "name 3" expects when no session is attached.
    juce::String getControlName (int index) override { return index >= 0 && index < 3 ? names[index] : ""; }
    float getControlValue (int index, bool) override { return index >= 0 && index < 3 ? values[index] : 0.0f; }
    // Records the index as it arrives without checking it, so the changes table can show that
    // indexes 4 and -1 do reach the mini-plugin. The expectation requires every value the
    // processor hands on to be normalised.
    void setControlValue (int index, float value, bool normalised) override
    {
        EXPECT_TRUE (normalised);
        calls.push_back (setCall (index, value));
    }
    int getNumPresets() override { return 2; }
    juce::String getPresetName (int index) override { return index == 0 ? "Soft" : index == 1 ? "Hard" : ""; }
    void selectPreset (int index) override { calls.push_back (programCall (index)); }

    const char* names[3] { "Gain", "Cut off (Hz)", "Mix" };
    // These are the mini-plugin's answers to "value 0" and "value 1". Index 3 falls outside and
    // answers 0, which the processor shows as "0.00".
    float values[3] { 0.25f, 0.75f, 0.125f };
    Calls calls;
};

/** The live sound as the session shows it: four controls (already normalised) and three
    presets, recording what the host sets. Like the session, it answers 0 and "" outside. */
class ControlsSession final : public Engine::LiveLink
{
public:
    void setInputSource (InputSource) override {}
    void shutdownLive() override {}
    // Four controls against the mini-plugin's three, so index 3 exists only while a session is
    // attached.
    int getLiveControlCount() const noexcept override { return 4; }
    float getNormalisedLiveControl (int index) const noexcept override
    {
        return index >= 0 && index < 4 ? values[index] : 0.0f;
    }
    void setNormalisedLiveControl (int index, float normalised) noexcept override
    {
        calls.push_back (setCall (index, normalised));
    }
    juce::String getLiveControlName (int index) const override { return index >= 0 && index < 4 ? names[index] : ""; }
    int getLivePresetCount() const noexcept override { return 3; }
    juce::String getLivePresetName (int index) const override { return index >= 0 && index < 3 ? presets[index] : ""; }
    void selectLivePreset (int index) noexcept override { calls.push_back (programCall (index)); }

    // "Cut off (Hz)" is index 1 on the mini-plugin but index 2 here, so a name shared by both
    // cannot hide which one answered. The saved state expects it as "CutoffHz". It also expects no
    // attribute for "%%": only three live controls are named in the state.
    const char* names[4] { "Drive", "Tone", "Cut off (Hz)", "%%" };
    const char* presets[3] { "Warm", "Cold", "Bright" };
    // Index 3's 0.4 is what "text 3" reads as "0.40" with a session.
    float values[4] { 0.5f, 0.0625f, 1.0f, 0.4f };
    Calls calls;
};

struct LiveParametersFixture
{
    // The processor's factory calls this and takes ownership; host keeps a raw pointer that is
    // only valid while the processor holds the plugin.
    std::unique_ptr<Engine::IPlugin> makeHost()
    {
        auto made = std::make_unique<ControlsHost>();
        host = made.get();
        return made;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ControlsHost* host = nullptr;
    // host is declared before processor, so its nullptr initialiser runs first. If the processor
    // calls the factory while it is being built, the pointer it sets is not reset afterwards. The
    // factory ignores the name it is given.
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect,
                                             {},
                                             [this] (const juce::String&) { return makeHost(); } };
    // Shared so the test can still read the session's calls while the processor also holds it.
    std::shared_ptr<ControlsSession> session = std::make_shared<ControlsSession>();
};

std::string text (const juce::String& s) { return s.toStdString(); }
} // namespace

TEST (LiveHostParameters, TheHostsQuestionsAreAnsweredByTheLiveSoundWhileASessionIsAttachedAndByTheMiniPluginWithout)
{
    LiveParametersFixture f;
    auto& p = f.processor;

    struct Question
    {
        const char* asked;
        std::function<std::string()> answer;
        std::string withoutSession, withSession;
    };
    // Each question holds its answer with and without a session. Indexes -1 and 4 read 0 either
    // way, and program 7 is "" in both, so out-of-range questions never reach past either side's
    // count.
    const Question questions[] {
        { "parameter count", [&] { return std::to_string (p.getNumParameters()); }, "3", "4" },
        { "name 0", [&] { return text (p.getParameterName (0)); }, "Gain", "Drive" },
        { "name 2", [&] { return text (p.getParameterName (2)); }, "Mix", "Cut off (Hz)" },
        { "name 3", [&] { return text (p.getParameterName (3)); }, "", "%%" },
        { "value 0", [&] { return text (juce::String (p.getParameter (0), 4)); }, "0.2500", "0.5000" },
        { "value 1", [&] { return text (juce::String (p.getParameter (1), 4)); }, "0.7500", "0.0625" },
        { "value -1", [&] { return text (juce::String (p.getParameter (-1), 4)); }, "0.0000", "0.0000" },
        { "value 4", [&] { return text (juce::String (p.getParameter (4), 4)); }, "0.0000", "0.0000" },
        { "text 3", [&] { return text (p.getParameterText (3)); }, "0.00", "0.40" },
        { "program count", [&] { return std::to_string (p.getNumPrograms()); }, "2", "3" },
        { "program 1", [&] { return text (p.getProgramName (1)); }, "Hard", "Cold" },
        { "program 2", [&] { return text (p.getProgramName (2)); }, "", "Bright" },
        { "program 7", [&] { return text (p.getProgramName (7)); }, "", "" },
    };

    for (const auto& question : questions)
        EXPECT_EQ (question.answer(), question.withoutSession) << question.asked << ", before any session";

    p.setLiveSession (f.session);
    for (const auto& question : questions)
        EXPECT_EQ (question.answer(), question.withSession) << question.asked << ", with a session";

    // Detaching must bring back the mini-plugin's answers exactly as they were before the first
    // attach.
    p.setLiveSession (nullptr);
    for (const auto& question : questions)
        EXPECT_EQ (question.answer(), question.withoutSession) << question.asked << ", after the session";
}

TEST (LiveHostParameters, TheHostsValuesAndProgramsGoToTheLiveSoundAloneWhileASessionIsAttached)
{
    LiveParametersFixture f;
    auto& p = f.processor;

    // What the host sets, and what reaches the live sound and the mini-plugin.
    struct Change
    {
        const char* made;
        std::function<void()> make;
        Calls toLiveSound, toMiniPluginWithout;
    };
    // Values above 1 and below 0 are clamped before they are passed on. NaN and both infinities
    // reach neither side at all, rather than being clamped.
    const Change changes[] {
        { "a value", [&] { p.setParameter (1, 0.3f); }, { setCall (1, 0.3f) }, { setCall (1, 0.3f) } },
        { "too high", [&] { p.setParameter (0, 1.7f); }, { setCall (0, 1.0f) }, { setCall (0, 1.0f) } },
        { "too low", [&] { p.setParameter (3, -2.0f); }, { setCall (3, 0.0f) }, { setCall (3, 0.0f) } },
        { "not a number", [&] { p.setParameter (1, std::nanf ("")); }, {}, {} },
        { "infinite", [&] { p.setParameter (1, INFINITY); }, {}, {} },
        { "minus infinite", [&] { p.setParameter (1, -INFINITY); }, {}, {} },
        // The mini-plugin's host checks its own indexes; the processor checks the live ones.
        { "past the live controls", [&] { p.setParameter (4, 0.5f); }, {}, { setCall (4, 0.5f) } },
        { "before them", [&] { p.setParameter (-1, 0.5f); }, {}, { setCall (-1, 0.5f) } },
        { "a program", [&] { p.setCurrentProgram (2); }, { programCall (2) }, { programCall (2) } },
    };

    for (const auto& change : changes)
    {
        f.host->calls.clear();
        change.make();
        EXPECT_EQ (f.host->calls, change.toMiniPluginWithout) << change.made << ", without a session";
    }
    // Without a session the changes reach only the mini-plugin.
    EXPECT_TRUE (f.session->calls.empty());

    p.setLiveSession (f.session);
    // With a session each change must reach the live sound alone. Indexes outside its four
    // controls are dropped by the processor, so nothing falls through to the mini-plugin.
    for (const auto& change : changes)
    {
        f.session->calls.clear();
        f.host->calls.clear();
        change.make();
        EXPECT_EQ (f.session->calls, change.toLiveSound) << change.made;
        EXPECT_TRUE (f.host->calls.empty()) << change.made << " reached the mini-plugin";
    }
    // The program set last, 2, is what the processor reports back.
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

// ProcessorState, parse, stateOf, restore and blobOf come from PluginStateFixture.h.
TEST_F (ProcessorState, WithALiveSessionTheSavedStateNamesAndRestoresTheLiveControls)
{
    LiveParametersFixture f;
    f.processor.setLiveSession (f.session);

    const auto state = parse (stateOf (f.processor));
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("Drive", -1.0), 0.5);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("Tone", -1.0), 0.0625);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("CutoffHz", -1.0), 1.0);
    for (auto* notThere : { "Gain", "Mix" })
        EXPECT_FALSE (state->hasAttribute (notThere))
            << notThere << ": the mini-plugin's names are not the live sound's";
    // A total of nine attributes leaves no room for the mini-plugin's values or for the "%%"
    // control.
    EXPECT_EQ (state->getNumAttributes(), 6 + 3) << "the element's own six and three named live controls";

    // Gain and Mix are not live names and are ignored. Drive maps to index 0 and CutoffHz to index
    // 2, so exactly two calls reach the session and none reach the mini-plugin.
    restore (f.processor, blobOf ("<MYPLUGINSETTINGS Drive=\"0.8\" CutoffHz=\"0.25\" Gain=\"0.1\" Mix=\"0.9\"/>"));
    EXPECT_EQ (f.session->calls, (Calls { setCall (0, 0.8f), setCall (2, 0.25f) }));
    EXPECT_TRUE (f.host->calls.empty());

    f.processor.setLiveSession (nullptr);
    const auto without = parse (stateOf (f.processor));
    EXPECT_TRUE (without->hasAttribute ("Gain"));
    EXPECT_FALSE (without->hasAttribute ("Drive"));
}

namespace
{
/** A session whose calls take a while and notice when the session is torn down under them. */
class SlowSession final : public Engine::LiveLink
{
public:
    // The two counters are owned by the test and outlive every session, because the last session
    // is let go before the test ends.
    SlowSession (std::atomic<int>& callsIntoADyingSession, std::atomic<int>& callsServed)
        : dyingCalls (callsIntoADyingSession), served (callsServed)
    {}

    // Marks the session as dying, then keeps the object alive for 300 µs. Any host call still
    // inside the session, or arriving during teardown, is counted as a call into a dying session.
    ~SlowSession() override
    {
        dying = true;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    void setInputSource (InputSource) override {}
    void shutdownLive() override {}
    int getLiveControlCount() const noexcept override { return (int) slowly (4.0f); }
    float getNormalisedLiveControl (int) const noexcept override { return slowly (0.5f); }
    void setNormalisedLiveControl (int, float) noexcept override { slowly (0.0f); }
    juce::String getLiveControlName (int) const override { return juce::String (slowly (1.0f)); }
    int getLivePresetCount() const noexcept override { return (int) slowly (2.0f); }
    juce::String getLivePresetName (int) const override { return juce::String (slowly (1.0f)); }
    void selectLivePreset (int) noexcept override { slowly (0.0f); }

private:
    // The 50 µs sleep keeps each call in flight long enough for attaches and detaches to overlap
    // it. Every call counts as served, and those made while dying are counted apart.
    float slowly (float value) const noexcept
    {
        std::this_thread::sleep_for (std::chrono::microseconds (50));
        if (dying)
            ++dyingCalls;
        ++served;
        return value;
    }

    std::atomic<int>& dyingCalls;
    std::atomic<int>& served;
    // Atomic because the destructor writes it on the test thread while the host threads read it.
    std::atomic<bool> dying { false };
};
} // namespace

TEST (LiveHostParameters, AttachingAndDetachingWhileTheHostAutomatesOnAnotherThreadNeverReachesASessionLetGo)
{
    LiveParametersFixture f;
    auto& p = f.processor;
    std::atomic<int> dyingCalls { 0 }, served { 0 };

    std::atomic<bool> done { false };
    // Reads each parameter and writes it back, then picks the last program. The counts can change
    // between the loop's check and the call as sessions come and go, so these calls exercise the
    // processor's index checks under attach and detach.
    std::thread automation ([&] {
        while (! done)
        {
            for (int i = 0; i < p.getNumParameters(); ++i)
                p.setParameter (i, p.getParameter (i));
            p.setCurrentProgram (p.getNumPrograms() - 1);
        }
    });
    std::thread names ([&] {
        while (! done)
        {
            (void) p.getParameterName (0);
            (void) p.getProgramName (1);
        }
    });

    // Odd rounds leave the session attached, so the next round's attach replaces it. Even rounds
    // detach it. Both paths tear a session down while the two host threads are calling.
    for (int round = 0; round < 200; ++round)
    {
        // Each session's only owner is the processor: detaching or replacing it runs its
        // teardown at once.
        p.setLiveSession (std::make_shared<SlowSession> (dyingCalls, served));
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        if (round % 2 == 0)
            p.setLiveSession (nullptr);
    }
    // Round 199 leaves a session attached; this lets it go while the host threads are still
    // running.
    p.setLiveSession (nullptr);

    done = true;
    automation.join();
    names.join();
    // No host call may run inside a session after its teardown has begun.
    EXPECT_EQ (dyingCalls.load(), 0);
    // More than 200 served calls shows that the host threads really reached the sessions, so a
    // zero count of dying calls is meaningful.
    EXPECT_GT (served.load(), 200) << "the host's calls reached the sessions";
}
