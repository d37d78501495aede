/*
 * Adapts juce::SynthesiserVoice to the note calls a subclass implements (onStartNote, onStopNote,
 * process and the others). Each block is rendered into the voice's own buffer, cleared first, and
 * then added into the host's output. The finished flag gates rendering: startNote clears it,
 * killNote and reset set it, and a process call that returns false kills the note.
 */
#include "engine/hosts/Voice.h"

#include "engine/hosts/SimpleSound.h"

namespace Engine
{
namespace
{
constexpr int initialSamples = 512;
}

Voice::Voice() : renderBuffer (2, initialSamples) { renderBuffer.clear(); }

void Voice::prepare (int maxSamples, int maxChannels)
{
    // Example: prepare (256, 1) asks for 2 channels and 512 samples. The buffer only grows, so a
    // smaller request keeps the larger size it already has.
    const int channels = juce::jmax (2, maxChannels);
    const int samples = juce::jmax (initialSamples, maxSamples);
    if (renderBuffer.getNumChannels() < channels || renderBuffer.getNumSamples() < samples)
        renderBuffer.setSize (channels, samples, false, true, false);
}

bool Voice::canPlaySound (juce::SynthesiserSound* sound) { return dynamic_cast<SimpleSound*> (sound) != nullptr; }

void Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    onStartNote (midiNoteNumber, velocity);
    finished = false;
}

void Voice::stopNote (float velocity, bool)
{
    // If onStopNote says the note ends now, the voice is killed. Otherwise it keeps rendering its
    // release until process returns false.
    if (onStopNote (velocity))
        killNote();
}

void Voice::pitchWheelMoved (int newValue) { onPitchWheel (newValue); }

void Voice::controllerMoved (int controllerNumber, int newValue) { onControlChange (controllerNumber, newValue); }

void Voice::killNote()
{
    clearCurrentNote();
    finished = true;
}

void Voice::reset()
{
    if (! renderBuffer.hasBeenCleared())
        renderBuffer.clear();
    clearCurrentNote();
    finished = true;
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (finished || numSamples <= 0)
        return;

    // Sized by prepare for the longest block: kept as it is, the memory is only reused.
    const int channels = juce::jmax (2, output.getNumChannels());
    // With avoidReallocating set, a block within the prepared size reuses the existing memory.
    renderBuffer.setSize (channels, numSamples, false, false, true);

    // A note adds itself into its channels (the SDK's own notes do), so it starts from silence.
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::clear (renderBuffer.getWritePointer (channel), numSamples);

    if (! process (renderBuffer.getArrayOfWritePointers(), channels, numSamples, startSample))
        killNote();

    // Only the output's own channels are added, so with a mono output the second rendered channel
    // is dropped.
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        output.addFrom (channel, startSample, renderBuffer, channel, 0, numSamples);
}
} // namespace Engine
