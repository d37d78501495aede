#include "engine/hosts/SynthPluginVoice.h"

#include "engine/hosts/GuardedCall.h"

#include <cmath>

namespace Engine
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
}

SynthPluginVoice::SynthPluginVoice (int voiceIndex, PluginStatus& status, const NoteExports& noteExports)
    : index (voiceIndex), hostStatus (status), exports (noteExports)
{}

bool SynthPluginVoice::appendVoiceEvent (Debug::EventKind kind, std::uint32_t second, std::uint32_t third,
                                         std::uint8_t stillSounding) noexcept
{
    auto record = Debug::makeEvent (kind, (std::uint32_t) index, second, third);
    record.more[0] = stillSounding;
    return appendEvent (record);
}

// Each note call holds the voice's semaphore as process does, so that a detach cannot unmap
// the block between the attached check and the record. While the debugger attaches or
// detaches the call is lost: a start leaves only the fallback tone, a stop ends the voice.
void SynthPluginVoice::onStartNote (int noteNumber, float noteVelocity)
{
    if (wait (0))
    {
        if (isAttached())
            appendVoiceEvent (Debug::EventKind::noteStart, (std::uint32_t) noteNumber, Debug::floatWord (noteVelocity),
                              0);
        else if (canCall())
            guardedCall (hostStatus, CallThread::audio, exports.start, "MyNote::onStartNote", note,
                         (std::int32_t) noteNumber, noteVelocity);
        release();
    }

    // The fallback tone follows every note, whatever else happened, so that it is ready
    // the moment the note object goes.
    frequency = 440.0f * std::pow (2.0f, (float) (noteNumber - 69) / 12.0f);
    velocity = noteVelocity;
    phase = 0.0f;
    const double rate = getSampleRate();
    increment = rate > 0.0 ? (float) (frequency * twoPi / rate) : 0.0f;
}

bool SynthPluginVoice::onStopNote (float noteVelocity)
{
    if (! wait (0))
        return true;

    bool endsNow = true;
    if (isAttached())
    {
        // The harness says when the voice ends, by the record's third word; a stop the full
        // queue had no room for would never be answered, so its voice ends here.
        endsNow = ! appendVoiceEvent (Debug::EventKind::noteStop, Debug::floatWord (noteVelocity), 1, 0);
    }
    else if (canCall())
    {
        bool hasRelease = false;
        if (guardedCall (hostStatus, CallThread::audio, exports.stop, "MyNote::noteOnStop", note, noteVelocity,
                         &hasRelease)
            == statusOk)
            endsNow = ! hasRelease;
    }

    release();
    return endsNow;
}

void SynthPluginVoice::onPitchWheel (int value)
{
    if (! wait (0))
        return;

    if (isAttached())
        appendVoiceEvent (Debug::EventKind::pitchWheel, (std::uint32_t) value, 0, 0);
    else if (canCall())
        guardedCall (hostStatus, CallThread::audio, exports.pitchWheel, "MyNote::onPitchWheel", note,
                     (std::int32_t) value);
    release();
}

void SynthPluginVoice::onControlChange (int controller, int value)
{
    if (! wait (0))
        return;

    if (isAttached())
        appendVoiceEvent (Debug::EventKind::controller, (std::uint32_t) controller, (std::uint32_t) value, 0);
    else if (canCall())
        guardedCall (hostStatus, CallThread::audio, exports.controlChange, "MyNote::onControlChange", note,
                     (std::int32_t) controller, (std::int32_t) value);
    release();
}

bool SynthPluginVoice::process (float* const* channels, int channelCount, int sampleCount, int startSample)
{
    juce::ignoreUnused (channelCount);

    // The debugger attaches or detaches meanwhile: this block the voice keeps sounding.
    if (! wait (0))
        return true;

    bool sounding = true;

    if (auto* shared = getBlock(); shared != nullptr)
    {
        const auto flags = shared->get()->loadFlags();
        if ((flags & (Debug::stoppedFlag | Debug::pausedFlag)) != 0)
            sounding = false;
        else
            appendVoiceEvent (Debug::EventKind::renderVoice, (std::uint32_t) startSample, (std::uint32_t) sampleCount,
                              1);
    }
    else if (canCall())
    {
        bool shouldContinue = false;
        sounding = guardedCall (hostStatus, CallThread::audio, exports.process, "MyNote::process", note,
                                const_cast<float**> (channels), (std::int32_t) sampleCount, &shouldContinue)
                == statusOk
            && shouldContinue;
    }
    else
    {
        sounding = renderFallback (channels, sampleCount);
    }

    release();
    return sounding;
}

bool SynthPluginVoice::renderFallback (float* const* channels, int sampleCount) noexcept
{
    for (int i = 0; i < sampleCount; ++i)
    {
        const float sample = std::sin (phase) * velocity;
        channels[0][i] = sample;
        channels[1][i] = sample;

        phase += increment;
        if (phase > twoPi)
            phase -= twoPi;
    }

    return true;
}

// The shared audio slot is left alone: the harness's round trip clears what each voice
// renders into it, and clearing all of it here would cost every voice a megabyte of writes.
void SynthPluginVoice::reset() { Voice::reset(); }
} // namespace Engine
