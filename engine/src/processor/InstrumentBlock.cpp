// The instrument's block path: the host's MIDI and the demo song drive the synth host's
// voices, the synth object processes their sum into the host's channels, and the test
// source (a song's accompaniment) is mixed on top. While the step debugger's harness is
// stopped, blocks go out as the host passed them.
//
// Audio thread: nothing here allocates (the MIDI buffers and the song's event list were
// reserved by the constructor), and the song and source locks are only tried.
#include "engine/processor/PluginAudioProcessor.h"

#include <algorithm>

namespace Engine
{
namespace
{
constexpr int volumeController = 7;
constexpr int sustainPedal = 64;
} // namespace

void PluginAudioProcessor::processInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();

    if (isDebuggeeStopped())
    {
        // The harness stands at a breakpoint: the host's notes are ended once, where the host
        // hears them, and its audio passes untouched.
        if (! debuggeeStopped)
        {
            debuggeeStopped = true;
            midi.clear();
            stopSong (midi);
        }
        return;
    }

    instrumentMidi.clear();
    songStopSent = false;
    instrumentMidi.addEvents (midi, 0, numSamples, 0);

    if (seekRequested.exchange (false))
    {
        stopSong (instrumentMidi);
        if (songRestart.exchange (false))
            transportPlaying = true;
    }

    const juce::ScopedTryLock songScope (song.getLock());
    if (transportPlaying.load())
    {
        if (songScope.isLocked())
            playSong (numSamples);
        else
            stopSong (instrumentMidi);
    }

    // A song that stopped itself in this block has sent its notes-off already.
    if (! transportPlaying.load() && songWasPlaying && ! songStopSent)
        stopSong (instrumentMidi);
    songWasPlaying = transportPlaying.load();

    // After the harness was stopped, the voices start again from silence.
    if (debuggeeStopped)
        synthHost->resetVoices();

    // Each piece of a block longer than the scratch buffer is played with its own notes; the
    // scratch holds the voices' two channels and the spare one.
    if (! playInChunks (buffer, 3, &PluginAudioProcessor::processInstrumentChunk))
        return;

    debuggeeStopped = false;
}

bool PluginAudioProcessor::isDebuggeeStopped()
{
    // The host's semaphore keeps a detach from unmapping the block while its flags are read;
    // while the debugger attaches or detaches, the harness counts as running.
    if (! synthHost->wait (0))
        return false;

    auto* shared = synthHost->getBlock();
    const bool stopped = shared != nullptr && (shared->get()->loadFlags() & Debug::stoppedFlag) != 0;
    synthHost->release();
    return stopped;
}

void PluginAudioProcessor::processInstrumentChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const int hostChannels = buffer.getNumChannels();
    const int spareChannel = scratch.getNumChannels() - 1;
    const bool whole = start == 0 && numSamples == buffer.getNumSamples();

    if (! whole)
    {
        chunkMidi.clear();
        chunkMidi.addEvents (instrumentMidi, start, numSamples, -start);
    }

    // The voices add themselves into silence.
    for (int channel = 0; channel < scratch.getNumChannels(); ++channel)
        juce::FloatVectorOperations::clear (scratch.getWritePointer (channel), numSamples);

    // A synth that crashed stays uncalled, even once the window has cleared its status.
    if (pluginHalted.load())
    {
        for (int channel = 0; channel < hostChannels; ++channel)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, start), numSamples);
    }
    else
    {
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        synthHost->renderNextBlock (scratch, whole ? instrumentMidi : chunkMidi, 0, numSamples);

        const float* inputs[] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
        float* outputs[] = { buffer.getWritePointer (0, start),
                             buffer.getWritePointer (juce::jmin (1, hostChannels - 1), start),
                             scratch.getWritePointer (spareChannel) };
        if (! plugin->process (inputs, outputs, numSamples))
            synthHost->allNotesOff (0, false);

        noteProcessTime (startMs);
    }

    // The first block after the harness ran on is silent under a window, which shows why.
    feedChunk (buffer, start, numSamples, debuggeeStopped);

    if (debuggeeStopped)
        return;

    // The test source (a demo song's accompaniment) on top of the synth.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (scratch.getWritePointer (channel), numSamples);

    juce::AudioBuffer<float> source (scratch.getArrayOfWritePointers(), 2, numSamples);
    if (! testSource.tryRender (juce::AudioSourceChannelInfo (source)))
        return;

    for (int channel = 0; channel < juce::jmin (2, hostChannels); ++channel)
        juce::FloatVectorOperations::add (buffer.getWritePointer (channel, start), scratch.getReadPointer (channel),
                                          numSamples);
}

