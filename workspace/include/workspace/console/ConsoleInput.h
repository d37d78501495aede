// The debugger's command line under the console's output: a label edited on a single
// click, drawn behind a dimmed "(lldb) " prompt.
#pragma once

#include "workspace/console/Console.h"

namespace Code
{
class Console::Input : public juce::Label
{
public:
    static constexpr int textIndent = 50;
    static constexpr juce::uint32 backgroundColour = 0xffd3d3d3;

    class Editor;

    class LookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    Input();
    ~Input() override;

    std::function<bool (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onCtrlWheel;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    LookAndFeel look;
};

class Console::Input::Editor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;
};
} // namespace Code
