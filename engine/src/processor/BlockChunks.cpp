// What the effect's and the instrument's block paths do alike around the mini-plugin's call:
// a host block longer than the scratch buffer runs in pieces of its length, the call's time
// is averaged for the window, and each piece's output and debug data go to the recorder and
// the window's analysis.
//
// Audio thread: nothing here allocates or takes a lock; the scratch buffer was sized in
// prepareToPlay, so a longer block is cut up rather than growing memory on this thread.
#include "engine/processor/PluginAudioProcessor.h"

namespace Engine
{
bool PluginAudioProcessor::playInChunks (juce::AudioBuffer<float>& buffer, int channelsNeeded, ChunkPath path)
{
    const int numSamples = buffer.getNumSamples();
    const int chunk = scratch.getNumSamples();
    if (chunk <= 0 || scratch.getNumChannels() < channelsNeeded)
    {
        leaveBlockAsPassed (buffer);
        return false;
    }

    for (int start = 0; start < numSamples; start += chunk)
        (this->*path) (buffer, start, juce::jmin (chunk, numSamples - start));

    return true;
}

void PluginAudioProcessor::noteProcessTime (double startMs) noexcept
{
    const double endMs = juce::Time::getMillisecondCounterHiRes();
    const double average = averageProcessMs.load();
    averageProcessMs.store (average + (endMs - startMs - average) * 0.2);
}

void PluginAudioProcessor::feedChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                      bool silentUnderWindow)
{
    const int hostChannels = buffer.getNumChannels();

    // The graph and the console are only fetched (and the console drained) for a window;
    // without one the mini-plugin keeps its text for the window to come. Only the atomic
    // link is asked: JUCE's own getActiveEditor takes the lock it holds while it builds a
    // window, so a block asking it would wait for the window's construction.
    const bool windowOpen = isWindowOpen();
    debugSamples = nullptr;
    debugConsole = nullptr;
    const int debugCount = fetchDebugData (&debugSamples, windowOpen, windowOpen ? &debugConsole : nullptr);

    feedRecorder (buffer, start, numSamples);

    // Silenced after the recorder took it: what the window shows and plays, not what was made.
    if (silentUnderWindow && windowOpen)
        for (int channel = 0; channel < hostChannels; ++channel)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, start), numSamples);

    const float* channels[] = { buffer.getReadPointer (0, start),
                                buffer.getReadPointer (juce::jmin (1, hostChannels - 1), start) };
    pushAnalysis (channels, juce::jmin (hostChannels, 2), numSamples, debugSamples,
                  juce::jlimit (0, numSamples, debugCount), getSampleRate());
}
} // namespace Engine
