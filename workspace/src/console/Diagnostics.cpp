/*
 * Turns console text into a list of diagnostics, each drawn as a coloured location pill followed
 * by a wrapped message. Text that extends the previous text is parsed and laid out incrementally;
 * laidOut counts entries already placed and nextY is where the next one goes, with layout
 * restarting from the top when width, font or text history changes. Clicking a pill calls
 * jumpToSource only when isDocumentOpen accepts the file, and right-click or Ctrl+C copies the raw
 * text.
 */
#include "workspace/console/Diagnostics.h"

namespace Code
{
namespace
{
juce::String fileName (const juce::String& file)
{
    // "C:\src\a.cpp" becomes "a.cpp".
    return file.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}
} // namespace

Diagnostics::Diagnostics() : font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain)
{
    setWantsKeyboardFocus (true);
    setOpaque (true);
}

void Diagnostics::setText (const juce::String& newText)
{
    juce::String added;

    // Only the part beyond the previous text is parsed when the new text extends it.
    if (newText.startsWith (text))
    {
        added = newText.substring (text.length());

        // The last line may have been unterminated; it is read again with what follows.
        if (parser.getTail().isNotEmpty() && ! entries.empty())
        {
            if (laidOut >= (int) entries.size())
            {
                laidOut = (int) entries.size() - 1;
                nextY = entries.back()->row.getY();
            }
            entries.pop_back();
        }
    }
    else
    {
        // Any other change restarts parsing and layout; 8 is the top margin.
        parser.clear();
        entries.clear();
        laidOut = 0;
        nextY = 8;
        added = newText;
    }

    text = newText;
    // Complete lines before this index already have entries.
    const auto before = parser.getCompleteLines().size();
    parser.append (added);

    const auto& lines = parser.getCompleteLines();
    const auto addEntry = [this] (const Toolchain::Diagnostic& d) {
        auto entry = std::make_unique<Entry>();
        entry->file = d.file;
        entry->message = d.message;
        entry->note = d.note;
        entry->line = d.line;
        entry->column = d.column;
        entry->severity = d.severity;

        if (d.file.isNotEmpty())
            entry->location = fileName (d.file) + ":" + juce::String (d.line)
                + (d.column > 0 ? ":" + juce::String (d.column) : juce::String());

        entries.push_back (std::move (entry));
    };

    for (auto i = before; i < lines.size(); ++i)
        addEntry (lines[i]);

    // The unterminated tail adds a provisional entry, dropped and re-read on the next extension.
    if (parser.getTail().isNotEmpty())
        addEntry (Toolchain::parseCompilerOutput (parser.getTail()));
}

void Diagnostics::setFont (const juce::Font& newFont)
{
    font = newFont;
    laidOut = 0;
    nextY = 8;
    rebuild();
}

void Diagnostics::resized() { rebuild(); }

void Diagnostics::rebuild()
{
    // setSize below triggers resized, which calls back here; the flag stops that re-entry.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> running (layingOut, true);

    // A new width or font height changes every row, so everything is laid out again.
    if (getWidth() != laidOutWidth || laidOutFontHeight != font.getHeight())
    {
        laidOut = 0;
        nextY = 8;
        laidOutWidth = getWidth();
        laidOutFontHeight = font.getHeight();
    }

    // Entries may have shrunk below the count already placed; layout then starts over.
    if (laidOut > (int) entries.size())
    {
        laidOut = 0;
        nextY = 8;
    }

    const int availableWidth = juce::jmax (getWidth() - 16, 80);
    const int lineHeight = juce::roundToInt (font.getHeight() * 1.3f);

    // Only entries not yet placed are laid out, continuing from nextY.
    for (auto i = (size_t) laidOut; i < entries.size(); ++i)
        layOut (*entries[i], nextY, lineHeight, availableWidth);

    laidOut = (int) entries.size();
    // The height covers all rows plus a 4-pixel margin, and never falls below minimumHeight so the
    // viewport is filled.
    setSize (getWidth(), juce::jmax (minimumHeight, nextY + 4));
    repaint();
}

