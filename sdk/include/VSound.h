// The adapter that makes a sound written with the DSP library into a mini-plugin: VSound
// holds the sound inside a legacy effect object, so the effect exports and the Sound
// exports (VSound.cpp) act on one object. The pieces that VEffect and VSynth share with it
// (the holder, the publication ledger, the debug record) are here as well.
//
// Hosts may write the value fields of the controls record that getControls hands out;
// the ledger remembers what the adapter last published there, so a changed value reaches
// the sound before it next runs, and values the sound set itself show in the record after.
#pragma once

#ifndef VEMRA
 #define VEMRA 1
#endif

#include "plugin.h"
#include "vemra/inlining.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace vemra::adapters
{
/** Copies frames samples from source to destination (which may be the same or overlap);
    null or a missing source clears the destination. */
inline void copyChannel (const float* source, float* destination, int frames)
{
    if (destination == nullptr || frames <= 0)
        return;

    const auto bytes = sizeof (float) * static_cast<std::size_t> (frames);

    if (source == nullptr)
        std::memset (destination, 0, bytes);
    else if (source != destination)
        std::memmove (destination, source, bytes);
}

/** The wrapped DSP object: a mono or a stereo one, never both; deleted with the holder. */
template <class MONO, class STEREO>
struct Held
{
    MONO* mono = nullptr;
    STEREO* stereo = nullptr;

    Held() = default;
    explicit Held (std::unique_ptr<MONO> object) : mono (object.release()) {}
    explicit Held (std::unique_ptr<STEREO> object) : stereo (object.release()) {}
    ~Held()
    {
        delete mono;
        delete stereo;
    }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;

    bool isMono() const { return mono != nullptr; }
    bool isStereo() const { return stereo != nullptr; }
    bool present() const { return mono != nullptr || stereo != nullptr; }

    /** The object's own events and controls, whichever form it has. */
    Plugin& plugin() const
    {
        if (mono != nullptr)
            return *mono;

        return *stereo;
    }

    Controls& descriptions() const { return plugin().controls; }
    int controls() const { return present() ? static_cast<int> (descriptions().count) : 0; }
    float control (int index) const { return static_cast<float> (descriptions()[index]); }
    void setControl (int index, float value) const { descriptions()[index].set (value); }
};

/** The value of each control as last published to the controls record, and the two steps
    that keep record, ledger and object in agreement. */
struct Ledger
{
    float published[MiniPlugin::MAX_PARAMETERS] {};

    template <class HELD>
    static int shared (const MiniPlugin::Parameters& parameters, const HELD& held)
    {
        const auto recorded = static_cast<int> (std::min (parameters.count, MiniPlugin::MAX_PARAMETERS));
        return std::min (recorded, held.controls());
    }

    /** Hands every value a host changed in the record to the object. */
    template <class HELD>
    VEMRA_BLOCK_STEP void apply (const MiniPlugin::Parameters& parameters, const HELD& held)
    {
        const int count = shared (parameters, held);

        for (int i = 0; i < count; ++i)
            if (parameters.items[i].value != published[i])
                held.setControl (i, parameters.items[i].value);
    }

    /** Publishes the object's values to the record. */
    template <class HELD>
    VEMRA_BLOCK_STEP void refresh (MiniPlugin::Parameters& parameters, const HELD& held)
    {
        const int count = shared (parameters, held);

        for (int i = 0; i < count; ++i)
            parameters.items[i].value = published[i] = held.control (i);
    }
};

/** Copies the object's controls and presets into the effect's records. */
inline void describe (MiniPlugin::Effect& effect, Plugin& plugin)
{
    effect.parameters.copyFrom (plugin.controls);

    const auto presetCount = std::min<std::uint32_t> (plugin.presets.count, 128);

    for (std::uint32_t p = 0; p < presetCount; ++p)
    {
        const auto& source = plugin.presets.items[p];
        auto* preset = effect.presets.add();

        if (preset == nullptr)
            break;

        preset->name = static_cast<const char*> (source.name);
        preset->values.clear();

        const auto valueCount = std::min<std::uint32_t> (source.values.count, MiniPlugin::MAX_PARAMETERS);

        for (std::uint32_t v = 0; v < valueCount; ++v)
            preset->values.add (source.values.items[v]);
    }
}

/** Records the calling thread's graph when it is active and the console when it holds text. */
inline void recordGraphAndConsole (MiniPlugin::Debug& record)
{
    record.graph = graph.isActive() ? graph.get() : nullptr;
    record.console = debug.hasText() ? &debug.console : nullptr;
}

/** Opens a debug session of frames samples for content, runs body, and leaves what the
    call produced in record. */
template <class BODY>
VEMRA_BLOCK_STEP void runWithDebug (MiniPlugin::Debug& record, int frames, Debug::Content content, BODY&& body)
{
    Debug::Session session (nullptr, frames, content);
    body (static_cast<const Debug::Session&> (session));

    record.reset();

    if (session.hasAudio())
    {
        record.buffer = session.getAudio();
        record.size = frames;
    }

    recordGraphAndConsole (record);
}

/** A new T whose block loops are the ones made for T: the concrete sound's process() is
    then called directly, and can be inlined and vectorised across the block. */
template <class T>
std::unique_ptr<T> make()
{
    auto object = std::make_unique<T>();
    internal::bindBlockLoops (*object);
    return object;
}

/** Copies the host's inputs to the outputs, where the object processes them in place: both
    channels for a stereo object or none, the left one for a mono object (its output is
    copied to the right one after). */
template <class HELD>
void takeInputs (const HELD& held, const float** inputs, float** outputs, int frames)
{
    const int channels = held.isMono() ? 1 : 2;

    for (int channel = 0; channel < channels; ++channel)
        copyChannel (inputs != nullptr ? inputs[channel] : nullptr, outputs[channel], frames);
}

/** True when no sample of the n at a is one of the n at b. */
inline bool apart (const float* a, const float* b, int n)
{
    const auto bytes = sizeof (float) * static_cast<std::size_t> (n);
    return internal::apart (a, bytes, b, bytes);
}

/** True when the object can run its through loop (vemra/through.h) over the host's channels
    instead of copying the inputs it processes to the outputs and running in place: it has
    such a loop (it was made as its class, which keeps the library's block process), every
    channel it reads and writes is there, and none overlaps another (a host that processes
    in place passes the same buffers; the in-place path is then the one that is right). */
template <class HELD>
bool runsThrough (const HELD& held, const float* const* inputs, float* const* outputs, int frames)
{
    if (! held.present() || frames <= 0 || inputs == nullptr || outputs == nullptr)
        return false;

    if (held.isMono() ? ! held.mono->throughLoop : ! held.stereo->throughLoop)
        return false;

    if (outputs[0] == nullptr || outputs[1] == nullptr || ! apart (outputs[0], outputs[1], frames))
        return false;

    const int channels = held.isMono() ? 1 : 2;

    for (int channel = 0; channel < channels; ++channel)
    {
        const float* input = inputs[channel];

        if (input == nullptr || ! apart (input, outputs[0], frames) || ! apart (input, outputs[1], frames))
            return false;
    }

    return true;
}

/** Runs the object's through loop (where runsThrough said it can): a mono object reads the
    left input and writes both outputs, a stereo one reads and writes both sides. */
template <class HELD>
void runThrough (const HELD& held, const float* const* inputs, float* const* outputs, int frames,
                 const Debug::Session& session)
{
    auto* debugBuffer = internal::trackedBuffer (session);

    if (held.isMono())
        held.mono->throughLoop (*held.mono,
                                { { inputs[0], inputs[0] }, { outputs[0], outputs[1] }, frames, debugBuffer });
    else
        held.stereo->throughLoop (*held.stereo,
                                  { { inputs[0], inputs[1] }, { outputs[0], outputs[1] }, frames, debugBuffer });
}

/** Runs a mono or stereo DSP object over two planar channels in place; a mono object
    processes channel 0, which is then copied to channel 1. */
template <class HELD>
void runInPlace (const HELD& held, float** outputs, int frames)
{
    buffer left (outputs[0], frames);
    buffer right (outputs[1], frames);

    if (held.isMono())
    {
        held.mono->process (left);
        copyChannel (outputs[0], outputs[1], frames);
    }
    else
    {
        held.stereo->process (Stereo::buffer (left, right));
    }
}

/** Starts an adapter's block: says whether the object runs its through loop over the host's
    channels (runsThrough) and, where it does not, copies the inputs it processes to the
    outputs, where it then processes them in place. */
template <class HELD>
VEMRA_BLOCK_STEP bool startBlock (const HELD& held, const float** inputs, float** outputs, int frames)
{
    const bool through = runsThrough (held, inputs, outputs, frames);

    if (! through)
        takeInputs (held, inputs, outputs, frames);

    return through;
}

/** Runs the object over the block as startBlock() decided, in a debug session for content
    whose result is left in record. */
template <class HELD>
VEMRA_BLOCK_STEP void runBlock (MiniPlugin::Debug& record, Debug::Content content, const HELD& held, bool through,
                                const float** inputs, float** outputs, int frames)
{
    runWithDebug (record, frames, content, [&] (const auto& session) {
        if (through)
            runThrough (held, inputs, outputs, frames, session);
        else
            runInPlace (held, outputs, frames);
    });
}
} // namespace vemra::adapters

