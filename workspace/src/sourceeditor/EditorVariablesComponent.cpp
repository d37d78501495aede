/*
 * Shows the variable tree that VariablesDump reads as a table with Name, Value and Type columns.
 * update parses either the shared text of a Debug::State or a raw buffer into root, and
 * recountRows flattens the tree into pre-order rows of element and level, leaving out the children
 * of names marked '+'. Row 0 is root itself and paints nothing. Double-clicking flips a row's +/-
 * marker and flattens again. paintCell reads the attribute named by each column's header text, so
 * the header names must match the attribute names.
 */
#include "workspace/sourceeditor/EditorVariablesComponent.h"

#include "workspace/look/SharedConstants.h"
#include "workspace/sourceeditor/VariablesDump.h"

#include "engine/debug/DebugState.h"

#include <algorithm>

namespace Code
{
namespace
{
// Column ids start at 1 because a JUCE table column id must be nonzero.
enum Column
{
    nameColumn = 1,
    valueColumn = 2,
    typeColumn = 3
};

const juce::Colour grey { 0xff808080 };
const juce::Colour lightGrey { 0xffd3d3d3 };
} // namespace

Editor::VariablesComponent::VariablesComponent()
{
    setWantsKeyboardFocus (false);
    addAndMakeVisible (table);
    table.setModel (this);
    table.setHeaderHeight (16);
    table.setRowHeight (16);
    table.setColour (juce::ListBox::backgroundColourId, Colours::debug.withMultipliedBrightness (0.25f));
    table.setColour (juce::ListBox::outlineColourId, Colours::debug);
    table.setColour (juce::ListBox::textColourId, Colours::debug);

    auto& header = table.getHeader();
    header.addColumn ("Name", nameColumn, 100, 50, 400);
    header.addColumn ("Value", valueColumn, 75, 50, 400);
    header.addColumn ("Type", typeColumn, 200, 50, 400);
}

// The model is cleared so the table makes no calls back into this object while it is being
// destroyed.
Editor::VariablesComponent::~VariablesComponent() { table.setModel (nullptr); }

void Editor::VariablesComponent::update (Debug::State& block)
{
    // The length read from the shared block is capped at textCapacity before the text is parsed.
    const auto length = std::min<std::uint64_t> (Debug::readShared (block.textLength), Debug::textCapacity);
    update (block.text, (std::size_t) length);
}

void Editor::VariablesComponent::update (const char* text, std::size_t length)
{
    table.deselectAllRows();
    rowCount = 0;
    // The rows hold raw pointers into root's children, which VariablesDump::read deletes, so they
    // are dropped first.
    rows.clear();
    VariablesDump::read (text, length, root);
    recountRows();
}

void Editor::VariablesComponent::recountRows()
{
    rows.clear();
    // Root is row 0 at level 0 and the top-level variables are at level 1. A root with a collapsed
    // "+obj" of two children and a plain "x" gives 3 rows; after expanding it to "-obj" there are
    // 5.
    rows.emplace_back (&root, 0);

    // Pre-order, not into collapsed compounds.
    struct Walk
    {
        std::vector<std::pair<juce::XmlElement*, int>>& rows;
        void operator() (juce::XmlElement& parent, int level)
        {
            for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            {
                rows.emplace_back (child, level);
                if (! child->getStringAttribute ("Name").startsWith ("+"))
                    (*this) (*child, level + 1);
            }
        }
    };
    Walk { rows }(root, 1);

    rowCount = (int) rows.size();
    // This cross-checks the flattening against VariablesDump::countRows, which uses the same '+'
    // rule.
    jassert (rowCount == VariablesDump::countRows (root));
    table.updateContent();
}

std::pair<const juce::XmlElement*, int> Editor::VariablesComponent::findVariableRow (int row) const
{
    // An out-of-range row gives a null element, which paintCell then treats as an empty row.
    if (row < 0 || row >= (int) rows.size())
        return { nullptr, 0 };
    return rows[(size_t) row];
}

void Editor::VariablesComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll (Colours::debug.withMultipliedBrightness (0.5f));
}

