// A private home with the plug-in's SDK and toolchain installed (the real vemra driver and
// headers), a stand-in for the SDK's include unit, an effect project in the projects folder,
// and a real processor in effect mode behind a fake window. Builds run the real toolchain,
// the real build tool and real child processes, ticked as the window's timer would.
#pragma once

#include "FakeHost.h"
#include "GuiEnvironment.h"

#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/Builder.h"
#include "workspace/project/ProjectRecord.h"

#include <miniplugin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace WorkspaceTest
{
/** A C++ effect named `name` whose controls are made by `controls` (statements in the
    constructor) and whose output sample is `formula` of the input sample x. */
inline juce::String effectSource (const juce::String& name, const juce::String& controls, const juce::String& formula)
{
    return "#include <plugin.h>\n\n"
           "class "
        + name + " : public MiniPlugin::Effect\n{\npublic:\n    " + name + "()\n    {\n" + controls
        + "    }\n\n"
          "    void process (const float** inputs, float** outputs, int n) override\n    {\n"
          "        for (int c = 0; c < 2; ++c)\n"
          "            for (int i = 0; i < n; ++i)\n            {\n"
          "                const float x = inputs[c][i];\n"
          "                outputs[c][i] = "
        + formula
        + ";\n            }\n    }\n\n"
          "    void onControl (int, float) override {}\n"
          "    void onPreset (int) override {}\n"
          "    void setSampleRate (float r) override { rate = r; }\n"
          "    float getSampleRate() const override { return rate; }\n\n"
          "private:\n    float rate = 44100.0f;\n};\n\nEFFECT ("
        + name + ")\n";
}

/** Ticks the builder as the window's timer does until it has ended, or until it reaches
    the pause after success when stopAtPause; returns the status texts in the order they
    were current (repeats dropped): those of the steps a tick ran on through, then the one
    the tick left. */
inline juce::StringArray runBuild (Code::Builder& builder, bool stopAtPause = false)
{
    juce::StringArray statuses;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    const auto add = [&statuses] (const juce::String& status) {
        if (statuses.isEmpty() || statuses[statuses.size() - 1] != status)
            statuses.add (status);
    };

    for (;;)
    {
        const int before = builder.getCurrentStep();
        const bool ended = builder.advance();
        for (int step = before + 1; step < builder.getCurrentStep(); ++step)
            add (builder.getStepMessage (step));
        add (builder.getStatusText());

        if (ended || (stopAtPause && builder.getStatusText() == "Build successful."))
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            ADD_FAILURE() << "the build did not end; log:\n" << builder.getLog();
            break;
        }

        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return statuses;
}

class BuildFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        const auto installed = Toolchain::installToolchain();
        ASSERT_TRUE (installed.succeeded()) << installed.error;

        // The SDK's include unit: compiled once into the cached include object and linked
        // into every mini-plugin.
        ASSERT_TRUE (
            Toolchain::getSdkIncludeFolder()
                .getChildFile ("include.cpp")
                .replaceWithText ("#include <vemra.h>\n\nnamespace vemra\n{\nint includeUnitLinked = 1;\n}\n"));
        Code::Builder::forgetIncludeObjects();

        processor.setRateAndBufferSizeDetails (48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    /** Writes a project file below the projects folder's "src". */
    static void writeSource (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = Toolchain::getProjectsSourceFolder().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    /** Processes one block of a ramp through the processor and returns its left channel. */
    std::vector<float> play (int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.01f * (float) (i + 1));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    /** The input play() sends, sample i. */
    static float rampAt (int i) { return 0.01f * (float) (i + 1); }

    /** The value of the loaded mini-plugin's control i. */
    float controlValue (int i)
    {
        auto* plugin = processor.getPlugin();
        return plugin != nullptr && plugin->isLoaded() ? plugin->getControlValue (i, false) : -12345.0f;
    }

    TestSupport::TemporaryHome home;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect };
    FakeHost host { &processor };
};

/** A builder whose tool and step table a test can reach, as the step debugger does. */
class InspectableBuilder : public Code::Builder
{
public:
    using Builder::Builder;

    juce::uint32 toolProcessId() const { return tool != nullptr ? tool->getProcessId() : 0; }
    bool toolIsRunning() const { return tool != nullptr && tool->isRunning(); }

    void keepOnlyFirstStep() { steps.resize (1); }
};
} // namespace WorkspaceTest
