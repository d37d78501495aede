// Construction, debugger hooks, picture documents, layout and painting of the source editor;
// keys, indentation and brackets are in EditorEditing.cpp.
#include "workspace/sourceeditor/Editor.h"

#include "engine/debug/DebugState.h"
#include "workspace/sourceeditor/AutoComplete.h"
#include "workspace/sourceeditor/EditorGutterComponent.h"
#include "workspace/sourceeditor/EditorLookAndFeel.h"
#include "workspace/sourceeditor/EditorVariablesComponent.h"
#include "workspace/sourceeditor/PictureDocument.h"
#include "workspace/look/SharedConstants.h"

namespace Code
{
namespace
{
// Tints the debug line in paintDebugLine when the shared block reports an exception.
const juce::Colour exceptionLineColour (0xfffa8072);
const juce::Colour bracketPairColour (0xff77b9ed);

// The dark scheme, in the tokeniser's type order.
constexpr std::pair<const char*, juce::uint32> darkScheme[] = {
    { "Error", 0xffcc0000 },
    { "Comment", 0xff57a64a },
    { "Keyword", 0xff569cd6 },
    { "Operator", 0xffb4b4b4 },
    { "Identifier", 0xffffffff },
    { "Integer", 0xffb5cea8 },
    { "Float", 0xffb5cea8 },
    { "String", 0xffd69a71 },
    { "Bracket", 0xffcccccc },
    { "Punctuation", 0xffcccccc },
    { "Preprocessor Text", 0xff9b9b9b },
};
} // namespace

Editor::Editor (Source& s, ProjectRecord* p, juce::CodeTokeniser* tokeniser)
    : CodeEditorComponent (s.getDocument(), tokeniser), project (p), source (s),
      lookAndFeel (std::make_unique<LookAndFeel> (*this)), variables (std::make_unique<VariablesComponent>())
{
    setColour (backgroundColourId, juce::Colour (0xff1e1e1e));
    setColour (highlightColourId, juce::Colour (0xff264f78));
    setColour (defaultTextColourId, juce::Colour (0xffdcdcdc));
    setColour (lineNumberBackgroundId, juce::Colour (0xff333333));
    setColour (lineNumberTextId, juce::Colour (0xff808080));
    getCaretComponent()->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);

    // Each user of lookAndFeel is detached in the destructor before that object is destroyed.
    getVerticalScrollBar().setLookAndFeel (lookAndFeel.get());
    getHorizontalScrollBar().setLookAndFeel (lookAndFeel.get());

    ColourScheme scheme;
    for (const auto& [name, colour] : darkScheme)
        scheme.set (name, juce::Colour (colour));
    setColourScheme (scheme);

    // The stock strip the base built gives way to ours.
    setLineNumbersShown (false);
    // The true call goes through this class's override, which installs a GutterComponent and lays
    // the editor out again.
    setLineNumbersShown (true);

    // The variables panel starts hidden; paintDebugLine shows it while the debugger reports a
    // stop.
    addChildComponent (*variables);
    variables->setLookAndFeel (lookAndFeel.get());
    setLookAndFeel (lookAndFeel.get());

    // Decodes only when textVersion differs from decodedVersion.
    decodePictureIfChanged();
    completion = std::make_unique<AutoComplete> (*this);
}

Editor::~Editor()
{
    // Completion goes first and queued asynchronous picture updates are cancelled, so neither
    // reaches a half-destroyed editor.
    completion.reset();
    cancelPendingUpdate();
    setLookAndFeel (nullptr);
    variables->setLookAndFeel (nullptr);
    getVerticalScrollBar().setLookAndFeel (nullptr);
    getHorizontalScrollBar().setLookAndFeel (nullptr);
}

void Editor::setCompletion (std::unique_ptr<CompletionRequests> newCompletion)
{
    // Any previous completion object is destroyed here.
    completion = std::move (newCompletion);
}

void Editor::requestCompletion (int mode)
{
    // Does nothing while no completion object is set.
    if (completion != nullptr)
        completion->complete (mode);
}

//==============================================================================
void Editor::setDebugger (EditorDebugger* newDebugger)
{
    if (debugger != newDebugger)
    {
        debugger = newDebugger;
        repaint();
    }
}

void Editor::setDebugLocation (const juce::String& file, int line, int column)
{
    // An unchanged location causes no repaint.
    if (file == debugFile && line == debugLine && column == debugColumn)
        return;

    debugFile = file;
    debugLine = line;
    debugColumn = column;
    repaint();
}

void Editor::clearDebugLocation()
{
    // An empty file makes paintDebugLine draw nothing.
    setDebugLocation ({}, 0, 0);
    variables->setVisible (false);
}

void Editor::handleGutterClick (int line)
{
    // The document toggles the breakpoint in any case; a debugger is told the new state only when
    // one is attached.
    const auto enabled = getDocument().toggleBreakpoint (line);
    if (debugger != nullptr)
        debugger->setBreakpointEnabled (source.getFile(), line, enabled);
}

//==============================================================================
void Editor::setLineNumbersShown (bool shouldBeShown)
{
    CodeEditorComponent::setLineNumbersShown (shouldBeShown);
    // A fresh gutter is installed on every call with true.
    if (shouldBeShown)
        installGutter (std::make_unique<GutterComponent> (*this));
    resized();
}

