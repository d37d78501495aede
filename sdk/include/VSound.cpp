// The unit that turns a sound into a mini-plugin: the build compiles it with PLUGIN_NAME
// set to the sound's class. It exports the common set, the effect set and the Sound set,
// all acting on one VSound. No export lets an exception out; value queries answer their
// neutral value for a null instance, a bad index or an exception.
#define VEMRA 1

#include "VSound.h"

#ifndef PLUGIN_NAME
 #define PLUGIN_NAME MySound
#endif

#ifdef PLUGIN_HEADER
 #include PLUGIN_HEADER
#else
 #include PLUGIN_V
#endif

namespace
{
/** VSound around a new PLUGIN_NAME, default-constructible as the export helpers need. */
struct PluginSound : VSound
{
    // make<PLUGIN_NAME>() binds the class's own block loops before VSound takes ownership; whether
    // the mono or the stereo VSound constructor is chosen follows from whether PLUGIN_NAME derives
    // from the DSP library's mono Sound or its stereo Sound.
    PluginSound() : VSound (vemra::adapters::make<PLUGIN_NAME>()) {}
};

VSound* instanceOf (MiniPlugin::Handle handle)
{
    // A handle is the MiniPlugin::Effect pointer that createSound hands out, so it is cast back to
    // Effect first and only then down to VSound, which keeps the base-to-derived pointer
    // adjustment right.
    return static_cast<VSound*> (static_cast<MiniPlugin::Effect*> (handle));
}

/** Runs query on the instance; fallback for null or an exception. */
template <class T, class QUERY>
T ask (MiniPlugin::Handle handle, T fallback, QUERY&& query) noexcept
{
    // A null handle never reaches instanceOf, so every value query answers its neutral value
    // instead of dereferencing null.
    if (handle == nullptr)
        return fallback;

    try
    {
        return query (*instanceOf (handle));
    }
    catch (...)
    {
        // Any exception from the query becomes the fallback, so nothing escapes through the
        // noexcept wrapper.
        return fallback;
    }
}

/** As ask, for a control index checked against the controls record. */
template <class T, class QUERY>
T askRecorded (MiniPlugin::Handle handle, std::int32_t index, T fallback, QUERY&& query) noexcept
{
    return ask (handle, fallback, [&] (VSound& sound) {
        // The count is capped at MAX_PARAMETERS. Negative indices fail the first test before the
        // unsigned cast, so they never wrap into a large valid-looking index: with a count of 5,
        // indices 0 to 4 are queried and -1 or 5 get the fallback.
        const auto count = std::min (sound.parameters.count, MiniPlugin::MAX_PARAMETERS);
        return index >= 0 && static_cast<std::uint32_t> (index) < count ? query (sound.parameters.items[index])
                                                                        : fallback;
    });
}

/** As ask, for a control index checked against the sound's own collection. */
template <class T, class QUERY>
T askDescribed (MiniPlugin::Handle handle, std::int32_t index, T fallback, QUERY&& query) noexcept
{
    return ask (handle, fallback, [&] (VSound& sound) {
        const auto& held = sound.held();
        // Bounded by the sound's own controls rather than the record, so these answers follow the
        // sound even when a host has rewritten the record.
        return index >= 0 && index < held.controls() ? query (held.descriptions(), index) : fallback;
    });
}

/** As ask, for a preset index. */
template <class T, class QUERY>
T askPreset (MiniPlugin::Handle handle, std::int32_t preset, T fallback, QUERY&& query) noexcept
{
    return ask (handle, fallback, [&] (VSound& sound) {
        // The 128 cap matches the limit describe() uses when it copies the sound's presets into
        // the record.
        const auto count = std::min<std::uint32_t> (sound.presets.count, 128);
        return preset >= 0 && static_cast<std::uint32_t> (preset) < count ? query (sound.presets.items[preset])
                                                                          : fallback;
    });
}

MiniPlugin::Handle createSound (float sampleRate) noexcept
{
    // VSound's blockRate starts from vemra::fs when it is constructed, and this lambda puts the
    // host's rate there.
    return MiniPlugin::Exports::create<PluginSound, MiniPlugin::Effect> ([sampleRate] { vemra::fs = sampleRate; });
}

std::int32_t processSound (MiniPlugin::Handle handle, const float** inputs, float** outputs,
                           std::int32_t frames) noexcept
{
    // Both output channels are required, because every path writes outputs[1], including a mono
    // sound's copy of its left channel. In that case, or for negative frames, the call returns 1
    // without touching the instance.
    if (! MiniPlugin::Exports::hasTwoChannels (outputs) || frames < 0)
        return 1;

    return MiniPlugin::Exports::call (instanceOf (handle),
                                      [&] (VSound& sound) { sound.process (inputs, outputs, frames); });
}
} // namespace

