// The mappings the analysis views share, against the Python reference: frequency and
// position on the four axes with zoom, display levels, normalisation gains and the
// sonogram's colours.
#include "AnalysisReference.h"

#include "editor/analysis/AnalysisMapping.h"

#include <gtest/gtest.h>

#include <cmath>

using Ui::AnalysisMapping;

// Each "frequency" reference line gives the axis, the sample rate in Hz, the zoom, a position and
// the expected frequency, in that order. The tolerance is relative, 1e-9 times the larger of 1 and
// the expected value, so high frequencies may differ by more than 1e-9 Hz.
TEST (AnalysisMapping, FrequencyAndPositionFollowTheReferenceOnEveryAxisWithZoom)
{
    const auto& frequencies = AnalysisReference::lines ("frequency");
    const auto& positions = AnalysisReference::lines ("position");
    ASSERT_FALSE (frequencies.empty());
    ASSERT_FALSE (positions.empty());

    for (const auto& w : frequencies)
    {
        const double expected = std::stod (w[4]);
        EXPECT_NEAR (
            AnalysisMapping::frequencyAt (std::stod (w[3]), std::stoi (w[0]), std::stod (w[1]), std::stod (w[2])),
            expected, 1e-9 * std::max (1.0, expected))
            << "axis " << w[0] << " at " << w[1] << " Hz, zoom " << w[2] << ", position " << w[3];
    }

    // The "position" lines use the same layout with a frequency in the fourth field, and the
    // expected position is compared with a plain 1e-9 tolerance.
    for (const auto& w : positions)
        EXPECT_NEAR (
            AnalysisMapping::positionOf (std::stod (w[3]), std::stoi (w[0]), std::stod (w[1]), std::stod (w[2])),
            std::stod (w[4]), 1e-9)
            << "axis " << w[0] << " at " << w[1] << " Hz, zoom " << w[2] << ", frequency " << w[3];
}

// A round trip needs no reference: every position from 0 to 1 in steps of 0.125 (nine points, each
// exact in binary) on the four axes at zoom 1 and 3 must come back from its frequency.
TEST (AnalysisMapping, PositionUndoesFrequencyWithinEachAxissRange)
{
    for (int axis = 0; axis < 4; ++axis)
        for (const double zoom : { 1.0, 3.0 })
            for (double p = 0.0; p <= 1.0; p += 0.125)
            {
                const double f = AnalysisMapping::frequencyAt (p, axis, 48000.0, zoom);
                EXPECT_NEAR (AnalysisMapping::positionOf (f, axis, 48000.0, zoom), p, 1e-9)
                    << "axis " << axis << ", zoom " << zoom;
            }
}

TEST (AnalysisMapping, DisplayLevelsFollowTheReferenceOnEveryRange)
{
    const auto& lines = AnalysisReference::lines ("level");
    ASSERT_FALSE (lines.empty());

    // Each "level" line holds the range, the gain, the value and the expected display level.
    for (const auto& w : lines)
        EXPECT_NEAR (AnalysisMapping::displayLevel (std::stod (w[2]), std::stoi (w[0]), std::stod (w[1])),
                     std::stod (w[3]), 1e-12)
            << "range " << w[0] << ", gain " << w[1] << ", value " << w[2];

    // A NaN magnitude, as from a silent or broken spectrum, must display as 0 rather than spread
    // NaN.
    EXPECT_EQ (AnalysisMapping::displayLevel (std::nan (""), 3, 1.0), 0.0);
}

TEST (AnalysisMapping, NormalisationGainsFollowTheReference)
{
    const auto& lines = AnalysisReference::lines ("gain");
    ASSERT_FALSE (lines.empty());

    for (const auto& w : lines)
    {
        const auto output = AnalysisReference::vector (w[2]);
        // A "-" in the debug field means no debug signal, passed on as a null pointer.
        const auto debug = w[3] == "-" ? std::vector<float>() : AnalysisReference::vector (w[3]);
        EXPECT_NEAR (AnalysisMapping::normalisationGain (w[0] == "1", w[1] == "1", output.data(),
                                                         debug.empty() ? nullptr : debug.data(), (int) output.size()),
                     std::stod (w[4]), 1e-6)
            << "normalise " << w[0] << ", spectrum " << w[1] << ", " << w[2] << " and " << w[3];
    }
}

TEST (AnalysisMapping, SonogramColoursAreColorsysWithinOneEightBitStep)
{
    const auto near = [] (juce::Colour c, const std::vector<std::string>& w, size_t first) {
        // A colour matches when each channel is within one 8-bit step of the reference and it is
        // fully opaque.
        return std::abs (c.getRed() - std::stoi (w[first])) <= 1
            && std::abs (c.getGreen() - std::stoi (w[first + 1])) <= 1
            && std::abs (c.getBlue() - std::stoi (w[first + 2])) <= 1 && c.getAlpha() == 255;
    };

    const auto& colours = AnalysisReference::lines ("colour");
    // The reference is expected to hold exactly 130 colour lines, so a truncated table fails here
    // instead of passing on fewer checks.
    ASSERT_EQ (colours.size(), 130u);
    for (const auto& w : colours)
    {
        const auto c = AnalysisMapping::levelColour (std::stod (w[1]), w[0] == "1");
        EXPECT_TRUE (near (c, w, 2)) << "level " << w[1] << (w[0] == "1" ? " in colour: " : " in grey: ")
                                     << c.toDisplayString (false);
    }

    const auto& blends = AnalysisReference::lines ("blend");
    ASSERT_FALSE (blends.empty());
    for (const auto& w : blends)
    {
        // A blend line gives a level and a debug amount; the level's colour-mode colour is mixed
        // with the debug amount before the comparison.
        const auto c = AnalysisMapping::withDebug (AnalysisMapping::levelColour (std::stod (w[0]), true),
                                                   std::stod (w[1]));
        EXPECT_TRUE (near (c, w, 2)) << "level " << w[0] << ", debug " << w[1] << ": " << c.toDisplayString (false);
    }
}

TEST (AnalysisMapping, BinsAreRoundedAndKeptWithinTheSpectrum)
{
    // 1000 Hz at 2048 points and 48 kHz is 1000 × 2048 / 48000 = 42.67, which rounds up to bin 43.
    EXPECT_EQ (AnalysisMapping::binOf (1000.0, 2048, 48000.0), 43); // 42.67
    EXPECT_EQ (AnalysisMapping::binOf (0.0, 2048, 48000.0), 0);
    EXPECT_EQ (AnalysisMapping::binOf (-5.0, 2048, 48000.0), 0);
    // Nyquist, 24 kHz, is the last bin, 2048 / 2 = 1024; frequencies below 0 or above Nyquist are
    // clamped to 0 or 1024.
    EXPECT_EQ (AnalysisMapping::binOf (24000.0, 2048, 48000.0), 1024);
    EXPECT_EQ (AnalysisMapping::binOf (90000.0, 2048, 48000.0), 1024);
}
