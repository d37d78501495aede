#include "ShellProcessor.h"

#include "engine/hosts/EffectPlugin.h"
#include "engine/hosts/SynthPlugin.h"
#include "platform/CrashGuard.h"
#include "platform/Log.h"
#include "records/Utf8Cut.h"

#include <plugin.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int scratchChannels = 3;
constexpr const char* stateTag = "VEMRAEXPORT";

// The loader's status after a failed load, as the one line that refuses the plug-in says it.
std::string whyNotLoaded (int code)
{
    switch (code)
    {
        case Engine::statusOutdated:
            return "it exports no getVersion of 0.7.2 or later, so it is no sound of this version";
        case Engine::statusCreateFailed:
            return "it created no effect or synth, or its controls or presets are malformed";
        case Engine::statusCrashed: return "it crashed while starting";
        case Engine::statusNotFound: return "its copy could not be found";
        default: return "the system's loader refused it";
    }
}
} // namespace

ShellProcessor::ShellProcessor (const VemraPluginIdentity::Footer& record, const std::string& soundPath,
                                const std::string& exportFile, bool synth)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      identity (record)
{
    // Each MIDI piece of a block longer than the prepared size is copied into this one.
    chunkMidi.ensureSize (32768);

    if (synth)
    {
        auto synthesiser = std::make_unique<Engine::SynthPlugin> (nullptr);
        synthHost = synthesiser.get();
        host = std::move (synthesiser);
    }
    else
    {
        host = std::make_unique<Engine::EffectPlugin> (nullptr);
    }

    // The sound is opened as /proc/self/fd/N: what the host says while loading it (the
    // loader's refusal above all) names the export's file instead.
    host->getStatus().shownPath = juce::String::fromUTF8 (exportFile.c_str());

    const juce::ScopedLock lock (pluginLock);
    if (! host->load (soundPath.c_str(), true))
    {
        loadFailure = whyNotLoaded (host->getStatusCode());
        return;
    }
    soundLoaded = true;

    // The sound was opened as /proc/self/fd/N: its status, and so every report of it, would
    // name it "N" rather than by the record's name.
    auto& status = host->getStatus();
    const auto length = MiniPlugin::Utf8Cut::prefixBytes (identity.name, Engine::PluginStatus::maxNameLength);
    std::memcpy (status.name, identity.name, length);
    status.name[length] = 0;

    // The legacy hosts keep a slot for every possible control; a host is shown the ones
    // the sound declares, which never change while the sound plays.
    auto controls = std::make_unique<MiniPlugin::Parameters>();
    if (host->copyControls (*controls))
        numControls = juce::jlimit (0, host->getNumControls(), (int) controls->count);

    // Nor do its presets: a host may ask their names while it plays, and is answered
    // without waiting on the lock the audio thread only tries.
    for (int index = 0; index < host->getNumPresets(); ++index)
        programNames.add (host->getPresetName (index));
}

ShellProcessor::~ShellProcessor()
{
    const juce::ScopedLock lock (pluginLock);
    synthHost = nullptr;
    host.reset();
}

const juce::String ShellProcessor::getName() const { return juce::String::fromUTF8 (identity.name); }

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ShellProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Another plug-in, or the host, may have put its fault handler in front of ours since.
    if (Platform::CrashGuard::reinstateIfReplaced())
        Platform::Log::error ("The host replaced the crash handler; the sound's guards are in front of it again.\n");

    const int samples = juce::jmax (samplesPerBlock, 1);
    const juce::ScopedLock lock (pluginLock);
    host->setSampleRate ((float) sampleRate);
    if (scratch.getNumChannels() != scratchChannels || scratch.getNumSamples() != samples)
        scratch.setSize (scratchChannels, samples);
    if (synthHost != nullptr)
        synthHost->prepareVoices (samples, scratchChannels);
}

void ShellProcessor::reset()
{
    const juce::ScopedLock lock (pluginLock);
    if (synthHost != nullptr)
        synthHost->resetVoices();
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // Rather than wait while a program or a state is set, the block goes out silent. The
    // scratch's size is read only with the lock held: prepareToPlay resizes it under the lock.
    const juce::ScopedTryLock lock (pluginLock);
    if (! lock.isLocked() || scratch.getNumSamples() <= 0 || buffer.getNumChannels() < 1 || ! host->isLoaded())
    {
        buffer.clear();
        return;
    }

    const int chunk = scratch.getNumSamples();

    host->setSampleRate ((float) getSampleRate());
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int length = juce::jmin (chunk, numSamples - start);
        if (synthHost != nullptr)
            playSynthChunk (buffer, midi, start, length);
        else
            playEffectChunk (buffer, start, length);
    }
}