//==============================================================================
PLUGIN (MiniPlugin::Effect)

PTR_FUNCTION effectCreate (float sampleRate) { return createSound (sampleRate); }

// The effect exports are bound to PluginSound, so the effect set and the Sound set act on the same
// object behind one handle.
MINIPLUGIN_EFFECT_EXPORTS (PluginSound)

//==============================================================================
PTR_FUNCTION soundCreate (float sampleRate) { return createSound (sampleRate); }

VOID_FUNCTION soundDestroy (MiniPlugin::Handle handle)
{
    MiniPlugin::Exports::destroy<PluginSound> (static_cast<MiniPlugin::Effect*> (handle));
}

INT_FUNCTION soundOnControl (MiniPlugin::Handle handle, std::int32_t index, float value)
{
    return MiniPlugin::Exports::call (instanceOf (handle), [=] (VSound& sound) { sound.onControl (index, value); });
}

INT_FUNCTION soundOnPreset (MiniPlugin::Handle handle, std::int32_t preset)
{
    return MiniPlugin::Exports::call (instanceOf (handle), [=] (VSound& sound) { sound.onPreset (preset); });
}

INT_FUNCTION soundProcess (MiniPlugin::Handle handle, float** outputs, std::int32_t frames)
{
    // With null inputs, runsThrough refuses the through loop, and takeInputs clears each processed
    // channel through copyChannel's null source; the sound then starts from silence.
    return processSound (handle, nullptr, outputs, frames);
}

INT_FUNCTION soundProcessWithInput (MiniPlugin::Handle handle, const float** inputs, float** outputs,
                                    std::int32_t frames)
{
    return processSound (handle, inputs, outputs, frames);
}

INT_FUNCTION soundGetNumChannels (MiniPlugin::Handle handle)
{
    // Answers 2 for a stereo sound, 1 for a mono one, and 0 for a null handle.
    return ask (handle, 0, [] (VSound& sound) { return sound.isStereo() ? 2 : 1; });
}

INT_FUNCTION soundGetNumControls (MiniPlugin::Handle handle)
{
    return ask (handle, 0, [] (VSound& sound) {
        // Uses the same bound as askRecorded, so every index below this count is accepted by the
        // name, type, range and default queries.
        return static_cast<std::int32_t> (std::min (sound.parameters.count, MiniPlugin::MAX_PARAMETERS));
    });
}

STRING_FUNCTION soundGetControlName (MiniPlugin::Handle handle, std::int32_t index)
{
    // Name, type, range and default come from the record that describe() filled, whereas the value
    // and metadata queries below read the sound's own collection.
    return askRecorded (handle, index, "", [] (const MiniPlugin::Parameter& p) { return p.name.string; });
}

INT_FUNCTION soundGetControlType (MiniPlugin::Handle handle, std::int32_t index)
{
    return askRecorded (handle, index, std::int32_t (MiniPlugin::Parameter::NONE),
                        [] (const MiniPlugin::Parameter& p) { return static_cast<std::int32_t> (p.type); });
}

FLOAT_FUNCTION soundGetControlMin (MiniPlugin::Handle handle, std::int32_t index)
{
    return askRecorded (handle, index, 0.0f, [] (const MiniPlugin::Parameter& p) { return p.min; });
}

FLOAT_FUNCTION soundGetControlMax (MiniPlugin::Handle handle, std::int32_t index)
{
    return askRecorded (handle, index, 0.0f, [] (const MiniPlugin::Parameter& p) { return p.max; });
}

