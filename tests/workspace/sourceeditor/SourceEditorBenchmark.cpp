// The source editor's bracket table on a 200 KB source: every keystroke beside a bracket
// masks the whole text and rebuilds the table (goal: the key plus an 800 x 600 repaint
// under 5 ms). Run under a display: xvfb-run -a workspace_benchmarks
#include "workspace/sourceeditor/Editor.h"
#include "workspace/codeeditor/SourceMask.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"
#include "LargeSource.h"

#include <benchmark/benchmark.h>

namespace
{
struct SourceEditorOnLargeSource
{
    juce::ScopedJuceInitialiser_GUI juce;
    Code::Source source;
    Code::VemraCodeTokeniser tokeniser;
    Code::Editor editor { source, nullptr, &tokeniser };
    juce::Image frame { juce::Image::ARGB, 800, 600, true };

    SourceEditorOnLargeSource()
    {
        editor.setBounds (0, 0, 800, 600);
        editor.loadContent (largeSource());
        // Just before the ")" that closes "if (phase >= 1.0f" in the middle of the text.
        const auto line = editor.getDocument().getNumLines() / 2;
        for (int l = line; l < line + 14; ++l)
        {
            const auto text = editor.getDocument().getLine (l);
            if (text.contains ("if (phase"))
            {
                editor.moveCaretTo ({ editor.getDocument(), l, text.indexOfChar (')') }, false);
                break;
            }
        }
        paint();
    }

    void paint()
    {
        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
    }
};

void typeBesideBracket (benchmark::State& state, bool repaint)
{
    SourceEditorOnLargeSource fixture;
    const juce::KeyPress key ('x', juce::ModifierKeys(), 'x');
    for (auto _ : state)
    {
        fixture.editor.keyPressed (key);
        if (repaint)
            fixture.paint();
    }
    if (fixture.editor.getBracketPair().first < 0)
        state.SkipWithError ("the caret was not beside a paired bracket");
    state.counters["chars"] = (double) fixture.editor.getDocument().getNumCharacters();
}

void BM_SourceEditorKeyBesideBracket (benchmark::State& state) { typeBesideBracket (state, false); }
void BM_SourceEditorKeyBesideBracketAndRepaint (benchmark::State& state) { typeBesideBracket (state, true); }

void BM_MaskAndBracketTableOf200KB (benchmark::State& state)
{
    const auto text = largeSource();
    std::u32string codePoints;
    for (auto c : text)
        codePoints.push_back ((char32_t) c);
    for (auto _ : state)
        benchmark::DoNotOptimize (Code::buildBracketTable (Code::maskCommentsAndStrings (codePoints)));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) codePoints.size());
}
} // namespace

BENCHMARK (BM_SourceEditorKeyBesideBracket)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SourceEditorKeyBesideBracketAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MaskAndBracketTableOf200KB)->Unit (benchmark::kMillisecond);
