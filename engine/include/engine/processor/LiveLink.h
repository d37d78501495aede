// What the processor needs of a live session attached to it. The live link implements it;
// the processor only sees this interface, so the engine does not depend on the live library.
// While a session is attached the block path only reads an atomic flag and outputs silence
// (the session's worker plays the sound in another application), so the audio thread never
// holds, copies or drops the session. The host's parameter and program calls reach the live
// controls through the noexcept functions below, which any thread may call (the host's audio
// thread included): they neither lock, wait nor allocate. The others are message-thread calls.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Engine
{
class LiveLink
{
public:
    virtual ~LiveLink() = default;

    /** What may stand in for the live sound's input: the two input channels, the block's
        frames and its sample rate. */
    using InputSource = std::function<void (float* const* inputs, int frames, double sampleRate)>;

    /** Replaces the input source (an empty function removes it) and waits for a running
        call of the old one. */
    virtual void setInputSource (InputSource source) = 0;

    /** Stops live audio and joins the session's worker. */
    virtual void shutdownLive() = 0;

    /** The number of live controls the host sees as parameters, 0 to 128. Any thread. */
    virtual int getLiveControlCount() const noexcept = 0;

    /** Live control index's shown value mapped from its range onto [0, 1] (0 when the range
        is empty); 0 outside the controls. Any thread. */
    virtual float getNormalisedLiveControl (int index) const noexcept = 0;

    /** Sets live control index to minimum + (maximum - minimum) x normalised for the selected
        instance, as the host automates it; inputs, indexes outside the controls and
        non-finite values are ignored. Any thread, the audio thread included: the value waits
        in a preallocated slot until the worker turns it into a keyed edit. */
    virtual void setNormalisedLiveControl (int index, float normalised) noexcept = 0;

    /** Live control index's name ("" outside the controls): what the host and the saved state
        call the parameter while a session is attached. Not the audio thread. */
    virtual juce::String getLiveControlName (int index) const = 0;

    /** The number of the live sound's presets. Any thread. */
    virtual int getLivePresetCount() const noexcept = 0;

    /** Preset index's name, "" outside the list. Not the audio thread. */
    virtual juce::String getLivePresetName (int index) const = 0;

    /** Asks for preset index (-1: every control back to its initial value) on the selected
        instance, as a host's program change. Any thread, the audio thread included. */
    virtual void selectLivePreset (int index) noexcept = 0;
};
} // namespace Engine
