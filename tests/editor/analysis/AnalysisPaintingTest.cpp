// What the analysis views paint, probed in pictures painted from a real analysis fed through
// its ring: the waiting text, a paused picture kept, a spectrum peak at its place and level,
// the debug colour, the hover's harmonics and a latched scope standing still.
#include "AnalysisFixture.h"

#include "editor/analysis/AnalysisLayout.h"
#include "editor/analysis/AnalysisMapping.h"
#include "editor/analysis/AnalysisPainter.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <optional>

using Ui::AnalysisPainter;
using Ui::BelmorAnalysis;

namespace
{
// Every picture, plot area and pixel probe in this file uses this size.
constexpr int width = 640, height = 320;
// Paint fills with this background, and the first test checks that corners left unpainted keep it
// exactly.
const juce::Colour background (0xff17191d);

struct PaintFixture : AnalysisFixture
{
    // Each call paints into a fresh cleared software image covering the whole area, so two calls
    // can be compared pixel for pixel.
    juce::Image paint (int index, std::optional<AnalysisPainter::Hover> hover = {})
    {
        juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        painter.paint (g, analysis, index, { 0, 0, width, height }, background, hover);
        return image;
    }

    // The plot area comes from the same layout inputs paint uses (settings, hop, sample rate and
    // bounds), so probes land where the painter drew.
    juce::Rectangle<float> plot (int index) const
    {
        return Ui::AnalysisLayout::plotArea (index, analysis.getSettings (index), analysis.getHop(),
                                             analysis.getSampleRate(), { 0, 0, width, height });
    }

    // The frequency maps to a fraction of the plot's width with the spectrum view's own axis and
    // zoom, then shifts by the plot's left edge.
    float xOf (double frequency) const
    {
        const auto& s = analysis.getSettings (BelmorAnalysis::spectrumView);
        const auto p = plot (BelmorAnalysis::spectrumView);
        return p.getX()
            + (float) Ui::AnalysisMapping::positionOf (frequency, s.frequencyAxis, analysis.getSampleRate(), s.zoom)
            * p.getWidth();
    }