void Editor::VariablesComponent::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // Type text uses the debug colour and the other columns white; Global and Static scopes turn
    // grey, and Argument scope becomes dimmer.
    auto colour = column == typeColumn ? Colours::debug : juce::Colours::white;
    g.setFont (font);

    const auto [element, level] = findVariableRow (row);
    if (element != nullptr && row > 0)
    {
        const auto scope = element->getStringAttribute ("Scope");
        if (scope == "Global" || scope == "Static")
            colour = grey;
        else if (scope == "Argument")
            colour = (column == typeColumn ? Colours::debug : lightGrey).withBrightness (0.75f);

        const auto columnName = table.getHeader().getColumnName (column);
        const auto text = element->getStringAttribute (columnName);

        if (column == nameColumn)
        {
            if (element->getStringAttribute ("Value") == "(this)")
            {
                colour = juce::Colours::white;
                g.setFont (font.boldened());
            }

            // The indent is 10 pixels per level, so level 1 starts at x = 12. The guide bar sits
            // 18 pixels left of that, which puts level 1's bar off the left edge (x = -6), so the
            // first visible guide is at level 2 (x = 4).
            const int x0 = 10 * level + 2;
            if (level > 0)
            {
                g.setColour (Colours::debug.withBrightness (0.5f));
                g.fillRect (x0 - 18, 0, 3, height);
            }
            g.setColour (colour);

            // A '+' name is drawn with a right-pointing triangle and a '-' name with a
            // down-pointing one, and the marker character is left out of the text.
            const bool collapsed = text.startsWith ("+"), expanded = text.startsWith ("-");
            if (collapsed || expanded)
            {
                juce::Path triangle;
                if (collapsed)
                    triangle.addTriangle ((float) x0 - 10, 4, (float) x0 - 4, 8, (float) x0 - 10, 12);
                else
                    triangle.addTriangle ((float) x0 - 10, 6, (float) x0 - 2, 6, (float) x0 - 6, 12);
                g.fillPath (triangle);
                g.drawText (text.substring (1), x0, 0, width - 14, height, juce::Justification::centredLeft, true);
            }
            else
            {
                g.drawText (text, x0, 0, width - 4, height, juce::Justification::centredLeft, true);
            }
        }
        else
        {
            // Values in parentheses, such as "(this)", are drawn grey.
            g.setColour (text.startsWith ("(") && text.endsWith (")") ? grey : colour);
            g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
        }
    }

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    // A 1-pixel divider on the right edge of every cell, including empty ones.
    g.fillRect (width - 1, 0, 1, height);
}

void Editor::VariablesComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    // Row 0 is root and cannot be toggled; a row without a +/- marker returns before anything is
    // re-flattened.
    if (row <= 0 || row >= (int) rows.size())
        return;

    auto* element = rows[(size_t) row].first;
    const auto name = element->getStringAttribute ("Name");
    if (name.startsWith ("-"))
        element->setAttribute ("Name", "+" + name.substring (1));
    else if (name.startsWith ("+"))
        element->setAttribute ("Name", "-" + name.substring (1));
    else
        return;

    recountRows();
    repaint();
}

void Editor::VariablesComponent::paint (juce::Graphics& g)
{
    auto area = g.getClipBounds().toFloat().reduced (2.0f);
    // A clip smaller than 4 pixels would give a negative size after the reduction, so it is held
    // at zero.
    area.setSize (std::max (0.0f, area.getWidth()), std::max (0.0f, area.getHeight()));
    g.setColour (Colours::debug.withMultipliedBrightness (0.25f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (Colours::debug.withMultipliedBrightness (0.5f));
    g.drawRoundedRectangle (area, 4.0f, 2.0f);
}

// The table is inset 8 pixels so the rounded frame drawn in paint stays visible around it.
void Editor::VariablesComponent::resized() { table.setBounds (getLocalBounds().reduced (8)); }
} // namespace Code
