// What the processor needs of a live session attached to it. The live link implements it;
// the processor only sees this interface, so the engine does not depend on the live library.
// Every call is made on the message thread: while a session is attached the block path only
// reads an atomic flag and outputs silence (the session's worker plays the sound in another
// application), so the audio thread never holds, copies or drops the session.
#pragma once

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
};
} // namespace Engine
