// Making a Sound instance from an opened library: resolving the Sound ABI's exports, creating
// the sound, checking that its controls record agrees with its per-control exports (count,
// names, types, ranges, defaults; one or two channels, at most the groups the record holds),
// and destroying it. Every call into the sound runs under a crash guard.
#pragma once

#include "engine/hosts/SoundPlugin.h"

namespace Engine
{
class SoundCreation
{
public:
    /** Resolves the exports from library into found; statusOutdated (said on standard
        output) for a library that is no Sound of this ABI, statusCrashed when asking it
        faulted (reported against named). */
    static int resolveExports (Platform::DynamicLibrary& library, SoundPlugin::Exports& found, PluginStatus& named,
                               const juce::String& path);

    /** Creates a sound at rate and checks it; when it passes, instance, controls (with the
        values its exports give) and channels receive it. A fault is reported against
        callStatus; a refused sound is destroyed again and leaves instance as it was. */
    static bool create (const SoundPlugin::Exports& from, float rate, PluginStatus& callStatus,
                        MiniPlugin::Parameters& controls, MiniPlugin::Handle& instance, int& channels);

    /** Destroys a sound; a failing destroy is ignored, the sound is forgotten either way. */
    static void destroyQuietly (const SoundPlugin::Exports& from, MiniPlugin::Handle sound);

private:
    /** Why the created sound is refused, empty when it passes; runs under a crash guard. */
    static juce::String check (const SoundPlugin::Exports& from, MiniPlugin::Handle sound, MiniPlugin::Parameters& copy,
                               int& channels);
};
} // namespace Engine
