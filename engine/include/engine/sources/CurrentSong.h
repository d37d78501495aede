// The demo song the instrument build plays: a standard MIDI file with its time stamps in
// seconds, and which demo song's timing record applies to it.
#pragma once

#include "engine/sources/DemoSongs.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Engine
{
class CurrentSong
{
public:
    /** Replaces the song by the one the stream holds, with its time stamps in seconds, and
        converts the controller table when the song's timing record has one. Returns false,
        leaving no song, when the stream holds no readable MIDI file. */
    bool read (juce::InputStream& stream);
    /** Reads the carried demo song of that name (a "MIDI" resource); nothing happens when the
        module carries no such song. */
    void load (const char* resourceName);

    /** Chooses the demo song whose timing record applies (0 to 4). */
    void setIndex (int newIndex) noexcept { index = juce::jlimit (0, DemoSongs::numSongs - 1, newIndex); }
    int getIndex() const noexcept { return index; }
    /** The song; read it under getLock(). */
    const juce::MidiFile& get() const noexcept { return song; }
    /** Held while the song changes; the instrument's audio thread only tries it. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::MidiFile song;
    int index = 0;
    juce::CriticalSection lock;
};
} // namespace Engine
