// The analysis on a synthetic ring: what it drains, when it computes spectra, how it smooths
// them and keeps trails, what clears it, how it paints sonogram columns, when it repaints,
// and what each menu choice does to it.
#include "AnalysisFixture.h"

#include "editor/analysis/AnalysisMapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

using Ui::BelmorAnalysis;

namespace
{
const RingWriter::Signal silence = [] (std::uint64_t) { return 0.0f; };

/** The row whose pixel is brightest in a sonogram column. */
int brightestRow (const juce::Image& picture, int column)
{
    int best = 0;
    // Starting below any perceived brightness means row 0 is taken on a flat column, and because
    // only a strictly brighter pixel replaces it, a tie keeps the upper row.
    float brightest = -1.0f;
    for (int row = 0; row < picture.getHeight(); ++row)
    {
        const float b = picture.getPixelAt (column, row).getPerceivedBrightness();
        if (b > brightest)
        {
            brightest = b;
            best = row;
        }
    }
    return best;
}
} // namespace

// Each index must start on a 64-byte boundary, and the two must lie at least 64 bytes apart. Both
// must come after the record array, before enabled and dropped, and be 4 bytes wide.
TEST (AnalysisRingLayout, KeepsTheReadAndWriteIndicesOnCacheLinesOfTheirOwn)
{
    const auto ring = std::make_unique<Engine::AnalysisRing>();
    const auto read = reinterpret_cast<std::uintptr_t> (&ring->readIndex);
    const auto write = reinterpret_cast<std::uintptr_t> (&ring->writeIndex);
    EXPECT_GE (write - read, 64u);
    EXPECT_EQ (read % 64, 0u);
    EXPECT_EQ (write % 64, 0u);
    // The fields keep their order after the records.
    EXPECT_GE (read, reinterpret_cast<std::uintptr_t> (&ring->records[Engine::AnalysisRing::capacity]));
    EXPECT_LT (write, reinterpret_cast<std::uintptr_t> (&ring->enabled));
    EXPECT_LT (reinterpret_cast<std::uintptr_t> (&ring->enabled), reinterpret_cast<std::uintptr_t> (&ring->dropped));
    EXPECT_EQ (sizeof (ring->readIndex), 4u);
    EXPECT_EQ (sizeof (ring->writeIndex), 4u);
}

// All three views share the same defaults except amplitudeRange, which is 0 for view 0 and 3 for
// views 1 and 2. Before any record arrives, no view is active and the rate is 44100.
TEST (BelmorAnalysis, StartsWithTheDefaultSettingsAndAScopeOnALinearRange)
{
    AnalysisFixture f;
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = f.analysis.getSettings (i);
        EXPECT_EQ (s.frequencyAxis, 2);
        EXPECT_EQ (s.amplitudeRange, i == 0 ? 0 : 3);
        EXPECT_EQ (s.fftSize, 2048);
        EXPECT_EQ (s.fftWindow, 1);
        EXPECT_EQ (s.latch, 1);
        EXPECT_EQ (s.timeSpanMs, 20.0);
        EXPECT_EQ (s.zoom, 1.0f);
        EXPECT_EQ (s.smoothingSeconds, 0.06f);
        EXPECT_TRUE (s.gridLines && s.colourSonogram && ! s.normalise && ! s.pause);
    }
    EXPECT_EQ (f.analysis.getActiveView(), -1);
    EXPECT_EQ (f.analysis.getRefreshRate(), 60);
    EXPECT_EQ (f.analysis.getSampleRate(), 44100.0);
}

