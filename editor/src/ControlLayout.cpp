/*
 * Turns a sound's control descriptions into widget kinds and pixel rectangles, and works out the
 * frames drawn around control groups. Every count read from the description is clamped to its
 * array's capacity first, so a corrupt count cannot index past the arrays. placeWidgets gives each
 * control either a cell in a grid of 75 by 115 pixels, starting at (25, 50) with five columns, or
 * the rectangle its size gives, taken relative to its group's origin when the group has a
 * position. groupBoxes then frames each group, and it refuses to frame any group unless every
 * group's range fits within the controls.
 */
#include "editor/ControlLayout.h"

#include <algorithm>
#include <cmath>

namespace Ui::ControlLayout
{
namespace
{
constexpr int columnWidth = 75;
constexpr int rowHeight = 115;
constexpr int groupTitle = 37;
constexpr int groupInset = 7;

// The first group, in order, that contains the index wins when ranges overlap.
const MiniPlugin::Parameter::Group* groupOf (const MiniPlugin::Parameters& controls, int index)
{
    const int groups = groupCount (controls);

    for (int j = 0; j < groups; ++j)
        if (controls.groups.items[j].contains (index))
            return &controls.groups.items[j];

    return nullptr;
}

bool isAutoSize (const MiniPlugin::Parameter::Size& size)
{
    // A size is automatic only when all four fields are -1; any other mix is taken as explicit.
    return size.x == -1 && size.y == -1 && size.width == -1 && size.height == -1;
}
} // namespace

Widget widgetFor (const MiniPlugin::Parameter& control)
{
    // The cast lets a type value matching no enumerator reach the default case instead of being
    // assumed valid.
    switch (static_cast<std::int32_t> (control.type))
    {
        case MiniPlugin::Parameter::ROTARY: return Widget::rotary;
        case MiniPlugin::Parameter::BUTTON: return Widget::button;
        case MiniPlugin::Parameter::TOGGLE: return Widget::toggle;
        case MiniPlugin::Parameter::SLIDER: return Widget::slider;
        case MiniPlugin::Parameter::MENU: return Widget::menu;
        case MiniPlugin::Parameter::METER: return Widget::meter;
        case MiniPlugin::Parameter::WHEEL: return Widget::wheel;
        default: return Widget::none;
    }
}

bool isSliderWidget (Widget widget)
{
    return widget == Widget::rotary || widget == Widget::slider || widget == Widget::meter || widget == Widget::wheel;
}

bool hasUsableRange (const MiniPlugin::Parameter& control)
{
    // NaN or infinite bounds, or min not below max (equal included), make the range unusable.
    return std::isfinite (control.min) && std::isfinite (control.max) && control.min < control.max;
}

int controlCount (const MiniPlugin::Parameters& controls)
{
    return (int) std::min<std::uint32_t> (controls.count, MiniPlugin::MAX_PARAMETERS);
}

int groupCount (const MiniPlugin::Parameters& controls)
{
    return (int) std::min<std::uint32_t> (controls.groups.count, MiniPlugin::MAX_GROUPS);
}

int optionCount (const MiniPlugin::Parameter& control)
{
    return (int) std::min<std::uint32_t> (control.options.count, MiniPlugin::MAX_OPTIONS);
}

bool groupsAreValid (const MiniPlugin::Parameters& controls)
{
    const auto n = (std::uint32_t) controlCount (controls);

    for (int j = 0; j < groupCount (controls); ++j)
    {
        const auto& group = controls.groups.items[j];

        // Written without adding, so a corrupt start + length cannot wrap.
        if (group.length > n - std::min (group.start, n))
            return false;
    }

    return true;
}

bool hasTextBox (const MiniPlugin::Parameter& control)
{
    // Widths from 1 to 39 get no text box; 0, -1 (automatic) and 40 or more get one.
    return ! (control.size.width >= 1 && control.size.width <= 39);
}

// An automatic size (-1 by -1), like any square, counts as vertical.
bool isVertical (const MiniPlugin::Parameter& control) { return control.size.height >= control.size.width; }

std::vector<Placement> placeWidgets (const MiniPlugin::Parameters& controls)
{
    const int n = controlCount (controls);
    std::vector<Placement> placements ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto& control = controls.items[i];
        const auto widget = widgetFor (control);

        if (widget == Widget::none)
            continue;

        int originX = 25, originY = 50, columns = 5, k = i;
        bool inGroup = false;

        // A group positions its controls only when it has both x and y; otherwise its controls use
        // the window-wide grid.
        if (const auto* group = groupOf (controls, i); group != nullptr && group->size.x != -1 && group->size.y != -1)
        {
            inGroup = true;
            // The inset is added only for an automatic x, since an explicit x is already measured
            // from the group's left edge.
            originX = group->size.x + (control.size.x == -1 ? groupInset : 0);
            originY = group->size.y + groupTitle;
            const double width = group->size.width == -1 ? 400.0 : (double) group->size.width;
            // A group narrower than one column still gets one.
            columns = std::max (1, (int) ((width - 7.5) / columnWidth));
            // Within a group the grid slot counts from the group's first control, so the group's
            // first control takes the top-left cell.
            k = i - (int) group->start;
        }

        juce::Rectangle<int> bounds;

        // Example: ungrouped control 7 sits in column 2, row 1, at (25 + 150, 50 + 115) = (175,
        // 165), 50 wide and 60 high (20 high for a menu).
        if (isAutoSize (control.size))
            bounds = { originX + (k % columns) * columnWidth, originY + (k / columns) * rowHeight, 50,
                       widget == Widget::menu ? 20 : 60 };
        else if (inGroup)
            bounds = { originX + control.size.x, originY + control.size.y, control.size.width, control.size.height };
        else
            bounds = { control.size.x, control.size.y, control.size.width, control.size.height };

        auto& placement = placements[(size_t) i];
        placement.placed = true;
        placement.widget = bounds;
        // The label rectangle is 20 pixels high, just above the widget, and extends 20 pixels past
        // it on each side.
        placement.label = { bounds.getX() - 20, bounds.getY() - 20, bounds.getWidth() + 40, 20 };
    }