FLOAT_FUNCTION soundGetControlDefault (MiniPlugin::Handle handle, std::int32_t index)
{
    return askRecorded (handle, index, 0.0f, [] (const MiniPlugin::Parameter& p) { return p.initial; });
}

FLOAT_FUNCTION soundGetControlValue (MiniPlugin::Handle handle, std::int32_t index)
{
    // Reads the sound's live value rather than the record's, so a change the sound made since the
    // last refresh shows here.
    return askDescribed (handle, index, 0.0f, [] (vemra::Controls& c, int i) { return static_cast<float> (c[i]); });
}

INT_FUNCTION soundGetNumPresets (MiniPlugin::Handle handle)
{
    return ask (handle, 0, [] (VSound& sound) {
        return static_cast<std::int32_t> (std::min<std::uint32_t> (sound.presets.count, 128));
    });
}

STRING_FUNCTION soundGetPresetName (MiniPlugin::Handle handle, std::int32_t preset)
{
    return askPreset (handle, preset, "", [] (const MiniPlugin::Preset& p) { return p.name.string; });
}

INT_FUNCTION soundGetPresetValueCount (MiniPlugin::Handle handle, std::int32_t preset)
{
    return askPreset (handle, preset, 0, [] (const MiniPlugin::Preset& p) {
        // Capped at MAX_PARAMETERS, the same cap describe() applied when it copied the preset's
        // values.
        return static_cast<std::int32_t> (std::min (p.values.count, MiniPlugin::MAX_PARAMETERS));
    });
}

FLOAT_FUNCTION soundGetPresetControlValue (MiniPlugin::Handle handle, std::int32_t preset, std::int32_t index)
{
    return askPreset (handle, preset, 0.0f, [=] (const MiniPlugin::Preset& p) {
        const auto count = std::min (p.values.count, MiniPlugin::MAX_PARAMETERS);
        // Bounded by this preset's own value count, which can be shorter than the control count; a
        // missing value answers 0.
        return index >= 0 && static_cast<std::uint32_t> (index) < count ? p.values.items[index] : 0.0f;
    });
}

UINT_FUNCTION soundGetControlMetadataVersion (MiniPlugin::Handle handle)
{
    // Any live instance reports version 1, while a null handle or an exception reports 0.
    return ask (handle, std::uint32_t (0), [] (VSound&) { return std::uint32_t (1); });
}

STRING_FUNCTION soundGetControlKey (MiniPlugin::Handle handle, std::int32_t index)
{
    return askDescribed (handle, index, "", [] (vemra::Controls& c, int i) { return c.key (i); });
}

STRING_FUNCTION soundGetControlScope (MiniPlugin::Handle handle, std::int32_t index)
{
    return askDescribed (handle, index, "", [] (vemra::Controls& c, int i) { return c.scope (i); });
}

INT_FUNCTION soundGetControlScopeStart (MiniPlugin::Handle handle, std::int32_t index)
{
    return askDescribed (handle, index, 0, [] (vemra::Controls& c, int i) { return c.scopeStart (i); });
}

INT_FUNCTION soundGetControlScopeSize (MiniPlugin::Handle handle, std::int32_t index)
{
    return askDescribed (handle, index, 0, [] (vemra::Controls& c, int i) { return c.scopeSize (i); });
}

INT_FUNCTION soundIsControlInput (MiniPlugin::Handle handle, std::int32_t index)
{
    // Answers 1 for an input control, the kind that VSound::onPreset leaves unchanged when it
    // applies a preset.
    return askDescribed (handle, index, 0, [] (vemra::Controls& c, int i) { return c.isInput (i) ? 1 : 0; });
}

INT_FUNCTION soundGetControlCanonicalIndex (MiniPlugin::Handle handle, std::int32_t index)
{
    return askDescribed (handle, index, -1, [] (vemra::Controls& c, int i) {
        const auto* control = &c[i];

        // Two indices that reach the same control object share its address, and the lowest such
        // index is the canonical one. For example, if c[3] is the same object as c[1], index 3
        // answers 1.
        for (int earlier = 0; earlier < i; ++earlier)
            if (&c[earlier] == control)
                return earlier;

        // No earlier index reaches this control, so it is its own canonical index; only a bad
        // index or handle answers -1.
        return i;
    });
}