// While no view shows, the ring's enabled flag stays false, but each tick still consumes whatever
// waits without keeping it. When several views show, the highest index that also has an area
// becomes the active one.
TEST (BelmorAnalysis, FeedsTheHighestShowingViewAndWantsTheRingOnlyWhileOneShows)
{
    AnalysisFixture f;
    f.tick();
    EXPECT_FALSE (f.ring->enabled.load());

    // Nothing shows: whatever waits is dropped.
    f.writer.write (500, silence);
    f.tick();
    EXPECT_EQ (f.writer.waiting(), 0u);
    EXPECT_EQ (f.analysis.getHistoryCount(), 0);

    // Views 0 and 1 both show here, and view 1 wins as the higher index.
    f.views[0].showing = f.views[1].showing = true;
    f.tick();
    EXPECT_TRUE (f.ring->enabled.load());
    EXPECT_EQ (f.analysis.getActiveView(), 1);

    // A view without an area does not count.
    f.views[1].area = false;
    // With view 1 out, view 0 takes over, and every one of the 1600 played samples reaches the
    // history.
    f.play (1600, sineAt (1000.0));
    EXPECT_EQ (f.analysis.getActiveView(), 0);
    EXPECT_EQ (f.analysis.getHistoryCount(), 1600);

    // Hiding every view drops the wish and the history; showing one again starts empty.
    f.show (-1);
    f.tick();
    EXPECT_FALSE (f.ring->enabled.load());
    EXPECT_EQ (f.analysis.getActiveView(), -1);
    EXPECT_EQ (f.analysis.getHistoryCount(), 0);
    f.writer.write (300, silence);
    f.tick();
    EXPECT_EQ (f.writer.waiting(), 0u);

    // After re-showing, the history is empty and there is no spectrum, so nothing kept from before
    // the hide survives.
    f.show (2);
    f.tick();
    EXPECT_TRUE (f.ring->enabled.load());
    EXPECT_EQ (f.analysis.getHistoryCount(), 0);
    EXPECT_FALSE (f.analysis.hasSpectrum());
}

TEST (BelmorAnalysis, ComputesASpectrumEvery800SamplesAt48kHz60HzAnd2048)
{
    struct Case
    {
        int fftSize;
        double rate;
        int hop;
    };
    // The expected hops fit rate / 60 unless a quarter of the transform is larger. For example,
    // 48000 / 60 = 800, 44100 / 60 = 735 and 192000 / 60 = 3200, while 8192 / 4 = 2048 beats 800.
    for (const auto& c : { Case { 2048, 48000.0, 800 }, Case { 8192, 48000.0, 2048 }, Case { 2048, 44100.0, 735 },
                           Case { 256, 192000.0, 3200 } })
    {
        AnalysisFixture f;
        f.analysis.getSettings (1).fftSize = c.fftSize;
        f.writer.rate = c.rate;
        f.show (1);
        f.tick();
        EXPECT_EQ (f.analysis.getPreparedFftSize(), c.fftSize);

        const int frames = 48000;
        // The empty third argument leaves out the debug signal.
        f.play (frames, sineAt (1000.0, c.rate), {}, 400);
        EXPECT_EQ (f.analysis.getHop(), c.hop) << c.fftSize << " at " << c.rate;
        // The first when the history holds a whole transform, then one every hop.
        const int first = std::max (c.fftSize, c.hop);
        EXPECT_EQ (f.analysis.getSpectraComputed(), 1 + (frames - first) / c.hop) << c.fftSize << " at " << c.rate;
        // writer.position is one past the last written position, so the last kept position is one
        // below it.
        EXPECT_EQ (f.analysis.getLastPosition(), f.writer.position - 1);
    }
}

// Two kinds of break are tested: a jump of 64 positions and a new sample rate. Either must discard
// everything, so afterwards only the 100 new samples remain, with no spectrum, no trail and a zero
// smoothed bin.
TEST (BelmorAnalysis, AGapInPositionsOrARateChangeClearsHistorySpectraAndTrails)
{
    for (const bool rateChange : { false, true })
    {
        AnalysisFixture f;
        f.show (1);
        f.play (48000, sineAt (1000.0));
        ASSERT_TRUE (f.analysis.hasSpectrum());
        // 58 spectra contain 14 fourth spectra, and the trail count is capped at six.
        ASSERT_EQ (f.analysis.getTrailCount(), 6);

        if (rateChange)
            f.writer.rate = 44100.0;
        else
            f.writer.position += 64; // a skipped block
        f.writer.write (100, sineAt (1000.0));
        f.tick();

        EXPECT_EQ (f.analysis.getHistoryCount(), 100) << rateChange;
        EXPECT_FALSE (f.analysis.hasSpectrum());
        EXPECT_EQ (f.analysis.getTrailCount(), 0);
        // Bin 43 holds 1 kHz here, since 1000 / (48000 / 2048) ≈ 42.7 rounds to 43.
        EXPECT_EQ (f.analysis.getSmoothedOutput()[43], 0.0f);
        // The analysis adopts the writer's rate: 44100 in the rate case and 48000 in the gap case.
        EXPECT_EQ (f.analysis.getSampleRate(), f.writer.rate);
    }
}