    return placements;
}

int widgetsBottom (const std::vector<Placement>& placements)
{
    // The result is never less than 230, even with no widget placed.
    int bottom = 230;

    for (const auto& placement : placements)
        if (placement.placed)
            bottom = std::max (bottom, placement.widget.getBottom());

    return bottom;
}

std::vector<juce::Rectangle<float>> groupBoxes (const MiniPlugin::Parameters& controls,
                                                const std::vector<Placement>& placements,
                                                const std::vector<bool>& labelEmpty)
{
    std::vector<juce::Rectangle<float>> boxes;

    if (! groupsAreValid (controls))
        return boxes;

    const int n = (int) placements.size();

    for (int j = 0; j < groupCount (controls); ++j)
    {
        const auto& group = controls.groups.items[j];
        const int start = (int) group.start;
        // The group's end is clamped to the placements, so a range past the placed controls frames
        // only those that exist.
        const int end = std::min (n, start + (int) std::min<std::uint32_t> (group.length, MiniPlugin::MAX_PARAMETERS));
        juce::Rectangle<float> box;

        if (group.size.x == -1)
        {
            juce::Rectangle<float> united;
            bool any = false;

            for (int i = start; i < end; ++i)
            {
                const auto& placement = placements[(size_t) i];
                if (! placement.placed || placement.widget.getWidth() == 0 || placement.widget.getHeight() == 0)
                    continue;

                auto counted = placement.widget.toFloat();
                // When a control's label is empty, its top 15 pixels are left out, so the frame
                // fits the widget rather than the missing label.
                if (i < (int) labelEmpty.size() && labelEmpty[(size_t) i])
                    counted = { counted.getX(), counted.getY() + 15.0f, counted.getWidth(),
                                std::max (0.0f, counted.getHeight() - 15.0f) };

                united = any ? united.getUnion (counted) : counted;
                any = true;
            }

            // A group with nothing to frame draws no box.
            if (any)
                box = { united.getX() - groupInset, united.getY() - groupTitle,
                        std::max (0.0f, united.getWidth() + 2 * groupInset),
                        std::max (0.0f, united.getHeight() + groupTitle + groupInset) };
        }
        else if (group.size.width == -1)
        {
            float right = 0.0f, bottom = 0.0f, firstX = 0.0f;
            bool first = true;

            for (int i = start; i < end; ++i)
            {
                const auto& size = controls.items[i].size;
                const int k = i - start;
                // Automatic controls are assumed to lie in one row, one column per control, 7
                // pixels in from the group's edge.
                const float x = size.x == -1 ? (float) (groupInset + columnWidth * k) : (float) size.x;
                const float y = size.y == -1 ? 0.0f : (float) size.y;
                const float w = size.width == -1 ? 50.0f : (float) size.width;
                const float h = (size.height == -1 ? 60.0f : (float) size.height) + 44.0f;

                if (first)
                    firstX = x;
                first = false;

                // A zero-sized control still sets firstX when it comes first, but does not widen
                // the frame.
                if (w <= 0.0f || h <= 0.0f)
                    continue;

                right = std::max (right, x + w);
                bottom = std::max (bottom, y + h);
            }

            // The first control's x is added to the right edge as a matching margin: one automatic
            // control gives 7 + 50 + 7 = 64 wide and 60 + 44 = 104 high.
            box = { (float) group.size.x, (float) group.size.y, std::max (0.0f, right + firstX), bottom };
        }
        else
        {
            box = { (float) group.size.x, (float) group.size.y, (float) group.size.width, (float) group.size.height };
        }

        // One box is added per group, an empty rectangle when the group has nothing to frame, so
        // box j always belongs to group j.
        boxes.push_back (box);
    }

    return boxes;
}
} // namespace Ui::ControlLayout
