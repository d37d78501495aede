/*
 * Loads a demo song from the embedded MIDI resources into song, under lock, with times in seconds.
 */
#include "engine/sources/CurrentSong.h"

#include "resources/EmbeddedResources.h"

namespace Engine
{
void CurrentSong::load (const char* resourceName)
{
    const auto* resource = EmbeddedResources::find ("MIDI", resourceName);
    if (resource == nullptr)
        return;

    juce::MemoryInputStream stream (resource->data, resource->size, false);
    read (stream);
}

bool CurrentSong::read (juce::InputStream& stream)
{
    const juce::ScopedLock scope (lock);
    song.clear();

    // A file that fails to parse leaves the song empty rather than half read.
    if (! song.readFrom (stream))
    {
        song.clear();
        return false;
    }

    song.convertTimestampTicksToSeconds();

    const auto& timing = DemoSongs::getTiming (index);
    if (timing.hasControllerTable != 0)
        DemoSongs::convertControllerTimes (timing);

    return true;
}
} // namespace Engine