TEST (BelmorAnalysis, SmoothsEachSpectrumTowardsTheNewOneByItsFactor)
{
    AnalysisFixture f;
    f.show (1);
    // The first spectrum is taken whole.
    f.play (2048, sineAt (1500.0), {}, 2048);
    ASSERT_EQ (f.analysis.getSpectraComputed(), 1);
    const int bin = 64; // 1500 Hz at 48 kHz in 2048
    EXPECT_EQ (f.analysis.getSmoothedOutput()[bin], f.analysis.getOutputMagnitudes()[bin]);
    EXPECT_NEAR (f.analysis.getSmoothedOutput()[bin], 0.5, 1e-3);

    // Then each spectrum moves the smoothed value by a = 1 - exp (-hop / (s rate)).
    const double a = 1.0 - std::exp (-800.0 / (0.06 * 48000.0));
    double expected = f.analysis.getSmoothedOutput()[bin];
    for (int step = 0; step < 5; ++step)
    {
        // The quarter-amplitude sine keeps each fresh spectrum below the smoothed value, so the
        // smoothed value has to fall towards it step by step.
        f.writer.write (800, sineAt (1500.0, 48000.0, 0.25f));
        f.tick();
        ASSERT_EQ (f.analysis.getSpectraComputed(), 2 + step);
        const double fresh = f.analysis.getOutputMagnitudes()[bin];
        expected += (fresh - expected) * a;
        EXPECT_NEAR (f.analysis.getSmoothedOutput()[bin], expected, 1e-6) << step;
    }

    // Without smoothing every spectrum is taken whole.
    f.analysis.getSettings (1).smoothingSeconds = 0.0f;
    f.writer.write (800, sineAt (1500.0, 48000.0, 0.1f));
    f.tick();
    EXPECT_EQ (f.analysis.getSmoothedOutput()[bin], f.analysis.getOutputMagnitudes()[bin]);
}

