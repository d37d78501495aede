// The analysis views' texts and places as numbers, against the numpy/scipy script's tables
// (analysis_reference.txt): number and fixed texts, grid and frequency labels with their
// spacing, the readout's box, and the menu's items; the labels again under a decimal comma.
#include "AnalysisReference.h"

#include "editor/analysis/AnalysisLayout.h"
#include "editor/analysis/AnalysisMenu.h"
#include "editor/analysis/AnalysisText.h"
#include "editor/analysis/BelmorAnalysis.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <sstream>

using Ui::AnalysisLayout;
using Ui::AnalysisText;

namespace
{
/** A number of the reference as the script wrote it, whatever the locale. */
double numberOf (const std::string& text)
{
    // from_chars reads with the same rules whatever the global locale is, which the decimal-comma
    // test needs. A bad word is reported, and 0.0 is returned.
    double value = 0.0;
    const auto read = std::from_chars (text.data(), text.data() + text.size(), value);
    EXPECT_EQ (read.ec, std::errc()) << text;
    return value;
}

std::string spaced (std::string text)
{
    // Reference lines are split on whitespace, so a label that contains spaces is written with
    // underscores. They are turned back into spaces before comparing.
    std::replace (text.begin(), text.end(), '_', ' ');
    return text;
}

/** Checks every text, grid label and frequency label of the reference. */
void expectReferenceTexts()
{
    // Each "fixed" or "number" line holds the decimal count, the value and the expected text, in
    // that order.
    for (const auto& w : AnalysisReference::lines ("fixed"))
        EXPECT_EQ (AnalysisText::fixed (numberOf (w[1]), std::stoi (w[0])).toStdString(), w[2])
            << w[1] << " with " << w[0] << " decimals";
    for (const auto& w : AnalysisReference::lines ("number"))
        EXPECT_EQ (AnalysisText::number (numberOf (w[1]), std::stoi (w[0])).toStdString(), w[2])
            << w[1] << " with " << w[0] << " decimals";
    // The readout's number and unit are split into two words, w[2] and w[3], by the reader, so
    // they are joined again with one space.
    for (const auto& w : AnalysisReference::lines ("frequencytext"))
    {
        EXPECT_EQ (AnalysisText::frequencyLabel (numberOf (w[0])).toStdString(), w[1]);
        EXPECT_EQ (AnalysisText::frequencyReadout (numberOf (w[0])).toStdString(), w[2] + " " + w[3]);
    }

    std::map<std::pair<int, int>, juce::StringArray> amplitude;
    for (const auto& w : AnalysisReference::lines ("amplitudelabel"))
    {
        // Fresh default settings are made for each line, so only the value taken from the
        // reference differs from case to case.
        Ui::AnalysisSettings s;
        s.amplitudeRange = std::stoi (w[1]);
        const auto labels = AnalysisLayout::amplitudeLabels (std::stoi (w[0]), s);
        EXPECT_EQ (labels[juce::roundToInt (numberOf (w[2]) * 4)].toStdString(), w[3])
            << "view " << w[0] << ", range " << w[1] << ", line " << w[2];
    }
    for (const auto& w : AnalysisReference::lines ("timelabel"))
    {
        Ui::AnalysisSettings s;
        s.timeSpanMs = numberOf (w[1]);
        // Same quarter indexing as for amplitude. The view, span, hop and w[3] come straight from
        // the reference line.
        const auto labels = AnalysisLayout::timeLabels (std::stoi (w[0]), s, std::stoi (w[2]), numberOf (w[3]));
        EXPECT_EQ (labels[juce::roundToInt (numberOf (w[4]) * 4)].toStdString(), spaced (w[5]))
            << "view " << w[0] << ", span " << w[1] << ", hop " << w[2];
    }
}

// position is a fraction of the plot's length along the axis. The test scales it by the plot's
// width or height.
struct Candidate
{
    double position;
    std::string text;
};

/** The reference's candidates of each axis, rate and zoom, in order. */
std::map<std::string, std::vector<Candidate>> frequencyCandidates()
{
    std::map<std::string, std::vector<Candidate>> groups;
    // The key joins axis, rate and zoom with spaces, so the test can stream them back into
    // settings. w[3] is not used. Candidates keep their file order, which the test walks forward
    // through.
    for (const auto& w : AnalysisReference::lines ("frequencylabel"))
        groups[w[0] + " " + w[1] + " " + w[2]].push_back ({ numberOf (w[4]), w[5] });
    return groups;
}
} // namespace

