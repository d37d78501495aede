// The variables view on a large frame: a dump of 10,000 records (100 compounds of 99
// members), read by `update`, every compound expanded, then one full repaint of a 1000 x 800
// view (goal: under 16 ms, one frame). The rows are indexed when counted, so a painted cell
// finds its element without walking the tree from the root.
// Run under a display: xvfb-run -a workspace_benchmarks --benchmark_filter=Variables
#include "VariablesDoubleClick.h"
#include "VariablesDumpBytes.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"
#include "workspace/sourceeditor/EditorVariablesComponent.h"

#include <benchmark/benchmark.h>

namespace
{
std::string largeDump()
{
    WorkspaceTest::DumpBytes dump;
    dump.scope (4);
    for (int c = 0; c < 100; ++c)
    {
        dump.text ("voice" + std::to_string (c)).text ("Voice").compound (99);
        for (int m = 0; m < 99; ++m)
            dump.leaf ("member" + std::to_string (m), "float", std::to_string (m * 0.5));
    }
    return dump.bytes;
}

struct LargeFrame
{
    juce::ScopedJuceInitialiser_GUI juce;
    Code::Source source;
    Code::VemraCodeTokeniser tokeniser;
    Code::Editor editor { source, nullptr, &tokeniser };
    Code::Editor::VariablesComponent& view = editor.getVariables();
    juce::Image frame { juce::Image::ARGB, 1000, 800, true };
    const std::string dump = largeDump();

    LargeFrame()
    {
        view.setBounds (0, 0, 1000, 800);
        view.setVisible (true);
    }

    void updateAndExpand()
    {
        view.update (dump.data(), dump.size());
        // From the last compound up, so the rows above keep their numbers.
        for (int row = view.getNumRows() - 1; row > 0; --row)
            if (view.findVariableRow (row).first->getStringAttribute ("Name").startsWith ("+"))
                WorkspaceTest::doubleClick (view, row, 1);
    }

    void paint()
    {
        juce::Graphics g (frame);
        view.paintEntireComponent (g, true);
    }
};

void VariablesUpdateExpandAndRepaint (benchmark::State& state)
{
    LargeFrame fixture;
    for (auto _ : state)
    {
        fixture.updateAndExpand();
        fixture.paint();
    }
    if (fixture.view.getNumRows() != 1 + 100 * 100)
        state.SkipWithError ("not every record became a row");
    state.counters["rows"] = fixture.view.getNumRows();
}

void VariablesUpdate (benchmark::State& state)
{
    LargeFrame fixture;
    for (auto _ : state)
        fixture.view.update (fixture.dump.data(), fixture.dump.size());
}

void VariablesRepaintAllExpanded (benchmark::State& state)
{
    LargeFrame fixture;
    fixture.updateAndExpand();
    fixture.view.getTable().scrollToEnsureRowIsOnscreen (5000);
    for (auto _ : state)
        fixture.paint();
}
} // namespace

BENCHMARK (VariablesUpdateExpandAndRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (VariablesUpdate)->Unit (benchmark::kMillisecond);
BENCHMARK (VariablesRepaintAllExpanded)->Unit (benchmark::kMillisecond);
