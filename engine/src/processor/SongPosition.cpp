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
            if (change.bar < bar)
                applySongController (change);
    }

    seekRequested = true;
}
} // namespace Engine
