// The line through a series' points, drawn the way the picture's pixel columns can show it.
// Where consecutive points fall into the same column, the part of the line between the first
// and the last of them becomes one span: a bar of whole pixels, as wide as the line, from the
// lowest to the highest of them. The rest stays a path that joins the columns. A full series
// of 44,101 points drawing a signal over a plot of a thousand columns thus strokes only the
// short joins, where stroking every segment made JUCE's edge tables sort millions of edges
// (over a second per render), and whole-pixel bars fill fastest. Points in columns of their
// own give the path alone, unchanged.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Code
{
class ColumnPolyline
{
public:
    /** Points come in units (the view's component pixels) of pixelsPerUnit picture pixels;
        the line is 1 unit thick. */
    explicit ColumnPolyline (float pixelsPerUnit) : scale (pixelsPerUnit) {}

    /** Starts a new piece of line at the point. */
    void startAt (juce::Point<float> point);
    /** Continues the line to the point. */
    void lineTo (juce::Point<float> point);

    /** Ends the last column; then getPath() and getSpans() hold the whole line. */
    void finish();

    /** The joins between columns, in units (stroke it 1 unit thick). */
    const juce::Path& getPath() const noexcept { return path; }
    /** The spans of the columns that hold several points, in picture pixels (fill them). */
    const std::vector<juce::Rectangle<int>>& getSpans() const noexcept { return spans; }

private:
    float scale;
    juce::Path path;
    std::vector<juce::Rectangle<int>> spans;

    // The current column: the points in it since the line entered it.
    bool inColumn = false;
    int column = 0;
    int count = 0;
    float low = 0, high = 0;
    juce::Point<float> last;

    int columnOf (juce::Point<float> point) const noexcept;
    void enterColumn (juce::Point<float> first);
    void leaveColumn();
};
} // namespace Code