    AnalysisPainter painter;
};

// The curve is recognised by channel thresholds instead of an exact colour, so blended edge pixels
// count too.
bool isOutputColour (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 150 && c.getGreen() > 150; }

// Alpha is ignored; a pixel counts when red, green and blue each lie within the tolerance. The
// area's right and bottom edges are excluded.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

::testing::AssertionResult sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // The first differing pixel is reported with its coordinates, and the comparison stops there.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "pixels differ at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (AnalysisPainting, AViewNotFedShowsWaitingForAudioOnItsBackground)
{
    // Only the scope is shown while audio plays, so the spectrum view is never fed and must paint
    // its waiting state.
    PaintFixture f;
    f.show (BelmorAnalysis::scopeView);
    f.play (4800, sineAt (1000.0));
    const auto image = f.paint (BelmorAnalysis::spectrumView);

    EXPECT_EQ (image.getPixelAt (3, 3), background);
    EXPECT_EQ (image.getPixelAt (width - 3, height - 3), background);
    // The waiting text is looked for in a 160 × 20 box at the centre of the picture.
    const juce::Rectangle<int> centre (width / 2 - 80, height / 2 - 10, 160, 20);
    EXPECT_GT (countNear (image, centre, juce::Colour (0xffd3d3d3), 8), 20) << "no light grey text";
    EXPECT_EQ (countNear (image, image.getBounds(), juce::Colour (0xff47d7ff), 40), 0) << "a curve while unfed";
}

TEST (AnalysisPainting, ASpectrumDrawsAFullScaleKilohertzPeakAtItsPlaceAtTheTop)
{
    PaintFixture f;
    f.analysis.getSettings (BelmorAnalysis::spectrumView).fftWindow = 13; // flat top: the level holds between bins
    f.show (BelmorAnalysis::spectrumView);
    // One second of a full-scale (amplitude 1.0) 1 kHz sine, so its peak should reach 0 dBFS.
    f.play (48000, sineAt (1000.0, 48000.0, 1.0f));
    ASSERT_TRUE (f.analysis.hasSpectrum());
    const auto image = f.paint (BelmorAnalysis::spectrumView);
    const auto plot = f.plot (BelmorAnalysis::spectrumView).getSmallestIntegerContainer();
    TestSupport::keepScreenshot (image, "editor", "analysis-spectrum-1khz");

    // The columns where the curve comes within a pixel of its highest point: the peak.
    std::vector<int> tops ((size_t) width, height);
    // Both highest and tops start at height, meaning no curve pixel was found; a column left at
    // height never joins the peak.
    int highest = height;
    // Each column is scanned downward, and its first output-coloured pixel is the top of the curve
    // there.
    for (int x = plot.getX(); x < plot.getRight(); ++x)
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            if (isOutputColour (image.getPixelAt (x, y)))
            {
                tops[(size_t) x] = y;
                highest = juce::jmin (highest, y);
                break;
            }
    double sum = 0.0;
    int columns = 0;
    // Columns within one pixel of the highest point are averaged; the mean x must fall within a
    // pixel of 1 kHz's position.
    for (int x = plot.getX(); x < plot.getRight(); ++x)
        if (tops[(size_t) x] <= highest + 1)
        {
            sum += x;
            ++columns;
        }
    ASSERT_GT (columns, 0);
    EXPECT_NEAR (sum / columns, f.xOf (1000.0), 1.0) << "the peak's columns";
    EXPECT_NEAR (highest, f.plot (BelmorAnalysis::spectrumView).getY(), 1.5) << "0 dBFS is the plot's top";
}

TEST (AnalysisPainting, TheDebugSignalDrawsInItsOwnColourAtItsLevel)
{
    PaintFixture f;
    f.analysis.getSettings (BelmorAnalysis::spectrumView).fftWindow = 13;
    f.show (BelmorAnalysis::spectrumView);
    // The output is a quiet 200 Hz (0.1) and the debug a 3 kHz sine at 0.5, so the two peaks sit
    // far apart.
    f.play (48000, sineAt (200.0, 48000.0, 0.1f), sineAt (3000.0, 48000.0, 0.5f));
    ASSERT_TRUE (f.analysis.hasDebug());
    const auto image = f.paint (BelmorAnalysis::spectrumView);
    const auto plot = f.plot (BelmorAnalysis::spectrumView);
    TestSupport::keepScreenshot (image, "editor", "analysis-spectrum-debug");

    const juce::Colour debug (0xffffcf56);
    // The debug curve must match its colour exactly, while the "DEBUG" label in the top-left 120 ×
    // 20 corner may be blended by up to 30 per channel.
    EXPECT_GT (countNear (image, plot.getSmallestIntegerContainer(), debug, 0), 20) << "no debug curve";
    EXPECT_GT (countNear (image, { 0, 0, 120, 20 }, debug, 30), 5) << "no \"DEBUG\"";

    // Half of full scale, -6 dB on the -90 dB range, at 3 kHz.
    const int x = juce::roundToInt (f.xOf (3000.0));
    // The topmost pixel of exactly the debug colour is searched for in the three columns around 3
    // kHz.
    int top = -1;
    for (int y = (int) plot.getY(); y < (int) plot.getBottom() && top < 0; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.getPixelAt (x + dx, y) == debug)
                top = y;
    // The level is 1 + 20·log10(0.5) / 90 ≈ 1 − 6.02 / 90 ≈ 0.933 of the plot's height, measured
    // up from its bottom.
    const double level = 1.0 + 20.0 * std::log10 (0.5) / 90.0;
    EXPECT_NEAR (top, plot.getBottom() - level * plot.getHeight(), 2.0);
}

TEST (AnalysisPainting, APausedViewKeepsItsPictureUnderPaused)
{
    PaintFixture f;
    f.show (BelmorAnalysis::spectrumView);
    f.play (24000, sineAt (1000.0));
    const auto before = f.paint (BelmorAnalysis::spectrumView);

    // Choice 2 on the spectrum view must be accepted; after it the 5 kHz audio must leave the plot
    // unchanged.
    ASSERT_TRUE (f.analysis.choose (BelmorAnalysis::spectrumView, 2));
    f.play (24000, sineAt (5000.0));
    const auto paused = f.paint (BelmorAnalysis::spectrumView);

    const auto plot = f.plot (BelmorAnalysis::spectrumView).getSmallestIntegerContainer();
    // The plot and its labels below; only the texts above change.
    EXPECT_TRUE (sameIn (before, paused, { 0, plot.getY(), width, height - plot.getY() }));
    // "PAUSED" is looked for as near-white pixels in a 50 × 16 box at the top left; the picture
    // from before the choice has none there.
    EXPECT_GT (countNear (paused, { 6, 3, 50, 16 }, juce::Colours::white, 120), 5) << "no \"PAUSED\"";
    EXPECT_EQ (countNear (before, { 6, 3, 50, 16 }, juce::Colours::white, 120), 0);
}

TEST (AnalysisPainting, HoveringTheSpectrumAt440HzDrawsItsHarmonicsUpTo2200Hz)
{
    PaintFixture f;
    f.show (BelmorAnalysis::spectrumView);
    // At 0.001, about −60 dB, the curve stays low in the plot, away from the row near the top
    // where the harmonic lines are probed.
    f.play (24000, sineAt (100.0, 48000.0, 0.001f));
    const auto plot = f.plot (BelmorAnalysis::spectrumView);
    const auto plain = f.paint (BelmorAnalysis::spectrumView);
    // The hover sits at 440 Hz, 100 pixels below the plot's top.
    const auto hovered = f.paint (BelmorAnalysis::spectrumView,
                                  AnalysisPainter::Hover { f.xOf (440.0), plot.getY() + 100.0f });
    TestSupport::keepScreenshot (hovered, "editor", "analysis-spectrum-hover");

    // The probe row is 5 pixels below the plot's top; harmonics 2 to 5 must each brighten it by
    // more than 0.02.
    const int y = (int) plot.getY() + 5;
    for (const double harmonic : { 880.0, 1320.0, 1760.0, 2200.0 })
    {
        const int x = juce::roundToInt (f.xOf (harmonic));
        EXPECT_GT (hovered.getPixelAt (x, y).getBrightness(), plain.getPixelAt (x, y).getBrightness() + 0.02f)
            << "no line at " << harmonic << " Hz";
    }
    // At the sixth harmonic, 2640 Hz, the hovered and plain pictures must match exactly, so lines
    // stop after 2200 Hz.
    const int sixth = juce::roundToInt (f.xOf (2640.0));
    EXPECT_EQ (hovered.getPixelAt (sixth, y), plain.getPixelAt (sixth, y)) << "a sixth harmonic";
}

TEST (AnalysisPainting, AKilohertzSineLatchedOnItsZeroCrossingStandsStillInTheScope)
{
    PaintFixture f;
    f.analysis.getSettings (BelmorAnalysis::scopeView).latch = Ui::AnalysisSettings::outputZeroCrossing;
    f.show (BelmorAnalysis::scopeView);
    // A 1 kHz period is 48 frames, and 801 = 16 × 48 + 33, so each tick ends at a different phase;
    // only the latch can keep the trace still.
    f.play (9600, sineAt (1000.0), {}, 801);
    const auto first = f.paint (BelmorAnalysis::scopeView);
    TestSupport::keepScreenshot (first, "editor", "analysis-scope-latched");
    // At least 50 pixels must be exactly the curve colour, so the still picture is not merely an
    // empty plot.
    EXPECT_GT (countNear (first, f.plot (0).getSmallestIntegerContainer(), juce::Colour (0xff47d7ff), 0), 50);

    for (int i = 0; i < 10; ++i)
    {
        // Each round's step of 801 + 7·i frames moves the phase again, and every paint must match
        // the first pixel for pixel.
        f.play (801 + 7 * i, sineAt (1000.0), {}, 801 + 7 * i);
        EXPECT_TRUE (sameIn (first, f.paint (BelmorAnalysis::scopeView), first.getBounds())) << "paint " << i;
    }
}

TEST (AnalysisPainting, TheSonogramShowsItsColumnsUnderItsGrid)
{
    PaintFixture f;
    f.show (BelmorAnalysis::sonogramView);
    f.play (48000, sineAt (1000.0, 48000.0, 0.5f));
    // One second of audio must fill more than 10 sonogram columns before the picture means
    // anything.
    ASSERT_GT (f.analysis.getSonogramFilledColumns(), 10);
    const auto image = f.paint (BelmorAnalysis::sonogramView);
    TestSupport::keepScreenshot (image, "editor", "analysis-sonogram");

    // The newest columns sit at the plot's right; the 1 kHz row is bright there.
    const auto plot = f.plot (BelmorAnalysis::sonogramView);
    const auto& s = f.analysis.getSettings (BelmorAnalysis::sonogramView);
    // Frequency runs upward in the sonogram, so 1 kHz's row is measured from the plot's bottom.
    const float y = plot.getBottom()
        - (float) Ui::AnalysisMapping::positionOf (1000.0, s.frequencyAxis, 48000.0, s.zoom) * plot.getHeight();
    // The probe column is 3 pixels inside the plot's right edge, among the newest columns.
    const int x = (int) plot.getRight() - 3;
    int brightestY = 0;
    for (int row = (int) plot.getY(); row < (int) plot.getBottom(); ++row)
        if (image.getPixelAt (x, row).getBrightness() > image.getPixelAt (x, brightestY).getBrightness())
            brightestY = row;
    EXPECT_NEAR (brightestY, y, 3.0);
    EXPECT_GT (image.getPixelAt (x, brightestY).getBrightness(), 0.5f);
    // Near the top of the plot there is no signal, so that pixel must stay dark (brightness below
    // 0.3).
    EXPECT_LT (image.getPixelAt ((int) plot.getRight() - 3, (int) plot.getY() + 3).getBrightness(), 0.3f);
}
