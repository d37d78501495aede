// The compiler diagnostics shown in the console's Errors view: one row per line of the
// console's text, with a coloured pill for its location (click it to jump to the source)
// and its message. The text is read incrementally, so a log that grows print by print is
// parsed once; rows already laid out keep their layout while the width stays the same.
#pragma once

#include "toolchain/CompilerOutputParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Code
{
class Diagnostics : public juce::Component, public juce::TooltipClient
{
public:
    struct Entry
    {
        juce::String file, message, note;
        int line = 0, column = 0, severity = 0;
        juce::String location; // "name:line" or "name:line:column"; empty without a file
        juce::Rectangle<int> row, locationBounds, messageBounds;
        juce::TextLayout layout;
    };

    static constexpr juce::uint32 backgroundColour = 0xff1e1e1e;
    static constexpr juce::uint32 errorPillColour = 0xffa83b3b;
    static constexpr juce::uint32 warningPillColour = 0xffa66b12;
    static constexpr juce::uint32 plainPillColour = 0xff454545;
    static constexpr juce::uint32 errorTextColour = 0xffffaaaa;
    static constexpr juce::uint32 warningTextColour = 0xffffce80;
    static constexpr juce::uint32 plainTextColour = 0xffd0d0d0;

    Diagnostics();

    /** Whether a file is open in the code panel (a click can jump there). */
    std::function<bool (const juce::String& file)> isDocumentOpen;
    /** Jumps to a file, 1-based line and 1-based column in bytes of UTF-8. */
    std::function<void (const juce::String& file, int line, int column)> jumpToSource;
    /** Ctrl with the mouse wheel (the panel's font size). */
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onCtrlWheel;

    /** The console's copy of its output text. A text that continues the previous one is
        read from where that one ended. Call rebuild() to lay it out. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    /** The list is never shorter than this (the viewport's visible height). */
    void setMinimumHeight (int height) { minimumHeight = height; }

    /** Lays the entries out at the current width. */
    void rebuild();

    int getNumEntries() const noexcept { return (int) entries.size(); }
    const Entry& getEntry (int index) const { return *entries[(size_t) index]; }

    /** The first entry whose location pill contains the point. */
    const Entry* findEntry (juce::Point<int> point) const;

    /** Copies the console's whole text to the clipboard. */
    void copyAll() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;
    /** The tooltip for the mouse at the point: where a pill points, and whether a click
        can jump there. */
    juce::String getTooltipAt (juce::Point<int> point) const;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    bool isOpen (const Entry& entry) const;
    void layOut (Entry& entry, int& y, int lineHeight, int availableWidth);

    juce::Font font;
    juce::String text;
    Toolchain::CompilerOutputParser parser;
    std::vector<std::unique_ptr<Entry>> entries;
    int laidOut = 0; // entries with a layout at laidOutWidth
    int laidOutWidth = -1;
    float laidOutFontHeight = 0.0f;
    int nextY = 8;
    bool layingOut = false;
    int minimumHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Diagnostics)
};
} // namespace Code
