// Code completion from the request to the popup shown, in the template effect with the SDK's
// headers and the system's libclang (goal: a warm request well under 100 ms, about 20 ms in
// all). The first parse and the request after an include line changed are reported beside
// it. Run under a display: xvfb-run -a workspace_benchmarks --benchmark_filter=Completion
#include "CompletionProject.h"
#include "support/JuceGuiEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
// JUCE's GUI on the bare virtual display, once for the whole program, as the tests have it.
void startGui()
{
    static TestSupport::JuceGuiEnvironment* const gui = [] {
        auto* environment = new TestSupport::JuceGuiEnvironment();
        environment->SetUp();
        return environment;
    }();
    (void) gui;
}

struct CompletionOnTemplateEffect : WorkspaceTest::CompletionProject
{
    /** The caret after a member access in the template effect's process, its first request
        answered (the source parsed) unless `warm` is false. */
    explicit CompletionOnTemplateEffect (benchmark::State& state, bool warm = true)
    {
        caretAfter ("const float gain", "    parameters.");
        if (warm && ! request())
            state.SkipWithError ("no popup");
    }

    /** One request at the caret; false unless it was answered with a popup. */
    bool request()
    {
        const int before = completion().getAnswerCount();
        completion().complete (Code::CompletionRequests::automaticRequest);
        return waitForAnswers (before + 1) && completion().getPopup() != nullptr;
    }
};

void CompletionWarm (benchmark::State& state)
{
    startGui();
    CompletionOnTemplateEffect project (state);

    for (auto _ : state)
        if (! project.request())
            state.SkipWithError ("no popup");
}
BENCHMARK (CompletionWarm)->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5)->ReportAggregatesOnly (true);

void CompletionFirstParse (benchmark::State& state)
{
    startGui();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto project = std::make_unique<CompletionOnTemplateEffect> (state, false);
        state.ResumeTiming();
        if (! project->request())
            state.SkipWithError ("no popup");
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (CompletionFirstParse)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

void CompletionAfterAnIncludeLineChanged (benchmark::State& state)
{
    startGui();
    CompletionOnTemplateEffect project (state);

    bool withCmath = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto& document = project.editor->getDocument();
        const auto caret = project.editor->getCaretPos().getPosition();
        if (withCmath)
            document.deleteSection (0, 18);
        else
            document.insertText (0, "#include <cmath>\n\n");
        withCmath = ! withCmath;
        project.editor->moveCaretTo ({ document, caret + (withCmath ? 18 : -18) }, false);
        state.ResumeTiming();
        if (! project.request())
            state.SkipWithError ("no popup");
    }
}
BENCHMARK (CompletionAfterAnIncludeLineChanged)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (4);
} // namespace
