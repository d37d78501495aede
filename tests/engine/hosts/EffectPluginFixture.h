// The effect host with real mini-plugins: effects built by clang++-14 into the build folder
// of a temporary projects folder. What the effect host's tests share.
#pragma once

#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/MiniPluginAlerts.h"
#include "engine/hosts/MiniPluginFolder.h"

#include "support/SoundCompiler.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Answers the host's warnings by remembering them.
class RecordedAlerts final : public Engine::MiniPluginAlerts
{
public:
    RecordedAlerts() { Engine::MiniPluginAlerts::set (this); }
    ~RecordedAlerts() override { Engine::MiniPluginAlerts::set (nullptr); }

    void showWarning (const juce::String& title, const juce::String& text) override
    {
        titles.add (title);
        texts.add (text);
    }

    juce::StringArray titles, texts;
};

inline std::filesystem::path fixture (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / name;
}

class EffectPluginTest : public testing::Test
{
protected:
    EffectPluginTest() { std::filesystem::create_directories (buildFolder); }

    /** Builds fixtures/<source> with the flags into <build folder>/<name>.so. */
    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        flags.push_back ("-O1");
        const auto result = TestSupport::buildSound ({ { fixture (source) }, {}, flags, libraryPath (name) });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    void buildProbe (const std::string& name, std::vector<std::string> flags = {})
    {
        build (name, "ProbeEffect.cpp", std::move (flags));
    }

    /** Builds the probe effect as "Probe" and loads it. */
    void loadProbe (Engine::EffectPlugin& effect)
    {
        buildProbe ("Probe");
        ASSERT_TRUE (effect.load ("Probe", true));
    }

    std::filesystem::path libraryPath (const std::string& name) const { return buildFolder / (name + ".so"); }

    void write (const std::string& fileName, const std::string& text) const
    {
        std::ofstream (buildFolder / fileName) << text;
    }

    /** Runs one block of a known signal; expects the host to report success as given. */
    struct Block
    {
        static constexpr int size = 64;
        std::vector<float> in[2], out[2];

        Block()
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                in[channel].resize (size);
                out[channel].assign (size, -99.0f);

                for (int i = 0; i < size; ++i)
                    in[channel][(size_t) i] = std::sin (0.1f * (float) i + (float) channel);
            }
        }

        bool run (Engine::IPlugin& plugin)
        {
            const float* inputs[] = { in[0].data(), in[1].data() };
            std::vector<float> spare (size);
            float* outputs[] = { out[0].data(), out[1].data(), spare.data() };
            return plugin.process (inputs, outputs, size);
        }

        /** True when every output sample is in x gain + offset. */
        void expectOutput (float gain, float offset) const
        {
            for (int channel = 0; channel < 2; ++channel)
                for (size_t i = 0; i < size; ++i)
                    ASSERT_FLOAT_EQ (out[channel][i], in[channel][i] * gain + offset)
                        << "channel " << channel << " sample " << i;
        }
    };

    EmptyUserFolders userFolders;
    RecordedAlerts alerts;
    const std::filesystem::path buildFolder =
        Engine::MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
};