TEST (BelmorAnalysis, KeepsAtMostSixTrailsOneEveryFourthSpectrumOldestFirst)
{
    AnalysisFixture f;
    f.show (1);
    // Smoothing is off so that each trail copies exactly the level of the spectrum it was taken
    // from.
    f.analysis.getSettings (1).smoothingSeconds = 0.0f;
    // 1248 silent samples come first, so each following write of 800 completes one more
    // 2048-sample transform. The first write yields spectrum 1, the second spectrum 2, and so on.
    f.play (2048 - 800, silence);

    std::vector<float> snapshots;
    for (int spectrum = 1; spectrum <= 40; ++spectrum)
    {
        // Each spectrum its own level, so each trail tells which spectrum it copied.
        f.writer.write (800, [spectrum] (std::uint64_t) { return 0.01f * (float) spectrum; });
        f.tick();
        ASSERT_EQ (f.analysis.getSpectraComputed(), spectrum);
        // A trail is taken at every fourth spectrum. The count is 1 after spectrum 4 and reaches
        // its cap of 6 at spectrum 24.
        EXPECT_EQ (f.analysis.getTrailCount(), std::min (spectrum / 4, 6)) << spectrum;
        if (spectrum % 4 == 0)
            snapshots.push_back (f.analysis.getSmoothedOutput()[0]);
    }

    ASSERT_EQ (f.analysis.getTrailCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (f.analysis.getTrail (i).output[0], snapshots[snapshots.size() - 6 + (size_t) i]) << i;
    // Only a silent output signal was written, so no trail carries a debug spectrum.
    EXPECT_FALSE (f.analysis.getTrail (5).hasDebug);
}

TEST (BelmorAnalysis, TooMuchBacklogJumpsTheReadIndexAndResetsBothAnalyses)
{
    AnalysisFixture f;
    // A separate analysis is built on the same ring with the main one passed in. The main's tick
    // feeds it, so both histories must follow the same backlog rule.
    Ui::BelmorAnalysis separate (f.ring.get(), &f.analysis);
    FakeAnalysisView separateView;
    separateView.showing = true;
    separate.setView (2, &separateView);

    f.show (1);
    f.play (9600, sineAt (1000.0));
    ASSERT_EQ (f.analysis.getHistoryCount(), 9600);
    ASSERT_EQ (separate.getHistoryCount(), 9600);
    ASSERT_TRUE (f.analysis.hasSpectrum());

    // Up to a tenth of a second (4800 at 48 kHz) is worked through; more jumps ahead.
    f.writer.write (4800, sineAt (1000.0));
    f.tick();
    EXPECT_EQ (f.analysis.getHistoryCount(), 14400);

    // One sample more than the limit makes the read index jump to the write index. Both analyses
    // then restart, holding only the newest 4800 samples, which end at the last written position.
    f.writer.write (4801, sineAt (1000.0));
    const auto write = f.ring->writeIndex.load();
    f.tick();
    EXPECT_EQ (f.ring->readIndex.load(), write);
    EXPECT_EQ (f.analysis.getHistoryCount(), 4800);
    EXPECT_EQ (separate.getHistoryCount(), 4800);
    EXPECT_EQ (f.analysis.getLastPosition(), f.writer.position - 1);
    EXPECT_EQ (separate.getLastPosition(), f.writer.position - 1);
}

TEST (BelmorAnalysis, StoresInfinitiesAndNaNsAsZeroAndKeepsEveryFiniteValue)
{
    const auto fromBits = [] (std::uint32_t bits) {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    };
    const float values[] = { std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             fromBits (0x7f800001u), // a signalling NaN
                             fromBits (0xffc12345u), // a negative NaN with a payload
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::denorm_min(),
                             0.25f };
    const bool finite[] = { false, false, false, false, false, true, true, true };

    AnalysisFixture f;
    f.show (0);
    f.tick();
    // The signal assumes the writer's next position is 1000, so record i holds values[i]. The
    // debug signal is shifted by one, so record i's debug holds values[(i + 1) % 8].
    const auto signal = [&] (std::uint64_t p) { return values[(p - 1000) % 8]; };
    const auto debug = [&] (std::uint64_t p) { return values[(p - 999) % 8]; };
    f.writer.write (8, signal, debug);
    f.tick();

    ASSERT_EQ (f.analysis.getHistoryCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& record = f.analysis.getHistory()[i];
        std::uint32_t stored, expected;
        const float want = finite[i] ? values[i] : 0.0f;
        // The bits are compared instead of the floats, so the stored values must match exactly.
        // The sign of -denorm_min must survive, and the denormal must not be flushed to zero.
        std::memcpy (&stored, &record.output, 4);
        std::memcpy (&expected, &want, 4);
        EXPECT_EQ (stored, expected) << i;
        const float wantDebug = finite[(i + 1) % 8] ? values[(i + 1) % 8] : 0.0f;
        std::memcpy (&stored, &record.debug, 4);
        std::memcpy (&expected, &wantDebug, 4);
        EXPECT_EQ (stored, expected) << i;
        EXPECT_TRUE (record.flag);
    }
}

TEST (BelmorAnalysis, ASonogramColumnLightsTheRowOfA1kHzSineAndLeansTowardsTheDebugColour)
{
    AnalysisFixture f;
    f.show (2);
    f.analysis.getSettings (2).frequencyAxis = 0; // linear: the 1 kHz row is easy to find
    f.play (4800, sineAt (1000.0));
    ASSERT_GT (f.analysis.getSonogramFilledColumns(), 0);

    // The write column is the next one to paint, so the column below it is the one painted last.
    const int column = f.analysis.getSonogramWriteColumn() - 1;
    const int row = brightestRow (f.analysis.getSonogram(), column);
    // Dividing by 383 maps row 0 to the top of the axis at 1.0 and row 383 to 0.0, so higher
    // frequencies sit on higher rows.
    const double position = 1.0 - row / 383.0;
    const double frequency = Ui::AnalysisMapping::frequencyAt (position, 0, 48000.0, 1.0);
    // Converting the row back through the linear axis, the brightest row must land in the 1 kHz
    // bin.
    EXPECT_EQ (Ui::AnalysisMapping::binOf (frequency, 2048, 48000.0), 43) << frequency;
    // The next column is still the background.
    EXPECT_EQ (f.analysis.getSonogram().getPixelAt (column + 1, row).getARGB(), 0xff17191du);

    // Its colour is the level's at the smoothed magnitude, and with a debug signal it leans
    // towards the debug colour by its own level.
    const auto& smoothed = f.analysis.getSmoothedOutput();
    // 3 is view 2's default amplitude range.
    const double level = Ui::AnalysisMapping::displayLevel (smoothed[43], 3, 1.0);
    // true matches colourSonogram, which is on by default.
    EXPECT_EQ (f.analysis.getSonogram().getPixelAt (column, row), Ui::AnalysisMapping::levelColour (level, true));

    // A quarter-amplitude 1 kHz debug signal is added, so the newest column must mix the output's
    // level colour with the debug colour.
    f.play (4800, sineAt (1000.0), sineAt (1000.0, 48000.0, 0.25f));
    ASSERT_TRUE (f.analysis.hasDebug());
    const int last = f.analysis.getSonogramWriteColumn() - 1;
    const double debugLevel = Ui::AnalysisMapping::displayLevel (f.analysis.getSmoothedDebug()[43], 3, 1.0);
    // The debug level must exceed one half, so the lean is large enough to tell apart.
    EXPECT_GT (debugLevel, 0.5);
    EXPECT_EQ (f.analysis.getSonogram().getPixelAt (last, row),
               Ui::AnalysisMapping::withDebug (
                   Ui::AnalysisMapping::levelColour (
                       Ui::AnalysisMapping::displayLevel (f.analysis.getSmoothedOutput()[43], 3, 1.0), true),
                   debugLevel));
}

TEST (BelmorAnalysis, APausedViewStaysActiveKeepsItsPictureAndStopsTheFeed)
{
    AnalysisFixture f;
    f.show (2);
    f.play (9600, sineAt (1000.0));
    const int columns = f.analysis.getSonogramFilledColumns();
    ASSERT_GT (columns, 0);

    // Item 2 toggles pause. While paused, the view stays active but the ring is not wanted,
    // waiting records are dropped, and the sonogram and spectrum are left as they were.
    ASSERT_TRUE (f.analysis.choose (2, 2));
    f.play (4800, sineAt (3000.0));
    EXPECT_EQ (f.analysis.getActiveView(), 2);
    EXPECT_FALSE (f.ring->enabled.load());
    EXPECT_EQ (f.writer.waiting(), 0u);
    EXPECT_EQ (f.analysis.getSonogramFilledColumns(), columns);
    EXPECT_TRUE (f.analysis.hasSpectrum());

    // Going on starts afresh.
    ASSERT_TRUE (f.analysis.choose (2, 2));
    f.tick();
    EXPECT_TRUE (f.ring->enabled.load());
    f.play (800, sineAt (3000.0));
    EXPECT_EQ (f.analysis.getHistoryCount(), 800);
}

TEST (BelmorAnalysis, RepaintsOncePerIntervalOfItsOwnRate)
{
    AnalysisFixture f;
    f.show (1);
    f.tick();
    const int before = f.views[1].repaints;

    // The 60 Hz timer's ticks come 16 or 17 ms apart: each repaints.
    for (int i = 0; i < 30; ++i)
    {
        f.writer.write (800, silence);
        // Even the 16 ms gaps, shorter than 1000 / 60 ≈ 16.7 ms, must each bring a repaint.
        f.now += i % 3 == 0 ? 17.0 : 16.0;
        f.analysis.tick (f.now);
    }
    EXPECT_EQ (f.views[1].repaints - before, 30);

    // A separate window at 30 Hz fed by the 60 Hz timer repaints on every other tick.
    Ui::BelmorAnalysis separate (f.ring.get(), &f.analysis);
    FakeAnalysisView separateView;
    separateView.showing = true;
    separate.setView (1, &separateView);
    // Item 30 sets the separate window to 30 Hz, an interval of about 33.3 ms. Ticks 16 ms apart
    // then repaint on every second tick, 15 of 30.
    ASSERT_TRUE (separate.choose (1, 30));
    // The count is zeroed after the choice, since choose itself repaints.
    separateView.repaints = 0;
    for (int i = 0; i < 30; ++i)
    {
        f.writer.write (800, silence);
        f.now += 16.0;
        f.analysis.tick (f.now);
    }
    EXPECT_EQ (separateView.repaints, 15);
}

TEST (BelmorAnalysis, ASeparateWindowsAnalysisCopiesItsMainAndIsFedByItsTick)
{
    AnalysisFixture f;
    f.analysis.getSettings (1).fftSize = 4096;
    f.show (-1);
    {
        // On construction the separate analysis registers with the main one and copies its
        // settings, here an FFT size of 4096. Its destruction at the end of the scope must
        // unregister it.
        Ui::BelmorAnalysis separate (f.ring.get(), &f.analysis);
        EXPECT_EQ (f.analysis.getSeparate(), &separate);
        EXPECT_EQ (separate.getSettings (1).fftSize, 4096);

        FakeAnalysisView separateView;
        separateView.showing = true;
        separate.setView (1, &separateView);
        f.play (8000, sineAt (1000.0));
        // No main view shows, yet the ring is wanted because the separate window shows. The main's
        // tick feeds only the separate analysis.
        EXPECT_TRUE (f.ring->enabled.load());
        EXPECT_EQ (f.analysis.getHistoryCount(), 0);
        EXPECT_EQ (separate.getHistoryCount(), 8000);
        EXPECT_TRUE (separate.hasSpectrum());

        // Its own tick does nothing: only the main drains the ring.
        f.writer.write (800, silence);
        // The separate analysis's own tick is given a later time but must leave the 800 waiting
        // samples in the ring.
        separate.tick (f.now + 100.0);
        EXPECT_EQ (f.writer.waiting(), 800u);
    }
    EXPECT_EQ (f.analysis.getSeparate(), nullptr);
}

namespace
{
// Each level names what a menu choice throws away: nothing, the spectra and trails while the
// history is kept, or the history as well.
enum class Clears
{
    no,
    history,
    everything
};

struct MenuCase
{
    int view, item;
    // took checks that the choice changed the setting or the analysis as the item should.
    std::function<bool (const Ui::AnalysisSettings&, const BelmorAnalysis&)> took;
    Clears clears;
};

// PrintTo lets gtest name a failing case by its item and view.
void PrintTo (const MenuCase& c, std::ostream* os) { *os << "item " << c.item << " on view " << c.view; }

class MenuChoiceTest : public testing::TestWithParam<MenuCase>
{};
} // namespace

TEST_P (MenuChoiceTest, ChangesItsSettingAndClearsWhatItMust)
{
    const auto& c = GetParam();
    AnalysisFixture f;
    auto& s = f.analysis.getSettings (c.view);
    // A zoom and time span differing from the defaults let item 5 be seen restoring 1 and 20.
    s.zoom = 2.0f;
    s.timeSpanMs = 50.0;
    f.show (1);
    // 9600 samples make sure a spectrum and some trails exist before the choice.
    f.play (9600, sineAt (1000.0));
    ASSERT_TRUE (f.analysis.hasSpectrum());
    ASSERT_GT (f.analysis.getTrailCount(), 0);
    const int repaints = f.views[0].repaints + f.views[2].repaints;

    ASSERT_TRUE (f.analysis.choose (c.view, c.item));
    EXPECT_TRUE (c.took (s, f.analysis));
    // Each choice must repaint views 0 and 2 once each.
    EXPECT_EQ (f.views[0].repaints + f.views[2].repaints, repaints + 2);
    EXPECT_EQ (f.analysis.hasSpectrum(), c.clears == Clears::no);
    EXPECT_EQ (f.analysis.getTrailCount() > 0, c.clears == Clears::no);
    // The history keeps all 9600 samples unless the choice clears everything.
    EXPECT_EQ (f.analysis.getHistoryCount(), c.clears == Clears::everything ? 0 : 9600);
}

INSTANTIATE_TEST_SUITE_P (
    Items, MenuChoiceTest,
    testing::Values (
        MenuCase { 1, 1, [] (auto& s, auto&) { return ! s.gridLines; }, Clears::no },
        MenuCase { 1, 2, [] (auto& s, auto& a) { return s.pause && ! a.isStarted(); }, Clears::no },
        MenuCase { 1, 3, [] (auto& s, auto&) { return s.normalise; }, Clears::history },
        MenuCase { 2, 4, [] (auto& s, auto&) { return ! s.colourSonogram; }, Clears::history },
        MenuCase { 1, 5, [] (auto& s, auto&) { return s.zoom == 1.0f && s.timeSpanMs == 20.0; }, Clears::everything },
        MenuCase { 1, 30, [] (auto&, auto& a) { return a.getRefreshRate() == 30; }, Clears::history },
        MenuCase { 0, 104, [] (auto& s, auto&) { return s.amplitudeRange == 4; }, Clears::history },
        MenuCase { 0, 203, [] (auto& s, auto&) { return s.latch == 3; }, Clears::no },
        MenuCase { 0, 216, [] (auto& s, auto&) { return s.timeSpanMs == 500.0; }, Clears::no },
        MenuCase { 1, 301, [] (auto& s, auto&) { return s.frequencyAxis == 1 && s.zoom == 1.0f; }, Clears::history },
        MenuCase { 1, 413, [] (auto& s, auto&) { return s.fftWindow == 13; }, Clears::history },
        MenuCase { 2, 516, [] (auto& s, auto&) { return s.fftSize == 65536; }, Clears::history },
        MenuCase { 1, 603, [] (auto& s, auto&) { return s.smoothingSeconds == 0.18f; }, Clears::history }));

TEST (BelmorAnalysis, LeavesTheWindowsItemsToTheWindowAndWheelsWithinTheirLimits)
{
    AnalysisFixture f;
    // Items 6, 7 and 700 belong to the window, so choose returns false and changes nothing.
    EXPECT_FALSE (f.analysis.choose (1, 6));
    EXPECT_FALSE (f.analysis.choose (1, 7));
    EXPECT_FALSE (f.analysis.choose (1, 700)); // only a separate window's

    for (int i = 0; i < 50; ++i)
        f.analysis.wheel (1, true);
    // Fifty steps up must stop at the cap of 50, and one step down divides by 1.1.
    EXPECT_EQ (f.analysis.getSettings (1).zoom, 50.0f);
    f.analysis.wheel (1, false);
    EXPECT_NEAR (f.analysis.getSettings (1).zoom, 50.0f / 1.1f, 1e-4);
    for (int i = 0; i < 40; ++i)
        f.analysis.wheel (0, true);
    // Forty wheel steps from 20 ms in either direction reach the time span's limits of 2 ms and
    // 1000 ms.
    EXPECT_EQ (f.analysis.getSettings (0).timeSpanMs, 2.0);
    for (int i = 0; i < 40; ++i)
        f.analysis.wheel (0, false);
    EXPECT_EQ (f.analysis.getSettings (0).timeSpanMs, 1000.0);
}

TEST (BelmorAnalysis, ChoosingAnotherFftSizeOrWindowPreparesItAtTheNextTick)
{
    AnalysisFixture f;
    f.show (1);
    f.play (4800, sineAt (1000.0));
    ASSERT_EQ (f.analysis.getPreparedFftSize(), 2048);
    // The new size (4096) and window (9) are only recorded here, and they take effect at the next
    // tick.
    ASSERT_TRUE (f.analysis.choose (1, 512));
    ASSERT_TRUE (f.analysis.choose (1, 409));
    f.play (4800, sineAt (1000.0));
    EXPECT_EQ (f.analysis.getPreparedFftSize(), 4096);
    EXPECT_EQ (f.analysis.getPreparedWindow(), 9);
    // 2049 is 4096 / 2 + 1 bins, and the hop of 1024 is 4096 / 4, which exceeds 48000 / 60.
    EXPECT_EQ (f.analysis.getSmoothedOutput().size(), 2049u);
    EXPECT_EQ (f.analysis.getHop(), 1024);
}

TEST (BelmorAnalysis, RunsTheTimerAtTheLargerRateWhileTheSeparateWindowShows)
{
    AnalysisFixture f;
    ASSERT_TRUE (f.analysis.choose (1, 30));
    f.analysis.updateTimerRate();
    Ui::BelmorAnalysis separate (f.ring.get(), &f.analysis);
    FakeAnalysisView separateView;
    // The separate view is not showing yet, so only the main's 30 Hz counts.
    separate.setView (1, &separateView);
    ASSERT_TRUE (separate.choose (1, 60));
    EXPECT_EQ (separate.getRefreshRate(), 60);
    // Hidden, the window does not count.
    f.analysis.updateTimerRate();
    EXPECT_EQ (f.analysis.getRefreshRate(), 30);
    // Intervals are whole milliseconds: 1000 / 30 gives 33 and 1000 / 60 gives 16.
    EXPECT_EQ (f.analysis.getTimerIntervalMs(), 33);
    separateView.showing = true;
    f.analysis.updateTimerRate();
    EXPECT_EQ (f.analysis.getTimerIntervalMs(), 16);
    separateView.showing = false;
    f.analysis.updateTimerRate();
    EXPECT_EQ (f.analysis.getTimerIntervalMs(), 33);
}
