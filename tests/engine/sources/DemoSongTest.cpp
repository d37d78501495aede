// The demo songs the instrument build plays: each loads with its timing record, and the
// first song's controller table is converted to seconds once, whoever loads it first.
#include "EmptyUserFolders.h"

#include "engine/hosts/NullPlugin.h"
#include "engine/sources/DemoSongs.h"
#include "engine/processor/PluginAudioProcessor.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct InstrumentProcessor
{
    juce::ScopedJuceInitialiser_GUI juce;
    EmptyUserFolders folders;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeInstrument };
};

double barSeconds (int songIndex)
{
    const auto& timing = Engine::DemoSongs::getTiming (songIndex);
    return timing.beatsPerBar * Engine::DemoSongs::getUnitSeconds (timing);
}

/** The song as its file has it, time stamps still in ticks. */
juce::MidiFile songInTicks (int songIndex)
{
    const auto* resource = EmbeddedResources::find ("MIDI", Engine::DemoSongs::getFileName (songIndex));
    juce::MemoryInputStream stream (resource->data, resource->size, false);
    juce::MidiFile file;
    EXPECT_TRUE (file.readFrom (stream));
    return file;
}
} // namespace

TEST (DemoSongs, EverySongLoadsWithTheMetreAndTempoOfItsTimingRecordAndEndsInItsLastBar)
{
    InstrumentProcessor p;

    for (int index = 0; index < Engine::DemoSongs::numSongs; ++index)
    {
        SCOPED_TRACE (Engine::DemoSongs::getFileName (index));
        p.processor.setSongIndex (index);
        p.processor.loadMidiSong (Engine::DemoSongs::getFileName (index));

        const juce::ScopedLock lock (p.processor.getSongLock());
        const auto& song = p.processor.getSong();
        ASSERT_GE (song.getNumTracks(), 2);

        juce::MidiMessageSequence tempos, metres;
        song.findAllTempoEvents (tempos);
        song.findAllTimeSigEvents (metres);
        ASSERT_EQ (tempos.getNumEvents(), 1);
        ASSERT_EQ (metres.getNumEvents(), 1);
        int numerator = 0, denominator = 0;
        metres.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
        const double secondsPerQuarter = tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();
        // A file holds its tempo in whole microseconds a quarter note.
        EXPECT_NEAR (numerator * 4.0 / denominator * secondsPerQuarter, barSeconds (index), 1.0e-5)
            << "the file's bar lasts as long as its timing record's";

        double end = 0.0;
        int notes = 0;
        for (int track = 0; track < song.getNumTracks(); ++track)
        {
            const auto* events = song.getTrack (track);
            end = juce::jmax (end, events->getEndTime());
            for (const auto* event : *events)
                notes += event->message.isNoteOn() ? 1 : 0;
        }
        const int bars = Engine::DemoSongs::getNumBars (index);
        EXPECT_GT (end, (bars - 1) * barSeconds (index)) << "the song reaches its last bar";
        EXPECT_LE (end, bars * barSeconds (index) + 1.0e-9) << "and stops there";
        EXPECT_GE (notes, 4 * bars);
    }

    // The window's bar arithmetic: bar 10 of the second song starts after nine bars of six
    // sixteenths at 65 quarter notes a minute.
    EXPECT_NEAR (9 * barSeconds (1), 9 * 6 * (60.0 / 65.0 / 4.0), 1.0e-12);
    EXPECT_NEAR (9 * barSeconds (1), 12.461538, 1.0e-6);
}

