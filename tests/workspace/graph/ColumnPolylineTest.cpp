// How a series' line is thinned to its pixel columns: points in columns of their own stay one
// plain path; points sharing a column become a bar from the lowest to the highest of them,
// the path going on from the last.
#include "workspace/graph/ColumnPolyline.h"

#include <gtest/gtest.h>

namespace WorkspaceTest
{
namespace
{
/** The points of the path's pieces, one list per sub-path. */
std::vector<std::vector<juce::Point<float>>> piecesOf (const juce::Path& path)
{
    std::vector<std::vector<juce::Point<float>>> pieces;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            pieces.emplace_back();
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            pieces.back().push_back ({ it.x1, it.y1 });
    }
    return pieces;
}

using Pieces = std::vector<std::vector<juce::Point<float>>>;
} // namespace

TEST (GraphColumnPolyline, KeepsPointsInColumnsOfTheirOwnAsOnePlainLine)
{
    Code::ColumnPolyline line (1.0f);
    line.startAt ({ 10.5f, 5.0f });
    line.lineTo ({ 11.5f, 9.0f });
    line.lineTo ({ 13.0f, 2.0f });
    line.startAt ({ 20.0f, 4.0f }); // a break
    line.lineTo ({ 21.0f, 4.0f });
    line.finish();

    EXPECT_EQ (
        piecesOf (line.getPath()),
        (Pieces { { { 10.5f, 5.0f }, { 11.5f, 9.0f }, { 13.0f, 2.0f } }, { { 20.0f, 4.0f }, { 21.0f, 4.0f } } }));
    EXPECT_TRUE (line.getSpans().empty());
}

TEST (GraphColumnPolyline, DrawsPointsSharingAColumnAsABarFromTheirLowestToTheirHighest)
{
    Code::ColumnPolyline line (1.0f);
    line.startAt ({ 9.5f, 10.0f });
    for (const auto& point : { juce::Point<float> (10.1f, 12.0f), { 10.3f, 30.0f }, { 10.5f, 4.0f }, { 10.9f, 8.0f } })
        line.lineTo (point);
    line.lineTo ({ 11.2f, 9.0f });
    line.finish();

    // Into column 10 and out of it from its last point, the bar covering what lay between.
    EXPECT_EQ (piecesOf (line.getPath()),
               (Pieces { { { 9.5f, 10.0f }, { 10.1f, 12.0f } }, { { 10.9f, 8.0f }, { 11.2f, 9.0f } } }));
    ASSERT_EQ (line.getSpans().size(), 1u);
    EXPECT_EQ (line.getSpans()[0], juce::Rectangle<int> (10, 3, 1, 28))
        << "on the column, as wide as the line, half its thickness beyond the extremes (whole pixels)";
}

TEST (GraphColumnPolyline, CountsColumnsInPicturePixels)
{
    // At twice the scale a column is half a unit: 10.1 and 10.3 share column 20, 10.6 is
    // in column 21. The bar is in picture pixels, as wide as the line there: 2.
    Code::ColumnPolyline line (2.0f);
    line.startAt ({ 10.1f, 1.0f });
    line.lineTo ({ 10.3f, 5.0f });
    line.lineTo ({ 10.6f, 2.0f });
    line.finish();

    ASSERT_EQ (line.getSpans().size(), 1u);
    EXPECT_EQ (line.getSpans()[0], juce::Rectangle<int> (20, 1, 2, 10));
    EXPECT_EQ (piecesOf (line.getPath()), (Pieces { { { 10.1f, 1.0f } }, { { 10.3f, 5.0f }, { 10.6f, 2.0f } } }));
}
} // namespace WorkspaceTest