//==============================================================================
/** A sound of the DSP library as a legacy effect object (see the top of this file). */
class VSound : public MiniPlugin::Effect
{
public:
    using Held = vemra::adapters::Held<vemra::Sound, vemra::Stereo::Sound>;

    explicit VSound (std::unique_ptr<vemra::Sound> mono) : sound (std::move (mono)) { construct(); }
    explicit VSound (std::unique_ptr<vemra::Stereo::Sound> stereo) : sound (std::move (stereo)) { construct(); }

    void process (const float** inputs, float** outputs, int frames) override
    {
        // Every form of the rate was worked out when it was set; a sound may have written
        // the shared record since, so the whole record is put back, not compared.
        vemra::fs = blockRate;
        const bool through = vemra::adapters::startBlock (sound, inputs, outputs, frames);

        if (! sound.present())
            return;

        ledger.apply (parameters, sound);
        vemra::adapters::runBlock (debug, vemra::Debug::Effect, sound, through, inputs, outputs, frames);
        ledger.refresh (parameters, sound);
    }

    void onControl (int index, float value) override
    {
        // Checked against both counts: a record a host rewrote may list more controls than
        // the sound has.
        if (! sound.present() || index < 0 || index >= vemra::adapters::Ledger::shared (parameters, sound))
            return;

        ledger.apply (parameters, sound);
        sound.setControl (index, parameters.items[index].set (value).value);

        sound.plugin().onControl (index, value);
        ledger.refresh (parameters, sound);
    }