TEST (DemoSongs, TheControllerTableIsInSecondsOnceTheFirstSongHasLoaded)
{
    InstrumentProcessor p;
    p.processor.setSongIndex (0);
    p.processor.loadMidiSong ("Sigrun.mid");
    const auto table = Engine::DemoSongs::getControllerTable();
    ASSERT_GT (table.size(), 1000u);

    // Published examples: 9 eighths a bar at 117 quarter notes a minute.
    EXPECT_EQ (table[0].bar, 1);
    EXPECT_EQ (table[0].tick, 1);
    EXPECT_EQ (table[0].time, 0.0);
    const auto secondBar = std::find_if (table.begin(), table.end(), [] (const auto& c) {
        return c.bar == 2 && c.beat == 1 && c.division == 1 && c.tick == 1;
    });
    ASSERT_NE (secondBar, table.end());
    EXPECT_NEAR (secondBar->time, 2.3077, 1.0e-4);
    EXPECT_DOUBLE_EQ (secondBar->time, 9.0 * 60.0 / 117.0 / 2.0);

    // Each entry's time is where the song's own tempo map puts its place: the same places as
    // ticks (240 to an eighth, so 120 to a division and a tick 1/240 of that), converted by
    // the MIDI reader.
    auto file = songInTicks (0);
    juce::MidiMessageSequence places;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        const double ticks = ((c.bar - 1) * 9 + (c.beat - 1)) * 240.0 + (c.division - 1) * 120.0 + (c.tick - 1) * 0.5;
        auto message = juce::MidiMessage::controllerEvent (1, 1, (int) (i % 128));
        message.setTimeStamp (ticks);
        places.addEvent (message);
    }
    file.addTrack (places);
    file.convertTimestampTicksToSeconds();
    const auto* converted = file.getTrack (file.getNumTracks() - 1);
    ASSERT_EQ (converted->getNumEvents(), (int) table.size());

    const double songEnd = 36 * barSeconds (0);
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        const double fromTempoMap = converted->getEventPointer ((int) i)->message.getTimeStamp();
        ASSERT_NEAR (c.time, fromTempoMap, 2.0e-6 * fromTempoMap + 1.0e-12)
            << "entry " << i << " (the file's tempo is in whole microseconds)";
        ASSERT_TRUE (c.parameter >= 5 && c.parameter <= 8) << "entry " << i;
        ASSERT_TRUE (c.value >= 0 && c.value <= (c.parameter == 7 ? 100 : 127)) << "entry " << i;
        ASSERT_LT (c.time, songEnd) << "entry " << i;
        if (i > 0)
        {
            ASSERT_GE (c.time, table[i - 1].time) << "in time order, entry " << i;
        }
    }
}

TEST (DemoSongs, ProcessorsLoadingTheFirstSongAtOnceEachSeeTheWholeTableConverted)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EmptyUserFolders folders;
    std::vector<std::unique_ptr<Engine::PluginAudioProcessor>> processors;
    for (int i = 0; i < 8; ++i)
        processors.push_back (
            std::make_unique<Engine::PluginAudioProcessor> (Engine::PluginAudioProcessor::modeInstrument));

    // The table is converted once per process: when an earlier test of this program has
    // done it, the threads below would race on nothing.
    if (Engine::DemoSongs::getControllerTable()[0].time != -1.0)
        GTEST_SKIP() << "the table was converted earlier in this process; run this test alone";

    std::atomic<int> ready { 0 }, wrong { 0 };
    std::vector<std::thread> threads;
    for (auto& processor : processors)
        threads.emplace_back ([&processor, &ready, &wrong, count = (int) processors.size()] {
            processor->setSongIndex (0);
            ++ready;
            while (ready < count)
                std::this_thread::yield();

            processor->loadMidiSong ("Sigrun.mid");
            const auto& timing = Engine::DemoSongs::getTiming (0);
            for (const auto& change : Engine::DemoSongs::getControllerTable())
                if (change.time != Engine::DemoSongs::timeOf (change, timing))
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0) << "no processor saw an entry still unconverted";
}

TEST (DemoSongs, AnUnknownSongChangesNothingAndAnUnreadableOneLeavesNoSong)
{
    InstrumentProcessor p;
    p.processor.setSongIndex (2);
    p.processor.loadMidiSong ("Popcorn.mid");
    const int tracks = p.processor.getSong().getNumTracks();
    ASSERT_GE (tracks, 2);

    for (const char* name : { "NoSuchSong.mid", "metronome.wav", (const char*) nullptr })
    {
        p.processor.loadMidiSong (name);
        EXPECT_EQ (p.processor.getSong().getNumTracks(), tracks);
    }

    juce::MemoryInputStream garbage ("MThd but nothing after it", 25, false);
    EXPECT_FALSE (p.processor.readSong (garbage));
    EXPECT_EQ (p.processor.getSong().getNumTracks(), 0);
}

namespace
{
// A host that records the control values the processor sets, as the host parameters did.
class RecordingHost final : public Engine::NullPlugin
{
public:
    explicit RecordingHost (std::vector<std::pair<int, float>>& into)
        : Engine::NullPlugin ("MySynth", false, false), changes (into)
    {}

