// One voice of the instrument's synthesiser: JUCE's voice allocation starts and stops it,
// and it renders into a buffer of its own that it then adds to the synthesiser's output.
// What a note does is left to the derived voice (a mini-plugin's note, or a fallback tone).
//
// Audio thread: every operation but prepare and reset runs inside the synthesiser's render,
// and none of them allocates once prepare has sized the render buffer for the longest block.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Engine
{
class Voice : public juce::SynthesiserVoice
{
public:
    Voice();

    /** Sizes the render buffer for blocks of up to maxSamples on two channels and more, so
        that no block has to grow it. Message thread, while no block renders. */
    void prepare (int maxSamples, int maxChannels);

    virtual void onStartNote (int noteNumber, float velocity) = 0;
    virtual void killNote();
    /** True when the note ends at once; false while it plays a release. */
    virtual bool onStopNote (float velocity) = 0;
    virtual void onPitchWheel (int) {}
    virtual void onControlChange (int, int) {}
    /** Renders sampleCount samples into the channels (cleared beforehand); false when the
        note has ended. */
    virtual bool process (float* const* channels, int channelCount, int sampleCount, int startSample) = 0;
    /** Silences the voice and forgets its note. */
    virtual void reset();

    bool isFinished() const noexcept { return finished; }

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int controllerNumber, int newValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

protected:
    juce::AudioBuffer<float> renderBuffer;

private:
    bool finished = true;
};
} // namespace Engine
