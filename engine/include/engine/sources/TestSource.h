// The looping test source the window chooses: an audio file or one of the carried test
// sounds, played through a transport that the audio thread renders under a lock it only tries.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace Engine
{
class TestSource
{
public:
    TestSource();
    ~TestSource();

    /** Makes the audio file at path the looping source and returns true; returns false and
        keeps the current source when the file cannot be read or holds no samples. */
    bool loadFile (const juce::String& path);
    /** Makes the carried test sound of that name the looping source and returns true. The
        current source is dropped first, so a null or unknown name, or a sound that cannot be
        read, leaves the transport without a source and returns false. */
    bool loadSound (const char* resourceName) { return loadResource ("WAVE", resourceName); }
    /** The same for a carried recording that accompanies a demo song (an "MP3" resource). */
    bool loadAccompaniment (const char* resourceName) { return loadResource ("MP3", resourceName); }

    /** Message thread: prepares the transport for the host's block size and rate. */
    void prepare (int samplesPerBlock, double sampleRate);
    void release();

    /** Message thread: plays the source from its beginning, also when it plays already. The
        rewind is made under the lock, so no block renders from a half-moved reader. */
    void playFromStart();
    /** Message thread: plays the source on from where it stands. */
    void start() { transport.start(); }
    /** Message thread: stops the source; the transport fades it out over the next block,
        which it waits for (at most a second, while no block comes). */
    void stop() { transport.stop(); }
    bool isPlaying() const { return transport.isPlaying(); }
    /** Message thread: moves the source to a time in seconds, under the lock. */
    void setPosition (double seconds);

    /** Audio thread: renders the next block into destination, unless the message thread is
        changing the source (then destination is left as it is and false comes back). */
    bool tryRender (const juce::AudioSourceChannelInfo& destination);

    juce::AudioTransportSource& getTransport() noexcept { return transport; }
    /** Held while the source changes or is prepared; the audio thread only tries it. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    bool loadResource (const char* type, const char* resourceName);
    bool attachReader (std::unique_ptr<juce::AudioFormatReader> reader);

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReaderSource> reader;
    juce::AudioTransportSource transport;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (TestSource)
};
} // namespace Engine
