// The editing view of one source of the open project: the code editor with the product's
// dark scheme, a breakpoint gutter, brace-aware indentation, a block-comment toggle,
// bracket-pair highlighting, the hooks of code completion and the step debugger, and
// picture documents, whose Base64 text is shown as the picture it encodes.
#pragma once

#include "workspace/codeeditor/CodeEditorComponent.h"
#include "workspace/sourceeditor/CompletionRequests.h"
#include "workspace/sourceeditor/EditorDebugger.h"
#include "workspace/project/Source.h"

#include <memory>
#include <string>
#include <vector>

namespace Code
{
class ProjectRecord;

class Editor : public CodeEditorComponent, private juce::AsyncUpdater
{
public:
    class GutterComponent;
    class LookAndFeel;
    class VariablesComponent;

    /** An editor of the source's document, coloured by the tokeniser; the source, the
        project and the tokeniser are not owned and outlive the editor. */
    Editor (Source& source, ProjectRecord* project, juce::CodeTokeniser* tokeniser);
    ~Editor() override;

    Source& getSource() const noexcept { return source; }
    ProjectRecord* getProject() const noexcept { return project; }

    //==============================================================================
    // Code completion.

    /** The receiver of completion requests (owned); without one, requests are dropped. */
    void setCompletion (std::unique_ptr<CompletionRequests> newCompletion);
    CompletionRequests* getCompletion() const noexcept { return completion.get(); }

    //==============================================================================
    // The step debugger.

    /** The attached debugger (not owned), or null. */
    void setDebugger (EditorDebugger* newDebugger);
    EditorDebugger* getDebugger() const noexcept { return debugger; }

    /** The debugger's current location (1-based line); an empty file means none. Any change
        repaints the editor. */
    void setDebugLocation (const juce::String& file, int line, int column);
    void clearDebugLocation();
    const juce::String& getDebugFile() const noexcept { return debugFile; }
    int getDebugLine() const noexcept { return debugLine; }
    int getDebugColumn() const noexcept { return debugColumn; }

    /** The view of the stopped frame's variables: a hidden child until the debugger stops. */
    VariablesComponent& getVariables() const noexcept { return *variables; }

    //==============================================================================
    // Brackets.

    /** Positions of the highlighted bracket pair, -1 and -1 when none. */
    std::pair<int, int> getBracketPair() const noexcept { return bracketPair; }

    /** Looks at the characters at and before the caret and highlights the pair of the first
        that is a bracket with a partner; nothing while there is a selection. */
    void matchBrackets();

    /** Rebuilds the bracket table from the whole text (the work of a keystroke that puts
        the caret beside a bracket). */
    void buildBracketTable();

    //==============================================================================
    /** The picture of a picture document, or null. */
    const juce::Image& getBackgroundPicture() const noexcept { return backgroundPicture; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void setLineNumbersShown (bool shouldBeShown) override;
    void handleGutterClick (int line) override;
    void handleReturnKey() override;
    void insertTextAtCaret (const juce::String& textToInsert) override;

protected:
    void codeDocumentChanged (int startIndex, int endIndex) override;
    void updateCaretPosition() override;

private:
    ProjectRecord* project;
    Source& source;
    std::unique_ptr<CompletionRequests> completion;
    std::unique_ptr<LookAndFeel> lookAndFeel;
    EditorDebugger* debugger = nullptr;
    juce::String debugFile;
    int debugLine = 0, debugColumn = 0;
    std::vector<int> bracketTable;
    std::pair<int, int> bracketPair { -1, -1 };
    bool bracketTableStale = true;
    juce::Image backgroundPicture;
    std::unique_ptr<VariablesComponent> variables;

    // A picture document is decoded once per change of its text, after the change.
    juce::uint64 textVersion = 0, decodedVersion = ~juce::uint64 (0);

    bool toggleBlockComment();
    void requestCompletion (int mode);
    std::u32string maskedText() const;
    void repaintBracketPair();
    void decodePictureIfChanged();
    void showPictureOnly();
    void paintDebugLine (juce::Graphics&);
    void paintBracketPair (juce::Graphics&);
    juce::Rectangle<int> getTextArea() const;
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};
} // namespace Code