    void onPreset (int preset) override
    {
        if (! sound.present())
            return;

        ledger.apply (parameters, sound);

        if (preset >= 0 && preset < static_cast<int> (std::min<std::uint32_t> (presets.count, 128)))
        {
            const auto& values = presets.items[preset].values;
            const int count = std::min (static_cast<int> (std::min<std::uint32_t> (values.count, 128)),
                                        vemra::adapters::Ledger::shared (parameters, sound));

            for (int p = 0; p < count; ++p)
            {
                if (sound.descriptions().isInput (p))
                    continue;

                sound.setControl (p, parameters.items[p].set (values.items[p]).value);
            }
        }

        sound.plugin().onPreset (preset);
        ledger.refresh (parameters, sound);
    }

    void setSampleRate (float rate) override
    {
        blockRate = rate;
        vemra::fs = blockRate;
    }

    float getSampleRate() const override { return blockRate.f; }

    bool isMono() const { return sound.isMono(); }
    bool isStereo() const { return sound.isStereo(); }
    const Held& held() const { return sound; }

private:
    vemra::adapters::Ledger ledger;
    vemra::SampleRate blockRate { static_cast<double> (vemra::fs.f) }; // the host's, which process() sets
    Held sound;

    void construct()
    {
        vemra::adapters::describe (*this, sound.plugin());
        ledger.refresh (parameters, sound);
        vemra::adapters::recordGraphAndConsole (debug);
    }
};