    void setControlValue (int index, float value, bool normalised) override
    {
        EXPECT_TRUE (normalised);
        changes.push_back ({ index, value });
    }

private:
    std::vector<std::pair<int, float>>& changes;
};

struct RecordedInstrument
{
    juce::ScopedJuceInitialiser_GUI juce;
    EmptyUserFolders folders;
    std::vector<std::pair<int, float>> changes;
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeInstrument,
                                             {},
                                             [this] (const juce::String&) -> std::unique_ptr<Engine::IPlugin> {
                                                 return std::make_unique<RecordingHost> (changes);
                                             } };
};
} // namespace

TEST (DemoSongs, AJumpToABarOfTheSecondSongPlacesTheSongAndItsAccompanimentAtThatBarsStart)
{
    InstrumentProcessor instrument;
    auto& processor = instrument.processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.setSongIndex (1);
    processor.loadMidiSong (Engine::DemoSongs::getFileName (1));
    ASSERT_TRUE (processor.loadAccompaniment (Engine::DemoSongs::getAccompaniment (1)));
    // The recording lasts the song's 115 bars of six sixteenths at 65 quarter notes a minute,
    // and its last notes' decay.
    EXPECT_NEAR (processor.getTestTransport().getLengthInSeconds(), 115 * 6 * (60.0 / 65.0 / 4.0) + 2.0, 0.2);

    processor.startTestSource();
    processor.setSongPosition (10);
    const double seconds = 9 * 6 * (60.0 / 65.0 / 4.0);
    EXPECT_NEAR (processor.songPosition.load(), seconds, 1e-5);
    EXPECT_NEAR ((double) processor.songSamplePosition.load(), seconds * 48000.0, 1.0);
    EXPECT_NEAR (processor.getTestTransport().getCurrentPosition(), seconds, 0.01);
    EXPECT_TRUE (processor.isTestSourcePlaying()) << "a source that played plays on from the bar";
    EXPECT_TRUE (processor.seekRequested.load());

    processor.stopTestSource();
    processor.setSongPosition (1);
    EXPECT_EQ (processor.songPosition.load(), 0.0);
    EXPECT_FALSE (processor.isTestSourcePlaying()) << "a stopped source stays stopped";
    processor.releaseResources();
}

TEST (DemoSongs, OnlyTheSecondSongHasAnAccompanimentAndTheOthersLeaveNoSource)
{
    InstrumentProcessor instrument;
    for (int song = 0; song < Engine::DemoSongs::numSongs; ++song)
        EXPECT_EQ (instrument.processor.loadAccompaniment (Engine::DemoSongs::getAccompaniment (song)), song == 1)
            << "song " << song;
    EXPECT_EQ (instrument.processor.getTestTransport().getLengthInSeconds(), 0.0);
}

TEST (DemoSongs, AJumpInTheFirstSongReplaysItsControllerChangesBeforeThatBar)
{
    RecordedInstrument instrument;
    auto& processor = instrument.processor;
    processor.setSongIndex (0);
    processor.loadMidiSong (Engine::DemoSongs::getFileName (0));

    processor.setSongPosition (1);
    EXPECT_TRUE (instrument.changes.empty()) << "nothing lies before the first bar";

    processor.setSongPosition (3);
    const auto table = Engine::DemoSongs::getControllerTable();
    const auto before = std::count_if (table.begin(), table.end(), [] (const auto& c) { return c.bar < 3; });
    ASSERT_EQ ((long) instrument.changes.size(), (long) before);

    // The last change of each parameter before bar 3, as the song's performance has them:
    // parameter 8 is 80 in the second bar (read as x / 127); parameter 7 climbs by 2 a beat
    // from 20 through each phrase, to 20 + 2 x 17 = 54 on the second bar's last beat (read
    // as a percentage).
    std::map<int, float> last;
    for (const auto& [index, value] : instrument.changes)
    {
        EXPECT_TRUE (index >= 5 && index <= 8) << index;
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
        last[index] = value;
    }
    EXPECT_FLOAT_EQ (last[8], 80.0f / 127.0f);
    EXPECT_FLOAT_EQ (last[7], 0.54f);
    EXPECT_EQ (last.size(), 4u);

    // The second song has no table: a jump sets nothing.
    instrument.changes.clear();
    processor.setSongIndex (1);
    processor.setSongPosition (20);
    EXPECT_TRUE (instrument.changes.empty());
}
