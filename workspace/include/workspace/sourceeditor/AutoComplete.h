// Code completion in a source editor. A request copies the editor's text and caret and
// hands them to the libclang thread (Toolchain::ClangWorker), where the editor's parsed
// source (Toolchain::CompletionUnit) answers; the answer comes back to the message thread
// and opens the popup only while the text and caret are still those of the request. The
// keyboard focus stays in the editor: while the popup is open this object, the editor's
// key listener, routes Return, Escape, Tab and the cursor keys to the popup and every
// other key to the editor, then narrows the popup by what was typed.
#pragma once

#include "workspace/sourceeditor/CompletionList.h"
#include "workspace/sourceeditor/CompletionPopup.h"
#include "workspace/sourceeditor/CompletionRequests.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>

namespace Toolchain
{
class ClangWorker;
class CompletionUnit;
} // namespace Toolchain

namespace Code
{
class Editor;

class AutoComplete : public CompletionRequests,
                     private juce::KeyListener,
                     private juce::CodeDocument::Listener,
                     private juce::MouseListener
{
public:
    /** The completion of `editor`, which owns it. */
    explicit AutoComplete (Editor& editor);
    ~AutoComplete() override;

    /** Asks for completions at the caret (a CompletionRequests mode). */
    void complete (int mode) override;

    /** The compiler arguments a source of the editor is parsed with. */
    std::vector<std::string> getArguments() const;

    /** The popup while one is open, else null. */
    CompletionPopup* getPopup() const noexcept { return popup.get(); }
    const CompletionList& getList() const noexcept { return list; }
    const std::string& getPrefix() const noexcept { return prefix; }

    /** How many answers came back from the libclang thread, shown or dropped. */
    int getAnswerCount() const noexcept { return answers; }

    /** Closes the popup, if one is open. */
    void dismiss();

    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

private:
    struct Pending
    {
        int number = 0, mode = 0, caret = 0;
        juce::uint64 textVersion = 0;
    };

    Editor& editor;
    std::shared_ptr<Toolchain::ClangWorker> worker;
    std::shared_ptr<std::unique_ptr<Toolchain::CompletionUnit>> unit;
    std::shared_ptr<int> liveness;
    CompletionList list;
    std::unique_ptr<CompletionPopup> popup;
    std::string prefix;
    Pending pending;
    int requests = 0, answers = 0, generation = 0, shownCaret = 0;
    juce::uint64 textVersion = 0;

    void answered (int number, const Toolchain::CompletionAnswer& answer);
    void show();
    void choose (int id, int chosenGeneration);
    void retypePrefix (const std::string& newPrefix);

    void codeDocumentTextInserted (const juce::String&, int) override { ++textVersion; }
    void codeDocumentTextDeleted (int, int) override { ++textVersion; }
    void mouseDown (const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE (AutoComplete)
};
} // namespace Code
