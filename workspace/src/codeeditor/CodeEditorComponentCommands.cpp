// The code editor's editing commands (the context menu, the command manager's keys) and
// its text-input target.
#include "workspace/codeeditor/CodeEditorComponent.h"

namespace Code
{
namespace
{
// The editing commands, in the order of the context menu; each is offered only when it
// could do something.
enum class Needs
{
    // Each value names what must hold for a command to be offered; isEditCommandUsable turns it
    // into a check on the editor's writable flag, whether a selection exists and the undo
    // manager's state.
    nothing,
    selection,
    writable,
    writableSelection,
    undoStep,
    redoStep
};

struct EditCommand
{
    // The command ID that perform and the popup menu both pass to performCommand, and that the
    // menu uses as its item ID.
    juce::CommandID id;
    const char* name;
    const char* description;
    char key; // with the command modifier; 0: none
    // Adds Shift to the command modifier; in the table only Redo sets it, so Undo and Redo share
    // 'z' and differ by Shift alone.
    bool withShift;
    Needs needs;
    // True puts a separator before this item in the popup menu, unless it would be the menu's
    // first item.
    bool startsGroup;
};

namespace Ids = juce::StandardApplicationCommandIDs;

// The row order sets the order of getAllCommands and of the popup menu; Delete has key 0, so
// getCommandInfo gives it no default keypress.
constexpr EditCommand editCommands[] {
    { Ids::cut, "Cut", "Moves the selection to the clipboard.", 'x', false, Needs::writableSelection, true },
    { Ids::copy, "Copy", "Puts a copy of the selection on the clipboard.", 'c', false, Needs::selection, false },
    { Ids::paste, "Paste", "Puts the clipboard's text at the caret.", 'v', false, Needs::writable, false },
    { Ids::del, "Delete", "Removes the selection.", 0, false, Needs::writableSelection, false },
    { Ids::selectAll, "Select All", "Selects the whole document.", 'a', false, Needs::nothing, true },
    { Ids::undo, "Undo", "Takes back the last edit.", 'z', false, Needs::undoStep, true },
    { Ids::redo, "Redo", "Makes the last undone edit again.", 'z', true, Needs::redoStep, false },
};

// Decides whether a command can act now. For example, Cut on a read-only editor with a selection
// gives writable && selected, which is false, so the item is greyed out.
bool isEditCommandUsable (Needs needs, bool writable, bool selected, juce::UndoManager& undo)
{
    switch (needs)
    {
        case Needs::nothing: return true;
        case Needs::selection: return selected;
        case Needs::writable: return writable;
        case Needs::writableSelection: return writable && selected;
        // Undo and Redo also need the editor to be writable, which matches undo() and redo()
        // returning false when readOnly is set.
        case Needs::undoStep: return writable && undo.canUndo();
        case Needs::redoStep: return writable && undo.canRedo();
    }
    // Reached only for a value outside the enum; such a command is treated as unusable.
    return false;
}
} // namespace

// The text-input target is active only while the editor is writable.
bool CodeEditorComponent::isTextInputActive() const { return ! readOnly; }

// Character offsets from the document start; setSelection stores the smaller end in
// selectionStart, so the range is never reversed.
juce::Range<int> CodeEditorComponent::getHighlightedRegion() const
{
    return { selectionStart.getPosition(), selectionEnd.getPosition() };
}

void CodeEditorComponent::setHighlightedRegion (const juce::Range<int>& newRange)
{
    selectRegion ({ document, newRange.getStart() }, { document, newRange.getEnd() });
}

juce::String CodeEditorComponent::getTextInRange (const juce::Range<int>& range) const
{
    return document.getTextBetween ({ document, range.getStart() }, { document, range.getEnd() });
}

juce::Rectangle<int> CodeEditorComponent::getCaretRectangleForCharIndex (int index) const
{
    return getCharacterBounds ({ document, index });
}

int CodeEditorComponent::getCharIndexForPoint (juce::Point<int> point) const
{
    return getPositionAt (point.x, point.y).getPosition();
}

// Builds one rectangle per document line that the range touches, from the first character's bounds
// out to the left edge of the last one.
juce::RectangleList<int> CodeEditorComponent::getTextBounds (juce::Range<int> textRange) const
{
    juce::RectangleList<int> result;
    const Position start (document, textRange.getStart()), end (document, textRange.getEnd());

    for (int line = start.getLineNumber(); line <= end.getLineNumber(); ++line)
    {
        const Position from (document, line, line == start.getLineNumber() ? start.getIndexInLine() : 0);
        const Position to (document, line,
                           line == end.getLineNumber() ? end.getIndexInLine() : std::numeric_limits<int>::max());
        const auto a = getCharacterBounds (from), b = getCharacterBounds (to);
        // jmax keeps the width from going negative when both ends share an x, as for an empty
        // range.
        result.add (a.withRight (juce::jmax (a.getRight(), b.getX())));
    }
    return result;
}

//==============================================================================
juce::ApplicationCommandTarget* CodeEditorComponent::getNextCommandTarget() { return findFirstTargetParentComponent(); }

void CodeEditorComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& command : editCommands)
        commands.add (command.id);
}

// Searches the table for the ID; an ID that is not in the table leaves result untouched.
void CodeEditorComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    for (const auto& command : editCommands)
    {
        if (command.id != commandID)
            continue;

        result.setInfo (TRANS (command.name), TRANS (command.description), "Editing", 0);
        // The active flag is worked out again on every query, so it follows the current selection,
        // readOnly and undo history.
        result.setActive (
            isEditCommandUsable (command.needs, ! readOnly, isHighlightActive(), document.getUndoManager()));
        if (command.key != 0)
            result.addDefaultKeypress (command.key,
                                       juce::ModifierKeys::commandModifier
                                           | (command.withShift ? juce::ModifierKeys::shiftModifier : 0));
        return;
    }
}

bool CodeEditorComponent::perform (const InvocationInfo& info) { return performCommand (info.commandID); }

// Shared by command-manager invocations and popup-menu clicks; returns false for any ID that is
// not an edit command, so the caller can pass it on.
bool CodeEditorComponent::performCommand (juce::CommandID commandID)
{
    switch (commandID)
    {
        case juce::StandardApplicationCommandIDs::cut: cutToClipboard(); break;
        case juce::StandardApplicationCommandIDs::copy: copyToClipboard(); break;
        case juce::StandardApplicationCommandIDs::paste: pasteFromClipboard(); break;
        // Inserting empty text deletes only the selection; with no selection nothing changes, and
        // a read-only editor ignores it.
        case juce::StandardApplicationCommandIDs::del: insertText ({}); break;
        case juce::StandardApplicationCommandIDs::selectAll: selectAll(); break;
        case juce::StandardApplicationCommandIDs::undo: undo(); break;
        case juce::StandardApplicationCommandIDs::redo: redo(); break;
        default: return false;
    }
    return true;
}

// Items are greyed out by the same check that getCommandInfo uses, so the menu and the keys agree
// on what is usable.
void CodeEditorComponent::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent*)
{
    for (const auto& command : editCommands)
    {
        // The item count check stops a separator from opening the menu, since Cut also starts a
        // group.
        if (command.startsGroup && menu.getNumItems() > 0)
            menu.addSeparator();
        menu.addItem (command.id, TRANS (command.name),
                      isEditCommandUsable (command.needs, ! readOnly, isHighlightActive(), document.getUndoManager()));
    }
}

// Menu item IDs are the command IDs, so a menu click goes through the same switch as a key
// command.
void CodeEditorComponent::performPopupMenuAction (int menuItemID) { performCommand (menuItemID); }
} // namespace Code
