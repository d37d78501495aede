// A source editor over a real source and the code panel's tokeniser, with a completion
// receiver and a debugger that only record what the editor asks of them.
#pragma once

#include "EditorFixture.h"
#include "engine/debug/DebugState.h"
#include "workspace/sourceeditor/Editor.h"
#include "workspace/sourceeditor/EditorVariablesComponent.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"

#include <memory>
#include <tuple>
#include <vector>

namespace WorkspaceTest
{
class RecordedCompletion : public Code::CompletionRequests
{
public:
    explicit RecordedCompletion (std::vector<int>& requests) : modes (requests) {}
    void complete (int mode) override { modes.push_back (mode); }

private:
    std::vector<int>& modes;
};

class RecordedDebugger : public Code::EditorDebugger
{
public:
    Debug::State* getSharedBlock() override { return block.get(); }
    void setBreakpointEnabled (const juce::File& file, int line, bool enabled) override
    {
        switches.emplace_back (file, line, enabled);
    }

    /** Gives the debugger a block (value-initialised: all flags clear). */
    Debug::State& createBlock()
    {
        block = std::make_unique<Debug::State>();
        return *block;
    }

    std::unique_ptr<Debug::State> block;
    std::vector<std::tuple<juce::File, int, bool>> switches;
};

class SourceEditorFixture : public EditorFixture
{
protected:
    Code::Source source;
    Code::VemraCodeTokeniser vemraTokeniser;
    std::vector<int> completions;
    Code::Editor editor { source, nullptr, &vemraTokeniser };

    SourceEditorFixture()
    {
        editor.setCompletion (std::make_unique<RecordedCompletion> (completions));
        editor.setBounds (0, 0, 400, 200);
    }

    /** Runs a key script: "\n" is Return, "^" and a character is Ctrl with that key, any
        other character is typed. */
    void keys (const juce::String& script)
    {
        for (int i = 0; i < script.length(); ++i)
        {
            const auto c = script[i];
            if (c == '\n')
                editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            else if (c == '^' && i + 1 < script.length())
                editor.keyPressed (juce::KeyPress ((int) script[++i], juce::ModifierKeys::ctrlModifier, 0));
            else
                editor.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
        }
    }

    juce::Image snapshot() { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); }
};
} // namespace WorkspaceTest
