// A source editor over a real project for code completion: the template effect (or another
// of the SDK's sources) copied into a folder of its own, the SDK's headers from the
// repository, and the editor's completion running on the libclang thread. The tests and
// the benchmarks share it.
#pragma once

#include "support/PendingMessages.h"
#include "support/TemporaryFolder.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/sourceeditor/AutoComplete.h"
#include "workspace/sourceeditor/Editor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace WorkspaceTest
{
class CompletionProject
{
public:
    /** The project of the template effect (MyEffect.h and MyEffect.cpp), its C++ file open. */
    CompletionProject()
    {
        const auto sdkSource = juce::File (VEMRA_TEST_SOURCE_DIR).getChildFile ("sdk/src");
        for (auto name : { "MyEffect.h", "MyEffect.cpp" })
            sdkSource.getChildFile (name).copyFileTo (projectFolder().getChildFile (name));
        project.setProjectFolder (projectFolder());
        project.sdkFolder = juce::File (VEMRA_TEST_SDK_INCLUDE);

        for (int i = 0; i < project.getNumSources(); ++i)
            if (project.getSource (i).getFile().getFileName() == "MyEffect.cpp")
                editor = std::make_unique<Code::Editor> (project.getSource (i), &project, &tokeniser);
        editor->setBounds (0, 0, 800, 600);

        // On screen, as in the window: a popup opens only beside an editor the user sees. A
        // test that puts it in a window of its own takes it off the desktop doing so.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    juce::File projectFolder() const { return juce::File (folder.path().string()); }

    Code::AutoComplete& completion() const { return *static_cast<Code::AutoComplete*> (editor->getCompletion()); }

    /** Puts the caret at the end of the line holding `text`, after inserting `insertion` as a
        new line after it when one is given. */
    void caretAfter (const juce::String& text, const juce::String& insertion = {})
    {
        auto& document = editor->getDocument();
        for (int line = 0; line < document.getNumLines(); ++line)
            if (document.getLine (line).contains (text))
            {
                if (insertion.isNotEmpty())
                {
                    const juce::CodeDocument::Position end (document, line + 1, 0);
                    document.insertText (end, insertion + "\n");
                    ++line;
                }
                const auto lineText = document.getLine (line).trimCharactersAtEnd ("\r\n");
                editor->moveCaretTo ({ document, line, lineText.length() }, false);
                return;
            }
    }

    /** Lets the message loop run until `answers` answers came back from the libclang thread
        (a minute at most); true when they did. */
    bool waitForAnswers (int answers)
    {
        // A ceiling, not a figure: under a sanitizer libclang's parse of the SDK runs on the
        // sanitizer's allocator, several times slower, beside other test processes.
        const auto until = juce::Time::getMillisecondCounter() + 240000;
        while (completion().getAnswerCount() < answers && juce::Time::getMillisecondCounter() < until)
        {
            TestSupport::dispatchPendingMessages();
            juce::Thread::sleep (1);
        }
        TestSupport::dispatchPendingMessages();
        return completion().getAnswerCount() >= answers;
    }

    TestSupport::TemporaryFolder folder { "vemra-completion" };
    Code::ProjectRecord project { 0 };
    Code::VemraCodeTokeniser tokeniser;
    std::unique_ptr<Code::Editor> editor;
};
} // namespace WorkspaceTest
