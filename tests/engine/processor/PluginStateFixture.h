// The processor's saved state: what its tests share (a user whose build folder holds the
// state effect, the state's blobs, a signal played through the VST2 interface).
#pragma once

#include "engine/processor/PluginAudioProcessor.h"

#include "support/SoundCompiler.h"
#include "support/Vst2TestHost.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline std::filesystem::path fixtureSource (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / name;
}

inline std::filesystem::path effectBelmor() { return TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so"; }

/** A user whose build folder holds MyEffect.so built from the state effect. */
class StateUser
{
public:
    explicit StateUser (std::vector<std::string> flags = {})
    {
        std::filesystem::create_directories (buildFolder);
        build ("MyEffect", "StateEffect.cpp", std::move (flags));
    }

    void build (const std::string& name, const std::string& source, std::vector<std::string> flags = {})
    {
        flags.push_back ("-O1");
        const auto result = TestSupport::buildSound (
            { { fixtureSource (source) }, {}, flags, buildFolder / (name + ".so") });
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    EmptyUserFolders folders;
    std::filesystem::path buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
};

inline std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

inline juce::MemoryBlock blobOf (const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return blob;
}

/** A blob as JUCE's wrapper frames it, around XML that its own parser could not even read
    to build one (the wrapper's magic number, the length of the text, the text, the terminator). */
inline juce::MemoryBlock framedBlob (const std::string& xml)
{
    juce::MemoryBlock blob;
    const std::uint32_t header[] = { 0x21324356, (std::uint32_t) xml.size() };
    blob.append (header, sizeof (header));
    blob.append (xml.data(), xml.size());
    blob.append ("\0", 1);
    return blob;
}

inline juce::MemoryBlock stateOf (Engine::PluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline void restore (Engine::PluginAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

inline TestSupport::AudioChannels testSignal (int frames)
{
    TestSupport::AudioChannels signal (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        signal[0][(size_t) i] = (float) std::sin (0.05 * i) + ((i / 37) % 2 == 0 ? 0.3f : -0.3f);
        signal[1][(size_t) i] = (float) std::cos (0.011 * i);
    }
    return signal;
}

/** Runs the signal through a resumed plug-in in blocks of 256 frames. */
inline TestSupport::AudioChannels play (TestSupport::Vst2TestHost& host, const TestSupport::AudioChannels& signal)
{
    TestSupport::AudioChannels output (2);
    const int frames = (int) signal[0].size();
    for (int start = 0; start < frames; start += 256)
    {
        TestSupport::AudioChannels block (2);
        for (int channel = 0; channel < 2; ++channel)
            block[(size_t) channel].assign (signal[(size_t) channel].begin() + start,
                                            signal[(size_t) channel].begin() + start + 256);
        auto out = host.process (block, 256);
        for (int channel = 0; channel < 2; ++channel)
            output[(size_t) channel].insert (output[(size_t) channel].end(), out[(size_t) channel].begin(),
                                             out[(size_t) channel].end());
    }
    return output;
}

inline void startPlaying (TestSupport::Vst2TestHost& host)
{
    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (256);
    host.resume();
}

//==============================================================================

class ProcessorState : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
