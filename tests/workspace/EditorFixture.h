// A code editor over a C++ tokeniser for tests, with documents written in a small
// notation: "|" marks the caret, "«" and "»" a selection whose caret is at "»".
#pragma once

#include "GuiEnvironment.h"
#include "workspace/codeeditor/CodeEditorComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace WorkspaceTest
{
class EditorFixture : public ::testing::Test
{
protected:
    Code::CodeDocument document;
    juce::CPlusPlusCodeTokeniser tokeniser;

    /** Fills the document from the notation and puts caret and selection where it says. */
    static void setMarked (Code::CodeEditorComponent& editor, const juce::String& marked)
    {
        auto& doc = editor.getDocument();
        const auto text = marked.removeCharacters (juce::CharPointer_UTF8 ("|\xc2\xab\xc2\xbb"));
        editor.loadContent (text);

        const auto caret = marked.indexOfChar ('|');
        const auto open = marked.indexOfChar (0xab), close = marked.indexOfChar (0xbb);
        if (caret >= 0)
        {
            editor.moveCaretTo ({ doc, caret }, false);
        }
        else if (open >= 0 && close > open)
        {
            editor.moveCaretTo ({ doc, open }, false);
            editor.moveCaretTo ({ doc, close - 1 }, true);
        }
    }

    /** The document in the notation. */
    static juce::String getMarked (const Code::CodeEditorComponent& editor)
    {
        auto text = editor.getDocument().getAllContent();
        if (! editor.isHighlightActive())
            return text.substring (0, editor.getCaretPos().getPosition()) + "|"
                + text.substring (editor.getCaretPos().getPosition());

        const auto start = editor.getSelectionStart().getPosition(), end = editor.getSelectionEnd().getPosition();
        return text.substring (0, start) + juce::String::charToString (0xab) + text.substring (start, end)
            + juce::String::charToString (0xbb) + text.substring (end);
    }

    /** Sends each character as a key press with that text character. */
    static void type (Code::CodeEditorComponent& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

    static std::string str (const juce::String& s) { return s.toStdString(); }
};
} // namespace WorkspaceTest