void Diagnostics::layOut (Entry& entry, int& y, int lineHeight, int availableWidth)
{
    int x = 8;

    if (entry.file.isNotEmpty())
    {
        // The pill is the location's width plus 12 pixels of padding, capped at half the available
        // width but never under 30.
        const int width = juce::jmin (juce::roundToInt (font.getStringWidthFloat (entry.location)) + 12,
                                      juce::jmax (30, availableWidth / 2));
        entry.locationBounds = { 8, y, width, lineHeight };
        x = width + 16;
    }
    else
    {
        entry.locationBounds = {};
    }

    const auto colour = entry.severity == Toolchain::Diagnostic::error ? juce::Colour (errorTextColour)
        : entry.severity == Toolchain::Diagnostic::warning             ? juce::Colour (warningTextColour)
                                                                       : juce::Colour (plainTextColour);
    juce::AttributedString message;
    // An empty message is replaced by a space so its layout still has a line's height.
    message.append (entry.message.isEmpty() ? juce::String (" ") : entry.message, font, colour);

    const int layoutWidth = juce::jmax (getWidth() - x - 8, 20);
    entry.layout.createLayout (message, (float) layoutWidth);

    // A row is at least one line tall, and 4 pixels more than the wrapped message when that is
    // taller.
    const int rowHeight = juce::jmax (lineHeight, juce::roundToInt (entry.layout.getHeight()) + 4);
    entry.messageBounds = { x, y + 2, layoutWidth, rowHeight };
    entry.row = { 0, y, getWidth(), rowHeight };
    y += rowHeight + 4;
}

//==============================================================================
void Diagnostics::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    const auto clip = g.getClipBounds();

    // Only entries already laid out have bounds, and rows outside the clip are skipped.
    for (auto i = 0; i < laidOut && i < (int) entries.size(); ++i)
    {
        const auto& entry = *entries[(size_t) i];
        if (! entry.row.intersects (clip))
            continue;

        if (entry.file.isNotEmpty())
        {
            const auto pill = entry.severity == Toolchain::Diagnostic::error ? juce::Colour (errorPillColour)
                : entry.severity == Toolchain::Diagnostic::warning           ? juce::Colour (warningPillColour)
                                                                             : juce::Colour (plainPillColour);
            g.setColour (pill);
            g.fillRoundedRectangle (entry.locationBounds.toFloat(), 4.0f);

            g.setColour (juce::Colours::white);
            g.setFont (font);
            const auto b = entry.locationBounds;
            g.drawText (entry.location, b.getX() + 6, b.getY(), juce::jmax (0, b.getWidth() - 12), b.getHeight(),
                        juce::Justification::centredLeft, true);
        }

        entry.layout.draw (g, entry.messageBounds.toFloat());
    }
}

// Only location pills are hit targets; clicks on message text find nothing.
const Diagnostics::Entry* Diagnostics::findEntry (juce::Point<int> point) const
{
    for (const auto& entry : entries)
        if (entry->locationBounds.contains (point))
            return entry.get();

    return nullptr;
}

bool Diagnostics::isOpen (const Entry& entry) const { return isDocumentOpen != nullptr && isDocumentOpen (entry.file); }

juce::String Diagnostics::getTooltip() { return getTooltipAt (getMouseXYRelative()); }

juce::String Diagnostics::getTooltipAt (juce::Point<int> point) const
{
    const auto* entry = findEntry (point);
    if (entry == nullptr)
        return {};

    return entry->file + ":" + juce::String (entry->line) + ":" + juce::String (entry->column)
        + (isOpen (*entry) ? "\nClick to jump to source" : "\nDocument is not open");
}

void Diagnostics::mouseMove (const juce::MouseEvent& e)
{
    const auto* entry = findEntry (e.getPosition());
    setMouseCursor (entry != nullptr && isOpen (*entry) ? juce::MouseCursor::PointingHandCursor
                                                        : juce::MouseCursor::NormalCursor);
}

void Diagnostics::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Copy all diagnostics");
        // The menu is async, so the callback checks the component still exists before copying.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<Diagnostics> (this)] (int chosen) {
            if (chosen == 1 && safe != nullptr)
                safe->copyAll();
        });
        return;
    }

    // A click on a pill jumps only when the file is open and a handler is set.
    if (const auto* entry = findEntry (e.getPosition()))
        if (isOpen (*entry) && jumpToSource != nullptr)
            jumpToSource (entry->file, entry->line, entry->column);
}

bool Diagnostics::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0))
    {
        copyAll();
        return true;
    }

    return false;
}

void Diagnostics::copyAll() const { juce::SystemClipboard::copyTextToClipboard (text); }

void Diagnostics::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl+wheel goes to the handler and never scrolls.
    if (e.mods.isCtrlDown() && onCtrlWheel != nullptr)
        onCtrlWheel (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}
} // namespace Code
