// Keystroke handling in the code editor on a 200 KB source: the key itself, and the key
// plus the repaint of an 800 x 600 view that the user then sees (goal: under 5 ms).
// Run under a display: xvfb-run -a workspace_benchmarks
#include "workspace/codeeditor/CodeEditorComponent.h"
#include "workspace/project/Source.h"
#include "LargeSource.h"

#include <benchmark/benchmark.h>

namespace
{
struct EditorOnLargeSource
{
    juce::ScopedJuceInitialiser_GUI juce;
    Code::CodeDocument document;
    juce::CPlusPlusCodeTokeniser tokeniser;
    Code::CodeEditorComponent editor { document, &tokeniser };
    juce::Image frame { juce::Image::ARGB, 800, 600, true };

    EditorOnLargeSource()
    {
        editor.setBounds (0, 0, 800, 600);
        editor.loadContent (largeSource());
        // The middle of the text, inside a function body.
        editor.moveCaretTo ({ document, document.getNumLines() / 2 + 6, 8 }, false);
        paint();
    }

    void paint()
    {
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
    }
};

void typeCharacter (benchmark::State& state, bool repaint)
{
    EditorOnLargeSource fixture;
    const juce::KeyPress key ('x', juce::ModifierKeys(), 'x');
    for (auto _ : state)
    {
        fixture.editor.keyPressed (key);
        if (repaint)
            fixture.paint();
    }
    state.counters["chars"] = (double) fixture.document.getNumCharacters();
}

void BM_TypeCharacterInTheMiddleOf200KB (benchmark::State& state) { typeCharacter (state, false); }
void BM_TypeCharacterAndRepaint (benchmark::State& state) { typeCharacter (state, true); }

void BM_ReturnWithIndentAndRepaint (benchmark::State& state)
{
    EditorOnLargeSource fixture;
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    for (auto _ : state)
    {
        fixture.editor.keyPressed (enter);
        fixture.paint();
    }
}

void BM_BackspaceAndRepaint (benchmark::State& state)
{
    EditorOnLargeSource fixture;
    fixture.editor.moveCaretTo ({ fixture.document, fixture.document.getNumCharacters() / 2 }, false);
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey);
    for (auto _ : state)
    {
        fixture.editor.keyPressed (backspace);
        fixture.paint();
    }
}

// A change near the top invalidates every token start after it; the repaint of a view
// far below then tokenises from the last one before the change.
void BM_TypeAtTopWhileViewingTheEnd (benchmark::State& state)
{
    EditorOnLargeSource fixture;
    fixture.editor.moveCaretTo ({ fixture.document, fixture.document.getNumCharacters() }, false);
    fixture.paint();
    for (auto _ : state)
    {
        fixture.document.insertText (0, "x");
        fixture.paint();
    }
}
// A project source's document rescans its includes on every deletion.
void BM_BackspaceInAProjectSourceAndRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Code::Source source;
    source.getDocument().replaceAllContent ("#include \"vemra.h\"\n#include <cmath>\n" + largeSource());
    juce::CPlusPlusCodeTokeniser tokeniser;
    Code::CodeEditorComponent editor (source.getDocument(), &tokeniser);
    editor.setBounds (0, 0, 800, 600);
    editor.moveCaretTo ({ source.getDocument(), source.getDocument().getNumCharacters() / 2 }, false);
    juce::Image frame (juce::Image::ARGB, 800, 600, true);
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey);
    for (auto _ : state)
    {
        editor.keyPressed (backspace);
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (BM_BackspaceInAProjectSourceAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TypeCharacterInTheMiddleOf200KB)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TypeCharacterAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReturnWithIndentAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BackspaceAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TypeAtTopWhileViewingTheEnd)->Unit (benchmark::kMillisecond);