void Editor::resized()
{
    CodeEditorComponent::resized();
    if (variables == nullptr)
        return;

    // The panel covers the right three eighths, left of the vertical scrollbar and inset 4 px top
    // and bottom: at width 800 it starts at x 500.
    const auto left = getWidth() * 5 / 8;
    variables->setBounds (left, 4, getWidth() - getScrollbarThickness() - left, getHeight() - 8);
    variables->toFront (false);
}

void Editor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl with the wheel sizes the code font, which the panel owns.
    if (e.mods.isCtrlDown())
    {
        // The event goes to the parent and stops here, whether or not a parent exists.
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e, wheel);
        return;
    }
    CodeEditorComponent::mouseWheelMove (e, wheel);
}

//==============================================================================
void Editor::codeDocumentChanged (int startIndex, int endIndex)
{
    bracketTableStale = true;
    // The version bump lets decodePictureIfChanged tell whether the text changed since its last
    // decode.
    ++textVersion;
    CodeEditorComponent::codeDocumentChanged (startIndex, endIndex);
    matchBrackets();

    // Also runs while a picture is shown, so that removing the marker line clears it.
    if (isPictureDocument (getDocument().getLine (0)) || ! backgroundPicture.isNull())
        triggerAsyncUpdate();
}

void Editor::handleAsyncUpdate() { decodePictureIfChanged(); }

void Editor::decodePictureIfChanged()
{
    // Several changes before the asynchronous update arrives cost a single decode.
    if (decodedVersion == textVersion)
        return;
    decodedVersion = textVersion;

    const auto& document = getDocument();
    const bool wasShown = ! backgroundPicture.isNull();
    backgroundPicture = isPictureDocument (document.getLine (0)) ? decodePictureDocument (document.getAllContent())
                                                                 : juce::Image();
    if (! backgroundPicture.isNull())
        showPictureOnly();
    // Repaints when a picture appears, stays or goes away.
    if (wasShown || ! backgroundPicture.isNull())
        repaint();
}

void Editor::showPictureOnly()
{
    // Once shown, the editor stays a picture: nothing to type into, click or scroll.
    if (auto* gutter = getGutter())
        gutter->setVisible (false);
    setEnabled (false);
    getCaretComponent()->setVisible (false);
    getVerticalScrollBar().setVisible (false);
    getHorizontalScrollBar().setVisible (false);
}

//==============================================================================
juce::Rectangle<int> Editor::getTextArea() const
{
    const auto thickness = getScrollbarThickness();
    // The area right of the gutter, minus the scrollbar thickness on both axes, never below zero.
    return { getGutterSize(), 0, juce::jmax (0, getWidth() - thickness - getGutterSize()),
             juce::jmax (0, getHeight() - thickness) };
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (! backgroundPicture.isNull())
    {
        auto left = 5.0f, top = 5.0f;
        // The picture is drawn at half its pixel size from a 5 px margin, and scaled to fit the
        // width: 2000 px wide in an editor 505 px wide gives a right edge of 1000, a scale of 0.5
        // and a rectangle from 2.5 to 500.
        auto right = (float) backgroundPicture.getWidth() * 0.5f, bottom = (float) backgroundPicture.getHeight() * 0.5f;
        const auto room = (float) juce::jmax (0, getWidth() - 5);
        if (right > room)
        {
            const auto scale = room / right;
            left *= scale;
            top *= scale;
            right *= scale;
            bottom *= scale;
        }
        const juce::Rectangle<float> area (left, top, juce::jmax (0.0f, right - left), juce::jmax (0.0f, bottom - top));
        g.drawImage (backgroundPicture, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    {
        // The saved state keeps the base's clip and colour changes from reaching the overlays
        // drawn after it.
        const juce::Graphics::ScopedSaveState state (g);
        CodeEditorComponent::paint (g);
    }

    // A picture document that has not yet been decoded gets no overlays.
    if (isPictureDocument (getDocument().getLine (0)))
        return;

    paintDebugLine (g);
    paintBracketPair (g);
}

void Editor::paintDebugLine (juce::Graphics& g)
{
    if (debugFile.isEmpty())
        return;

    auto colour = Colours::debug;
    if (debugger != nullptr)
    {
        auto* block = debugger->getSharedBlock();
        const auto flags = block != nullptr ? block->loadFlags() : 0u;
        // Showing and hiding the variables panel happens here, during painting, from the shared
        // block's flags.
        variables->setVisible (block != nullptr && (flags & Debug::stoppedFlag) != 0);
        if ((flags & Debug::exceptionFlag) != 0)
            colour = exceptionLineColour;
    }

    const auto clip = g.getClipBounds();
    g.setColour (colour.withAlpha (0.25f));
    g.fillRect (clip.getX(), (debugLine - 1 - getFirstLineOnScreen()) * getLineHeight(), clip.getRight(),
                getLineHeight());
}

void Editor::paintBracketPair (juce::Graphics& g)
{
    // A negative position means that side of the pair has no bracket.
    if (bracketPair.first < 0 && bracketPair.second < 0)
        return;

    // The clip keeps the highlight off the gutter and scrollbars.
    g.reduceClipRegion (getTextArea());
    g.setColour (bracketPairColour.withAlpha (0.38f));
    for (auto position : { bracketPair.first, bracketPair.second })
    {
        if (position < 0)
            continue;
        const auto bounds = getCharacterBounds ({ getDocument(), position });
        // Each highlight reaches 1 px above and below the character.
        g.fillRoundedRectangle (bounds.withY (bounds.getY() - 1).withHeight (bounds.getHeight() + 2).toFloat(), 2.0f);
    }
}
} // namespace Code