void PluginAudioProcessor::stopSong (juce::MidiBuffer& into)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        into.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        into.addEvent (juce::MidiMessage::allSoundOff (channel), 0);
        into.addEvent (juce::MidiMessage::allControllersOff (channel), 0);
    }

    transportPlaying = false;
    songStopSent = true;
}

void PluginAudioProcessor::playSong (int numSamples)
{
    songEvents.clear();

    const auto& file = song.get();
    const auto* track = file.getTrack (getSongIndex() % 2);
    const double rate = getSampleRate();
    if (track == nullptr || rate <= 0.0)
        return;

    const double span = numSamples / rate;

    // A cycle of no length is no cycle: it would hold the song in place.
    const double cycleStart = loopStart.load(), cycleEnd = loopEnd.load();
    if (songCycle.load() && cycleEnd > cycleStart && cycleEnd <= songPosition.load() + span)
    {
        songPosition = songPosition.load() - (cycleEnd - cycleStart);
        songSamplePosition = (juce::int64) (rate * songPosition.load());
    }

    const double from = songPosition.load();
    songPosition = from + span;
    const juce::int64 firstSample = songSamplePosition.load();
    songSamplePosition = firstSample + numSamples;

    if (from >= track->getEndTime())
    {
        stopSong (instrumentMidi);
        return;
    }

    if (DemoSongs::getTiming (getSongIndex()).hasControllerTable != 0)
        for (const auto& change : DemoSongs::getControllerTable())
            if (const auto at = juce::roundToInt (change.time * rate);
                at >= firstSample && at < firstSample + numSamples)
                applySongController (change);

    const bool scaledVelocity = getSongIndex() == 1;
    for (int i = track->getNextIndexAtTime (from); i < track->getNumEvents(); ++i)
    {
        const auto& message = track->getEventPointer (i)->message;
        const double time = message.getTimeStamp();
        if (time >= from + span)
            break;
        if (time < from || message.isMetaEvent() || message.isSysEx())
            continue;

        if (message.isController() && message.getControllerNumber() == volumeController)
            lastVolume = message.getControllerValue();
        if (message.isController() && message.getControllerNumber() == sustainPedal)
            continue;
        if ((int) songEvents.size() >= maxSongEvents)
            continue;

        const int at = juce::jlimit (0, numSamples - 1, (int) ((time - from) * rate));
        if (scaledVelocity && message.isNoteOn())
            songEvents.push_back ({ at, i,
                                    juce::MidiMessage::noteOn (message.getChannel(), message.getNoteNumber(),
                                                               (float) lastVolume / 127.0f) });
        else
            songEvents.push_back ({ at, i, message });
    }

    std::sort (songEvents.begin(), songEvents.end(), [] (const SongEvent& a, const SongEvent& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });

    for (const auto& event : songEvents)
        instrumentMidi.addEvent (event.message, event.time);
}

void PluginAudioProcessor::applySongController (const DemoSongs::ControllerChange& change)
{
    if (change.parameter == 7)
        setParameter (change.parameter, juce::jmin ((float) change.value / 100.0f, 1.0f));
    else if (change.parameter == 5 || change.parameter == 6 || change.parameter == 8)
        setParameter (change.parameter, (float) change.value / 127.0f);
}

//==============================================================================
void PluginAudioProcessor::reset()
{
    const juce::ScopedLock lock (pluginLock);
    if (synthHost != nullptr)
        synthHost->resetVoices();
}

void PluginAudioProcessor::sendPitchWheel (int value)
{
    const juce::ScopedLock lock (pluginLock);
    if (synthHost != nullptr)
        synthHost->sendPitchWheel (value);
}

void PluginAudioProcessor::sendController (int controller, int value)
{
    const juce::ScopedLock lock (pluginLock);
    if (synthHost != nullptr)
        synthHost->sendController (controller, value);
}
} // namespace Engine