TEST (AnalysisTexts, MatchTheReferenceTablesOfNumbersLabelsAndFrequencies)
{
    // An unreadable reference would leave every loop empty and the test passing vacuously, so an
    // empty list stops it here.
    ASSERT_FALSE (AnalysisReference::lines ("fixed").empty());
    expectReferenceTexts();
    // The cases a reader checks by eye.
    EXPECT_EQ (AnalysisText::fixed (-0.04, 1), "-0.0");
    // number drops the sign that fixed keeps for -0.04 shown with one decimal.
    EXPECT_EQ (AnalysisText::number (-0.04, 1), "0");
    EXPECT_EQ (AnalysisText::number (440.1234, 0), "440.123");
    Ui::AnalysisSettings s;
    s.amplitudeRange = Ui::AnalysisSettings::minus90Range;
    // The five labels sit at quarter steps of the range: 90 / 4 = 22.5 and 60 / 4 = 15.
    EXPECT_EQ (AnalysisLayout::amplitudeLabels (1, s).joinIntoString (" "), "0 -22.5 -45 -67.5 -90");
    s.amplitudeRange = Ui::AnalysisSettings::minus60Range;
    EXPECT_EQ (AnalysisLayout::amplitudeLabels (1, s).joinIntoString (" "), "0 -15 -30 -45 -60");
}

TEST (AnalysisTexts, StayTheSameUnderADecimalCommaLocale)
{
    TestSupport::DecimalCommaLocale locale;
    // Without the comma locale in effect, the rerun would only repeat the first test, so it stops
    // with the reason instead.
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();
    expectReferenceTexts();
    // Even under the comma locale the readout keeps a decimal point.
    EXPECT_EQ (AnalysisText::frequencyReadout (1500.0), "1.5 kHz");
}

TEST (AnalysisFrequencyLabels, AreTheReferenceCandidatesOnTheAxisNeverNearerThanSixPixels)
{
    const auto groups = frequencyCandidates();
    ASSERT_FALSE (groups.empty());
    const auto font = AnalysisLayout::font (10.0f);

    // View 1 puts frequency along x and view 2 along y, as the expected positions below show. Each
    // group is checked at two plot widths.
    for (const int view : { 1, 2 })
        for (const auto& [key, candidates] : groups)
            for (const float width : { 200.0f, 600.0f })
            {
                std::istringstream words (key);
                Ui::AnalysisSettings s;
                double rate = 0.0;
                words >> s.frequencyAxis >> rate >> s.zoom;
                // The plot starts at (40, 23) and is half as tall as it is wide.
                const juce::Rectangle<float> plot (40.0f, 23.0f, width, width / 2.0f);
                const auto marks = AnalysisLayout::frequencyMarks (view, s, rate, plot);
                SCOPED_TRACE ("view " + std::to_string (view) + ", axis, rate, zoom " + key + ", width "
                              + std::to_string (width));

                ASSERT_FALSE (marks.empty());
                // Every group has at least one candidate, because map entries are only made by
                // push_back.
                EXPECT_EQ (marks[0].text.toStdString(), candidates[0].text);
                size_t next = 0;
                for (size_t m = 0; m < marks.size(); ++m)
                {
                    // next only moves forward, so the marks must be an in-order subsequence of the
                    // candidates. A skipped-back mark runs next off the end.
                    while (next < candidates.size() && candidates[next].text != marks[m].text.toStdString())
                        ++next;
                    ASSERT_LT (next, candidates.size()) << marks[m].text << " is no candidate, or out of order";
                    const double p = candidates[next].position;
                    // On x the fraction runs from the left edge. On y it runs upward from the
                    // bottom. For example, p = 0.5 on a 200-wide plot gives 40 + 100 = 140.
                    const double expected = view == 1 ? plot.getX() + p * plot.getWidth()
                                                      : plot.getBottom() - p * plot.getHeight();
                    EXPECT_NEAR (marks[m].at, expected, 1e-3) << marks[m].text;

                    if (m > 0)
                    {
                        // On x, labels are centred on their marks, so the gap is between text
                        // edges. On y, each label is taken as 10 px tall, and the earlier mark
                        // lies lower, at a larger y. Centres 16 px apart leave (y - 5) - (y' + 5)
                        // = 6.
                        const float gap = view == 1 ? (marks[m].at - font.getStringWidthFloat (marks[m].text) / 2.0f)
                                - (marks[m - 1].at + font.getStringWidthFloat (marks[m - 1].text) / 2.0f)
                                                    : (marks[m - 1].at - 5.0f) - (marks[m].at + 5.0f);
                        EXPECT_GE (gap, 6.0f) << marks[m - 1].text << " and " << marks[m].text;
                    }
                }
            }

    // On the base-10 axis at 48 kHz the labels start at 20: 0 Hz is not on it.
    Ui::AnalysisSettings base10;
    // The default settings use the base-10 axis that the comment above describes.
    const auto marks = AnalysisLayout::frequencyMarks (1, base10, 48000.0, { 40.0f, 23.0f, 600.0f, 250.0f });
    ASSERT_FALSE (marks.empty());
    EXPECT_EQ (marks[0].text, "20");
}

