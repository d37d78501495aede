/*
 * Offers clang-based code completion in a popup over an Editor. complete() snapshots the document,
 * caret and compiler arguments into a request that runs on a shared ClangWorker thread; the answer
 * returns to the message thread through callAsync and is dropped unless it belongs to the latest
 * request and the text and caret are unchanged. While the popup is open, keyPressed takes over
 * keys to narrow the list by the typed prefix or move through it, and choose inserts the rest of
 * the picked name. A generation counter ties each popup click to the popup state it was made in.
 */
#include "workspace/sourceeditor/AutoComplete.h"

#include "toolchain/ClangWorker.h"
#include "toolchain/CompletionUnit.h"
#include "toolchain/Folders.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/sourceeditor/Editor.h"

namespace Code
{
namespace
{
// Only ASCII letters, digits and underscore count, so a non-ASCII character ends a name.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isNavigationKey (const juce::KeyPress& key) noexcept
{
    using K = juce::KeyPress;
    for (auto code : { K::returnKey, K::escapeKey, K::tabKey, K::upKey, K::downKey, K::leftKey, K::rightKey })
        if (key.getKeyCode() == code)
            return true;
    return false;
}
} // namespace

// The value in liveness is never read; posted callbacks hold a weak_ptr to it and act only while
// it exists.
AutoComplete::AutoComplete (Editor& e) : editor (e), liveness (std::make_shared<int> (0))
{
    editor.addKeyListener (this);
    editor.getDocument().addListener (this);
}

// Listeners are removed and liveness dropped first, so no queued answer calls back into this
// object once it is gone.
AutoComplete::~AutoComplete()
{
    dismiss();
    editor.getDocument().removeListener (this);
    editor.removeKeyListener (this);
    liveness.reset();

    // The parsed source is libclang's, so it goes on libclang's thread.
    if (worker != nullptr)
        worker->post ([unit = std::move (unit)] (const Toolchain::ClangLibrary*) { unit->reset(); });
}

std::vector<std::string> AutoComplete::getArguments() const
{
    const auto* project = editor.getProject();
    // Includes resolve from the project folder, or from the source's own folder when there is no
    // project, then from the project's SDK folder when it exists, else the toolchain's.
    const auto folder = project != nullptr ? project->getFolder() : editor.getSource().getFile().getParentDirectory();
    const auto include = project != nullptr && project->sdkFolder.isDirectory() ? project->sdkFolder
                                                                                : Toolchain::getSdkIncludeFolder();
    const auto driver = Toolchain::getToolchainFolder().getChildFile ("vemra");
    // Every path is absolute, so no working folder is named: libclang's driver makes the one
    // it is given the whole process's, the host's included.
    return { driver.getFullPathName().toStdString(),
             "-std=c++17",
             "-cc1",
             "-xc++",
             "-O0",
             "-I" + folder.getFullPathName().toStdString(),
             "-I" + include.getFullPathName().toStdString(),
             "-fexceptions" };
}

// A read-only editor, or one whose source has no file, asks for nothing.
void AutoComplete::complete (int mode)
{
    const auto file = editor.getSource().getFile();
    if (editor.isReadOnly() || file == juce::File())
        return;

    const auto caret = editor.getCaretPos();
    Toolchain::CompletionRequest request;
    request.path = file.getFullPathName().toStdString();
    request.text = editor.getDocument().getAllContent().toStdString();
    request.line = (unsigned) caret.getLineNumber() + 1;
    // Columns are 1-based byte offsets: with "αb" before the caret, two characters but three UTF-8
    // bytes, the column is 4.
    request.column = (unsigned) caret.getLineText().substring (0, caret.getIndexInLine()).getNumBytesAsUTF8() + 1;
    request.arguments = getArguments();

    // Each request takes a new number, so an answer still in flight for an older one is ignored
    // when it arrives.
    pending = { ++requests, mode, caret.getPosition(), textVersion };

    // The worker and unit are made on the first request and kept; the unit is shared so a posted
    // job can build the CompletionUnit on the worker thread and later jobs reuse it.
    if (worker == nullptr)
    {
        worker = Toolchain::ClangWorker::acquire();
        unit = std::make_shared<std::unique_ptr<Toolchain::CompletionUnit>>();
    }

    worker->post ([unit = unit, request = std::move (request), alive = std::weak_ptr<int> (liveness), this,
                   number = pending.number] (const Toolchain::ClangLibrary* library) {
        Toolchain::CompletionAnswer answer;
        // With no library the default answer is still sent back.
        if (library != nullptr)
        {
            if (*unit == nullptr)
                *unit = std::make_unique<Toolchain::CompletionUnit> (*library);
            answer = (*unit)->complete (request);
        }

        // Back on the message thread, this object is touched only if liveness still exists.
        juce::MessageManager::callAsync ([alive, this, number, answer = std::move (answer)] {
            if (alive.lock() != nullptr)
                answered (number, answer);
        });
    });
}

void AutoComplete::answered (int number, const Toolchain::CompletionAnswer& answer)
{
    ++answers;

    // Only the latest request counts, and only while its editor is on screen with the text
    // and caret as it saw them (a tab switched away meanwhile hides the editor).
    if (number != pending.number || textVersion != pending.textVersion
        || editor.getCaretPos().getPosition() != pending.caret || ! editor.isShowing() || ! answer.hasResults)
        return;

    list.setCandidates (answer);
    list.filter (pending.mode);

    // What is already typed of a name counts as typed into the popup.
    const auto line = editor.getCaretPos().getLineText().substring (0, editor.getCaretPos().getIndexInLine());
    // Walking back over name characters from the caret, "  value.ge" gives the prefix "ge", which
    // narrows the list as if typed into the popup.
    int start = line.length();
    while (start > 0 && isNameCharacter (line[start - 1]))
        --start;
    prefix = line.substring (start).toStdString();
    list.narrow (prefix);
    show();
}

void AutoComplete::show()
{
    // A choice made in the popup as it was before counts for nothing.
    ++generation;
    // The global mouse listener is added once per popup and removed by dismiss, so a click
    // anywhere can close it.
    if (popup == nullptr)
    {
        popup = std::make_unique<CompletionPopup> (editor.getFont());
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    const auto caret = editor.getCaretPos();
    // The caret at showing time is where choose inserts text.
    shownCaret = caret.getPosition();
    const auto area = editor.localAreaToGlobal (editor.getCharacterBounds (caret));
    popup->onClick = [this, shownGeneration = generation] (int id) { choose (id, shownGeneration); };
    popup->show (list.makeEntries (editor.getFont()), area);
}

void AutoComplete::dismiss()
{
    // Bumping the generation also voids a pending click from the popup being closed.
    ++generation;
    if (popup != nullptr)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        popup.reset();
    }
}

void AutoComplete::mouseDown (const juce::MouseEvent& e)
{
    // A press on any component other than the popup or its children closes it.
    if (popup != nullptr && e.eventComponent != popup.get() && ! popup->isParentOf (e.eventComponent))
        dismiss();
}

void AutoComplete::choose (int id, int chosenGeneration)
{
    // A stale generation means the popup changed after the click; dismiss then bumps it again, so
    // a second click on the same entry is ignored. Ids run from 1 to the number shown.
    if (chosenGeneration != generation)
        return;
    dismiss();
    if (id <= 0 || id > list.getNumShown())
        return;

    const auto record = list.getShown (id);
    auto& document = editor.getDocument();
    // Only the untyped tail is inserted: name "getValue" with prefix "ge" gives "tValue", counted
    // in characters after decoding both from UTF-8.
    const auto rest =
        juce::String::fromUTF8 (record.name.c_str()).substring (juce::String::fromUTF8 (prefix.c_str()).length());
    const auto insertAt = [&] (int position, const juce::String& text) {
        editor.moveCaretTo ({ document, position }, false);
        editor.insertTextAtCaret (text);
    };

    if (list.getMode() == CompletionList::parameterLists)
    {
        // In parameter-list mode the chosen parameters and a closing ")" go at the shown caret.
        insertAt (shownCaret, juce::String::fromUTF8 (record.parameters.c_str()) + ")");
        return;
    }

    if (record.getGroup() == CompletionRecord::operators)
    {
        // An operator whose name starts with a letter inserts nothing; for the others the
        // character before the shown caret becomes a space and the tail follows it.
        if (! record.name.empty() && juce::CharacterFunctions::isLetter ((juce::juce_wchar) record.name[0]))
            return;
        if (shownCaret > 0)
        {
            document.replaceSection (shownCaret - 1, shownCaret, " ");
            editor.moveCaretTo ({ document, shownCaret }, false);
        }
        insertAt (editor.getCaretPos().getPosition(), rest);
        return;
    }

    // A chosen function gets "(" and the popup reopens in parameter-list mode, narrowed to its
    // full name.
    const bool function = record.getGroup() == CompletionRecord::functions;
    insertAt (shownCaret, rest + (function ? "(" : ""));
    if (function)
    {
        prefix = record.name;
        list.filter (CompletionList::parameterLists);
        list.narrow (prefix);
        show();
    }
}

bool AutoComplete::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // With no popup the key is left for other handlers.
    if (popup == nullptr)
        return false;