void ShellProcessor::playEffectChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // The host's input and output may be the same memory: the input is copied out first.
    const int hostChannels = buffer.getNumChannels();
    for (int channel = 0; channel < scratchChannels; ++channel)
    {
        auto* destination = scratch.getWritePointer (channel);
        if (channel < juce::jmin (hostChannels, 2) && ! buffer.hasBeenCleared())
            std::memcpy (destination, buffer.getReadPointer (channel, start), sizeof (float) * (size_t) numSamples);
        else
            std::fill_n (destination, numSamples, 0.0f);
    }

    for (int channel = 0; channel < hostChannels; ++channel)
        std::fill_n (buffer.getWritePointer (channel, start), numSamples, 0.0f);

    const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    float* outputs[] = { buffer.getWritePointer (0, start),
                         buffer.getWritePointer (juce::jmin (1, hostChannels - 1), start),
                         scratch.getWritePointer (scratchChannels - 1) };
    host->process (inputs, outputs, numSamples);
}

void ShellProcessor::playSynthChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start,
                                     int numSamples)
{
    const int hostChannels = buffer.getNumChannels();
    const bool whole = start == 0 && numSamples == buffer.getNumSamples();
    if (! whole)
    {
        chunkMidi.clear();
        chunkMidi.addEvents (midi, start, numSamples, -start);
    }

    // The voices add themselves into silence.
    for (int channel = 0; channel < scratchChannels; ++channel)
        juce::FloatVectorOperations::clear (scratch.getWritePointer (channel), numSamples);
    for (int channel = 0; channel < hostChannels; ++channel)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, start), numSamples);

    synthHost->renderNextBlock (scratch, whole ? midi : chunkMidi, 0, numSamples);

    const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    float* outputs[] = { buffer.getWritePointer (0, start),
                         buffer.getWritePointer (juce::jmin (1, hostChannels - 1), start),
                         scratch.getWritePointer (scratchChannels - 1) };
    if (! host->process (inputs, outputs, numSamples))
        synthHost->allNotesOff (0, false);
}

//==============================================================================
const juce::String ShellProcessor::getParameterName (int index) { return host->getControlName (index); }

float ShellProcessor::getParameter (int index) { return host->getControlValue (index, true); }

const juce::String ShellProcessor::getParameterText (int index) { return host->getControlText (index); }

void ShellProcessor::setParameter (int index, float value)
{
    // A host's automation or saved state may hold any number; a value outside [0, 1] would
    // put the control outside its range.
    if (std::isfinite (value) && juce::isPositiveAndBelow (index, numControls))
        host->setControlValue (index, juce::jlimit (0.0f, 1.0f, value), true);
}

int ShellProcessor::getNumPrograms() { return programNames.size(); }

void ShellProcessor::setCurrentProgram (int index)
{
    // A preset reaches into the sound: the audio thread is kept away meanwhile.
    const juce::ScopedLock lock (pluginLock);
    if (! juce::isPositiveAndBelow (index, programNames.size()))
        return;
    currentProgram = index;
    host->selectPreset (index);
}

const juce::String ShellProcessor::getProgramName (int index) { return programNames[index]; }

//==============================================================================
void ShellProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement state (stateTag);
    state.setAttribute ("id", juce::String::toHexString ((int) identity.id));
    state.setAttribute ("program", currentProgram);
    for (int index = 0; index < numControls; ++index)
        state.createNewChildElement ("CONTROL")->setAttribute ("value", (double) getParameter (index));
    copyXmlToBinary (state, destination);
}

void ShellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary (data, sizeInBytes);
    if (state == nullptr || ! state->hasTagName (stateTag)
        || state->getStringAttribute ("id") != juce::String::toHexString ((int) identity.id)
        || state->getNumChildElements() != numControls)
        return;

    // The program first: its values are what the saved controls then change.
    const int program = state->getIntAttribute ("program", -1);
    if (juce::isPositiveAndBelow (program, getNumPrograms()))
        setCurrentProgram (program);

    int index = 0;
    for (auto* control : state->getChildIterator())
    {
        setParameter (index, (float) control->getDoubleAttribute ("value", (double) getParameter (index)));
        ++index;
    }
}