TEST (AnalysisReadout, StaysInsideThePlotOnTheRightAndBelowItsTop)
{
    // The plot spans x 40 to 540 and y 23 to 273.
    const juce::Rectangle<float> plot (40.0f, 23.0f, 500.0f, 250.0f);
    struct Case
    {
        float mx, my, textWidth;
    };
    // The cases cover the cursor near each edge and at the top, a text wider than the plot, and an
    // empty text.
    const Case cases[] = { { 60, 200, 100 }, { 535, 200, 100 }, { 539, 24, 100 }, { 300, 23, 60 },
                           { 41, 270, 200 }, { 539, 272, 600 }, { 300, 30, 0 },   { 500, 100, 300 } };
    for (const auto& c : cases)
    {
        const auto box = AnalysisLayout::readoutBox (plot, c.textWidth, c.mx, c.my);
        SCOPED_TRACE (juce::String (c.mx) + ", " + juce::String (c.my) + ", text " + juce::String (c.textWidth));
        EXPECT_LE (box.getRight(), plot.getRight() + 1e-3f);
        EXPECT_GE (box.getY(), plot.getY());
        EXPECT_GE (box.getX(), plot.getX() - 1e-3f);
        // The width is the text plus 8, capped by the plot: text 600 gives 608, which is capped to
        // 500, and text 0 gives 8.
        EXPECT_FLOAT_EQ (box.getWidth(), juce::jmin (plot.getWidth(), c.textWidth + 8.0f));
        EXPECT_FLOAT_EQ (box.getHeight(), 21.0f);
    }
}

namespace
{
struct MenuItem
{
    int id;
    bool ticked, enabled;
};

// Submenus are flattened depth-first, so items keep their on-screen order. Entries with itemID 0
// are skipped.
void collect (const juce::PopupMenu& menu, std::vector<MenuItem>& items)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            collect (*item.subMenu, items);
        else if (item.itemID != 0)
            items.push_back ({ item.itemID, item.isTicked, item.isEnabled });
    }
}

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    collect (menu, items);
    return items;
}

// With tickedOnly false, every leaf item's id is collected. The set drops order and duplicates, so
// order checks use the vector instead.
std::set<int> ids (const std::vector<MenuItem>& items, bool tickedOnly)
{
    std::set<int> result;
    for (const auto& item : items)
        if (! tickedOnly || item.ticked)
            result.insert (item.id);
    return result;
}
} // namespace

TEST (AnalysisMenu, OffersEachViewItsItemsWithTheCurrentValuesTicked)
{
    Ui::AnalysisSettings scope;
    scope.amplitudeRange = Ui::AnalysisSettings::linearRange;
    const Ui::AnalysisSettings spectral;

    const auto scopeItems = itemsOf (Ui::AnalysisMenu::build (scope, 0, 60, false, false));
    // The ticked set includes 60, the third argument passed to build, as an item id.
    EXPECT_EQ (ids (scopeItems, true), (std::set<int> { 1, 60, 100, 201, 212 }));
    EXPECT_EQ (ids (scopeItems, false).count (300), 0u);
    EXPECT_EQ (ids (scopeItems, false).count (217), 1u);

    const auto spectrumItems = itemsOf (Ui::AnalysisMenu::build (spectral, 1, 30, false, false));
    // The third argument, 30, shows up ticked here as well.
    EXPECT_EQ (ids (spectrumItems, true), (std::set<int> { 1, 30, 103, 302, 401, 511, 602 }));
    EXPECT_EQ (ids (spectrumItems, false).count (4), 0u);
    EXPECT_EQ (ids (spectrumItems, false).count (508), 1u);
    EXPECT_EQ (ids (spectrumItems, false).count (516), 1u);
    EXPECT_EQ (ids (spectrumItems, false).count (413), 1u);
    EXPECT_EQ (ids (spectrumItems, false).count (6), 1u);
    EXPECT_EQ (ids (spectrumItems, false).count (700), 0u);

    // The amplitude ranges in the menu's order: -90 dB before -100 dB.
    std::vector<int> ranges;
    // spectrumItems keeps menu order, so this checks the ranges' sequence and not just their
    // presence.
    for (const auto& item : spectrumItems)
        if (item.id >= 100 && item.id <= 104)
            ranges.push_back (item.id);
    EXPECT_EQ (ranges, (std::vector<int> { 100, 101, 103, 102, 104 }));

    const auto sonogramItems = itemsOf (Ui::AnalysisMenu::build (spectral, 2, 60, true, true));
    // With both trailing flags true, 4 and 702 are ticked as well, and item 6 leaves the menu.
    EXPECT_EQ (ids (sonogramItems, true), (std::set<int> { 1, 4, 60, 103, 302, 401, 511, 602, 702 }));
    EXPECT_EQ (ids (sonogramItems, false).count (6), 0u);

    // "Close analysis window" is enabled only while there is a window to close.
    const auto closeEnabled = [] (const std::vector<MenuItem>& items) {
        for (const auto& item : items)
            if (item.id == 7)
                return item.enabled;
        // An item that is missing reads as disabled.
        return false;
    };
    EXPECT_FALSE (closeEnabled (spectrumItems));
    EXPECT_TRUE (closeEnabled (sonogramItems));
}
