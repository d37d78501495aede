// The demo song's jump to a bar: where the song, its sample count and its accompaniment then
// stand, and the first song's controller changes made again up to there.
#include "engine/processor/PluginAudioProcessor.h"

#include "engine/sources/DemoSongs.h"

namespace Engine
{
void PluginAudioProcessor::setSongPosition (int bar)
{
    const int index = getSongIndex();
    const auto& timing = DemoSongs::getTiming (index);
    const float seconds = (float) (bar - 1) * (float) timing.beatsPerBar * (float) DemoSongs::getUnitSeconds (timing);

    const bool wasPlaying = testSource.isPlaying();
    testSource.stop();
    songPosition = (double) seconds;
    songSamplePosition = (juce::int64) ((double) seconds * getSampleRate());
    testSource.setPosition ((double) seconds);
    if (wasPlaying)
        testSource.start();

    if (timing.hasControllerTable != 0)
    {
        for (const auto& change : DemoSongs::getControllerTable())
        {
            if (change.bar >= bar)
                continue;
            if (change.parameter == 7)
                setParameter (change.parameter, juce::jmin ((float) change.value / 100.0f, 1.0f));
            else if (change.parameter == 5 || change.parameter == 6 || change.parameter == 8)
                setParameter (change.parameter, (float) change.value / 127.0f);
        }
    }

    seekRequested = true;
}
} // namespace Engine