    if (isNavigationKey (key))
    {
        if (key.isKeyCode (juce::KeyPress::returnKey))
            choose (popup->getHighlightedId(), generation);
        else if (key.isKeyCode (juce::KeyPress::escapeKey))
            dismiss();
        else if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
            popup->moveHighlight (key.isKeyCode (juce::KeyPress::upKey) ? -1 : 1);
        // Navigation keys are always consumed while the popup is open, including tab, left and
        // right, which do nothing here.
        return true;
    }

    // Other keys reach the editor first; if that closed the popup, the key still counts as
    // handled.
    const bool used = editor.keyPressed (key);
    if (popup == nullptr)
        return true;

    const auto typed = key.getTextCharacter();
    if (key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        // Backspace with an empty prefix moves out of the name, so the popup closes.
        if (prefix.empty())
        {
            dismiss();
            return true;
        }
        prefix.pop_back();
        list.narrow (prefix);
        show();
    }
    else if (typed == '(')
    {
        list.filter (CompletionList::parameterLists);
        list.narrow (prefix);
        show();
    }
    else if (isNameCharacter (typed) && ! key.getModifiers().isCtrlDown())
    {
        // A name character typed without Ctrl extends the prefix; Ctrl shortcuts leave it alone.
        prefix += (char) typed;
        list.narrow (prefix);
        show();
        const auto& rows = popup->getRows();
        // A lone header row means no entry matches the prefix, so the popup closes.
        if (rows.size() == 1 && rows.front().isHeader)
            dismiss();
    }
    return used;
}
} // namespace Code
