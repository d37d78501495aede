/*
 * Tests for Code::ProjectRecord. A record turns mode flags and a project name typed with
 * backslashes into a folder below the projects source folder, a display name, a list of file
 * names, and Source slots loaded from those files. Each test builds records against a template
 * lookup that echoes the resource name, so a written file shows where it came from. The tests
 * cover name parsing and its stored round trip, refusal of bad names, default names for each flag
 * value, and template writing for a new Sound project. They also cover what reloads, project
 * switches and unreadable files do to open documents.
 */
#include "workspace/project/ProjectRecord.h"

#include "toolchain/Folders.h"
#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

namespace WorkspaceTest
{
namespace
{
// Lets EXPECT_EQ compare and print plain std::string values, which keeps names like Wärme readable
// in failure output.
std::string str (const juce::String& s) { return s.toStdString(); }

// The parent folder is created first, so a nested path such as Kept/Sound.cpp can be written in
// one call; the text is written without Unicode header bytes.
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// Every file and folder below a folder, as paths relative to it.
std::set<std::string> everythingBelow (const juce::File& folder)
{
    // Paths are made relative to the folder, so a snapshot taken before a test and one taken after
    // compare equal when nothing was added or removed; the set keeps them sorted and unique.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder.getFullPathName().toStdString()))
        names.insert (std::filesystem::relative (entry.path(), folder.getFullPathName().toStdString()).string());
    return names;
}

// Each test gets its own temporary home, the projects source folder from Toolchain, and an echoing
// template lookup.
class ProjectRecords : public ::testing::Test
{
protected:
    // Passes std::nullopt for XDG_DOCUMENTS_DIR to the temporary home before each test body runs.
    void SetUp() override { home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt); }

    TestSupport::TemporaryHome home;
    // This is set when the fixture is constructed, before SetUp runs; every expected folder in
    // these tests is this folder or a child of it.
    juce::File src = Toolchain::getProjectsSourceFolder();

    // Templates as a test sees them: the resource name is the whole text, so a written file
    // shows which template and which replacement it came from.
    Toolchain::TextLookup templates = [] (const juce::String& resourceName) {
        return "template " + resourceName + "\n";
    };
};
} // namespace

// A backslash separates the parts of a name: the last part is the name, and the rest become
// folders below src. For example, A\B\C with flags 4 gives folder src/A/B, name C and files C.cpp,
// C.h and C.v. Flags 1 add NameNote.cpp and NameNote.h before the three main files; spaces and
// non-ASCII letters are kept as typed.
TEST_F (ProjectRecords, NamesGiveTheFolderBelowSrcTheNameAndTheFileNamesOfTheMode)
{
    struct Case
    {
        int flags;
        const char* text;
        const char* folder; // below src
        const char* name;
        std::vector<const char*> fileNames;
    };
    const Case cases[] = {
        { 0, "MyEffect", "", "MyEffect", { "MyEffect.cpp", "MyEffect.h", "MyEffect.v" } },
        { 0, "Modulation\\FM", "Modulation", "FM", { "FM.cpp", "FM.h", "FM.v" } },
        { 4, "A\\B\\C", "A/B", "C", { "C.cpp", "C.h", "C.v" } },
        { 1,
          "MySynth",
          "",
          "MySynth",
          { "MySynthNote.cpp", "MySynthNote.h", "MySynth.cpp", "MySynth.h", "MySynth.v" } },
        { 1,
          "Keys\\Grand Piano",
          "Keys",
          "Grand Piano",
          { "Grand PianoNote.cpp", "Grand PianoNote.h", "Grand Piano.cpp", "Grand Piano.h", "Grand Piano.v" } },
        { 0, "Über\\Wärme", "Über", "Wärme", { "Wärme.cpp", "Wärme.h", "Wärme.v" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The expected names are built from UTF-8 literals, so names such as Wärme compare as the
        // same characters the record holds.
        juce::StringArray fileNames;
        for (auto* fileName : c.fileNames)
            fileNames.add (juce::CharPointer_UTF8 (fileName));

        // The constructor parses the text itself, and getNameError must stay empty for every case
        // here.
        Code::ProjectRecord record (c.flags, juce::CharPointer_UTF8 (c.text), templates);
        // An empty folder field means the project sits directly in src.
        const auto folder = *c.folder == 0 ? src : src.getChildFile (juce::CharPointer_UTF8 (c.folder));

        EXPECT_TRUE (record.getNameError().isEmpty());
        EXPECT_EQ (str (record.getName()), str (juce::CharPointer_UTF8 (c.name)));
        EXPECT_EQ (record.getFolder(), folder);
        EXPECT_EQ (record.getFileNames(), fileNames);
        EXPECT_EQ (record.getNumSources(), fileNames.size());
        // Slots below getNumSources map, in order, onto the expected file names in the folder.
        for (int i = 0; i < record.getNumSources(); ++i)
            EXPECT_EQ (record.getSource (i).getFile(), folder.getChildFile (fileNames[i]));
        // Slots past the mode's file count, up to maxSources, must hold no file.
        for (int i = record.getNumSources(); i < Code::ProjectRecord::maxSources; ++i)
            EXPECT_EQ (record.getSource (i).getFile(), juce::File()) << "slot " << i << " stays empty";
        // The background slot always names a file called Background in the project folder,
        // whatever the mode.
        EXPECT_EQ (record.getBackground().getFile(), folder.getChildFile ("Background"));

        // The stored form names the same project again.
        Code::ProjectRecord restored (c.flags, record.getStoredName(), templates);
        // The stored form keeps the typed backslashes, so A\B\C is stored as A\B\C and not as a
        // folder path.
        EXPECT_EQ (str (restored.getStoredName()), str (juce::CharPointer_UTF8 (c.text)));
        EXPECT_EQ (restored.getName(), record.getName());
        EXPECT_EQ (restored.getFolder(), record.getFolder());
        EXPECT_EQ (restored.getFileNames(), record.getFileNames());
    }
}

// Each refused text must fail setName with a message that starts with Invalid project name and the
// quoted text, and must leave the loaded project untouched. A fresh record given the same text
// must fall back to the default, writeTemplateFile must return false, and nothing below the home
// may change. The list covers parent and current folder parts, leading, doubled and trailing
// separators, forward slashes, control characters, over-long parts and two plain names.
TEST_F (ProjectRecords,
        NamesThatWouldLeaveTheProjectsFolderCannotBeFileNamesOrWouldBuildOverAShellAreRefusedAndChangeNothing)
{
    // A single part of 248 characters is refused, while 247 is accepted at the end of the test, so
    // the test pins the exact length limit.
    const juce::String longPart = juce::String::repeatedString ("a", 248);
    const juce::String refused[] = {
        "..",
        "..\\..\\..\\etc\\x",
        "A\\..\\..\\B",
        ".\\MyEffect",
        "\\abs",
        "\\\\server\\share\\x",
        "A\\\\B",
        "A\\",
        "/etc/passwd",
        "A/../../B",
        "Tab\there",
        "Line\nbreak",
        longPart,
        juce::String::repeatedString ("a", 256) + "\\Name",
        "Effect Plugin",
        "Kept\\SYNTH plugin",
    };

    // The snapshot covers the whole temporary home, not only src, so a write that left src through
    // a refused name would show up.
    juce::File outside (juce::String (home.home().string()));
    // A real file gives the record a document with known text, which is checked after each
    // refusal.
    writeText (src.getChildFile ("Kept/Sound.cpp"), "// kept\n");
    const auto before = everythingBelow (outside);

    Code::ProjectRecord record (0, "Kept\\Sound", templates);
    ASSERT_EQ (record.getSource (0).getDocument().getAllContent(), "// kept\n");

    for (const auto& text : refused)
    {
        SCOPED_TRACE (str (text));
        const auto result = record.setName (text);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Invalid project name \"" + text + "\": "))
            << str (result.getErrorMessage());
        EXPECT_EQ (record.getName(), "Sound");
        EXPECT_EQ (record.getFolder(), src.getChildFile ("Kept"));
        EXPECT_EQ (record.getSource (0).getDocument().getAllContent(), "// kept\n");

        // Restored from a host's state: the record falls back to the mode's default name.
        Code::ProjectRecord restored (0, text, templates);
        // The constructor keeps the same error text that setName returned for the same input.
        EXPECT_EQ (restored.getNameError(), result.getErrorMessage());
        EXPECT_EQ (restored.getName(), "MyEffect");
        EXPECT_EQ (restored.getFolder(), src);

        // writeTemplateFile checks the name itself, so a refused text cannot reach the disk
        // through this path either.
        EXPECT_FALSE (record.writeTemplateFile (src, text, ".v"));
    }

    EXPECT_EQ (everythingBelow (outside), before) << "nothing was written anywhere";
    EXPECT_TRUE (record.setName (juce::String::repeatedString ("a", 247)).wasOk()) << "the longest name that fits";
}

// Expected defaults for each flag value: 0 gives MyEffect with 3 files, 1 gives MySynth with 5, 4
// gives MySound with 3, and 5 gives MySound with 5. Optimisation starts at 0, with no SDK folder
// and no breakpoints.
TEST_F (ProjectRecords, AProjectStartsWithTheModesDefaultNameAndNeutralOptions)
{
    struct Case
    {
        int flags;
        const char* name;
        int files;
    };
    for (const auto& c :
         { Case { 0, "MyEffect", 3 }, Case { 1, "MySynth", 5 }, Case { 4, "MySound", 3 }, Case { 5, "MySound", 5 } })
    {
        SCOPED_TRACE (c.flags);
        // An empty name picks the mode's default name rather than failing.
        Code::ProjectRecord record (c.flags, {}, templates);
        EXPECT_EQ (record.getFlags(), c.flags);
        EXPECT_EQ (record.getName(), c.name);
        EXPECT_EQ (record.getNumSources(), c.files);
        EXPECT_EQ (record.getFolder(), src);
        EXPECT_EQ (record.optimisation, 0);
        EXPECT_EQ (record.sdkFolder, juce::File());
        EXPECT_TRUE (record.breakpointList.isEmpty());
        EXPECT_TRUE (record.getNameError().isEmpty());
    }
}

// Only a Sound project under its default name gets a template, and only when neither MySound.v nor
// MySound.cpp exists. The template is written as MySound.v and then loaded, so it ends up in slot
// 2.
TEST_F (ProjectRecords, ANewSoundProjectGetsItsTemplateOnlyWhenNeitherItsFirstNorItsLastFileExists)
{
    {
        Code::ProjectRecord record (Code::ProjectRecord::sound, {}, templates);
        const auto written = src.getChildFile ("MySound.v");
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (written.loadFileAsString(), "template MySound.v\n");
        EXPECT_EQ (record.getSource (2).getDocument().getAllContent(), "template MySound.v\n")
            << "loaded after writing";
        EXPECT_FALSE (src.getChildFile ("MySound.cpp").exists()) << "the Sound template is the DSP-language one";
    }

    // With either file present, the constructor writes nothing and leaves the user's file as it
    // was.
    for (const char* existing : { "MySound.v", "MySound.cpp" })
    {
        SCOPED_TRACE (existing);
        // Clears src between cases, so only the one file named by existing is present.
        ASSERT_TRUE (src.deleteRecursively());
        writeText (src.getChildFile (existing), "// mine\n");
        Code::ProjectRecord record (Code::ProjectRecord::sound, {}, templates);
        EXPECT_EQ (src.getChildFile (existing).loadFileAsString(), "// mine\n");
        EXPECT_EQ (src.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing else written";
    }

    // With src removed, neither an Effect project nor a named Sound project creates src at all.
    ASSERT_TRUE (src.deleteRecursively());
    Code::ProjectRecord effect (0, {}, templates);
    Code::ProjectRecord named (Code::ProjectRecord::sound, "Pads\\Warm", templates);
    EXPECT_FALSE (src.exists()) << "only the default Sound project writes a template";
}

// writeTemplateFile places the name's folder parts below the given folder and writes the last part
// plus the suffix; the expected text has Bell where the lookup wrote MySynth.
TEST_F (ProjectRecords, TheTemplateWriterNamesTheClassAfterTheLastPartAndNeverOverwrites)
{
    Code::ProjectRecord synth (1, {},
                               [] (const juce::String& resource) { return "class MySynth; // " + resource + "\n"; });

    EXPECT_TRUE (synth.writeTemplateFile (src, "Keys\\Bell", "Note.cpp"));
    const auto file = src.getChildFile ("Keys/BellNote.cpp");
    EXPECT_EQ (file.loadFileAsString(), "class Bell; // BellNote.cpp\n");

    // A second call on an existing file still returns true but keeps the edited contents.
    writeText (file, "// edited\n");
    EXPECT_TRUE (synth.writeTemplateFile (src, "Keys\\Bell", "Note.cpp"));
    EXPECT_EQ (file.loadFileAsString(), "// edited\n");
}

// reloadSources decides for each document by two things: whether it has unsaved edits, and whether
// its file changed since it was read.
TEST_F (ProjectRecords, AReloadKeepsUnsavedEditsAndTheirUndoAndMeetsSavesRuleWhenTheFileChanged)
{
    const auto folder = src.getChildFile ("Keep");
    writeText (folder.getChildFile ("Keep.cpp"), "// cpp\n");
    writeText (folder.getChildFile ("Keep.h"), "// h\n");
    Code::ProjectRecord record (0, {}, templates);
    // Setting the name to an existing folder loads Keep.cpp and Keep.h into slots 0 and 1.
    ASSERT_TRUE (record.setName ("Keep\\Keep").wasOk());

    auto& typed = record.getSource (0).getDocument();
    typed.insertText (typed.getNumCharacters(), "float typedWhileBuilding;\n");
    // The file has not changed on disk, so the reload leaves the typed text, its dirty flag and
    // its undo history alone, and reports no error.
    record.reloadSources();
    EXPECT_EQ (typed.getAllContent(), "// cpp\nfloat typedWhileBuilding;\n");
    EXPECT_TRUE (typed.hasChangedSinceSavePoint());
    EXPECT_TRUE (typed.getUndoManager().canUndo()) << "what was typed can still be undone";
    EXPECT_TRUE (record.getFirstErrorText().isEmpty());

    // A clean document follows its file; one with unsaved edits over a changed file keeps
    // them and says so, as a save does.
    writeText (folder.getChildFile ("Keep.cpp"), "// cpp, edited elsewhere\n");
    writeText (folder.getChildFile ("Keep.h"), "// h, edited elsewhere\n");
    // Keep.h is clean, so it takes the new text. Keep.cpp is dirty over a changed file, so it
    // keeps its text, and getFirstErrorText gives the same message a refused save gives.
    record.reloadSources();
    EXPECT_EQ (record.getSource (1).getDocument().getAllContent(), "// h, edited elsewhere\n");
    EXPECT_EQ (typed.getAllContent(), "// cpp\nfloat typedWhileBuilding;\n");
    EXPECT_EQ (str (record.getFirstErrorText()),
               str (folder.getChildFile ("Keep.cpp").getFullPathName()
                    + " changed on disk. Save refused; unsaved editor contents retained."));
    EXPECT_FALSE (record.getSource (0).save()) << "the conflict stands until the user settles it";
    EXPECT_EQ (folder.getChildFile ("Keep.cpp").loadFileAsString(), "// cpp, edited elsewhere\n");
}

// Switching projects reuses the same slots, so a refused file must not leave the previous
// project's text, undo history or breakpoints in its slot.
TEST_F (ProjectRecords, ASwitchToAProjectWithAFileThatIsNotUtf8LeavesThatSlotEmptyAndSavingNowhere)
{
    const auto first = src.getChildFile ("First");
    const auto second = src.getChildFile ("Second");
    writeText (first.getChildFile ("Same.cpp"), "// first cpp\n");
    writeText (first.getChildFile ("Same.h"), "// first h\n");
    writeText (second.getChildFile ("Same.cpp"), "// second cpp\n");
    // Written as raw data, so the file holds exactly these 5 bytes, which the record must refuse
    // as not UTF-8 text.
    ASSERT_TRUE (second.getChildFile ("Same.h").replaceWithData ("caf\xe9\n", 5));

    Code::ProjectRecord record (0, {}, templates);
    ASSERT_TRUE (record.setName ("First\\Same").wasOk());
    // A breakpoint in First's header slot, which is checked below to be gone after the switch.
    record.getSource (1).getDocument().setBreakpoint (0);
    ASSERT_TRUE (record.setName ("Second\\Same").wasOk());

    auto& slot = record.getSource (1);
    // The slot has no file to save to, while getRefusedFile keeps the refused path for the
    // message.
    EXPECT_EQ (slot.getFile(), juce::File());
    EXPECT_EQ (slot.getRefusedFile(), second.getChildFile ("Same.h"));
    EXPECT_EQ (slot.getDocument().getAllContent(), "");
    EXPECT_FALSE (slot.getDocument().getUndoManager().canUndo());
    EXPECT_FALSE (slot.getDocument().hasBreakpoint (0));
    EXPECT_EQ (str (slot.getErrorText()),
               str ("Could not read " + second.getChildFile ("Same.h").getFullPathName()
                    + ": it is not UTF-8 text. Its tab stays empty and saves nowhere until the file is opened again."));

    // Text typed into the refused slot is saved nowhere: neither to the old project's header nor
    // over the unreadable file.
    slot.getDocument().insertText (0, "// typed into the refused slot\n");
    EXPECT_FALSE (record.getSource (1).save());
    EXPECT_EQ (first.getChildFile ("Same.h").loadFileAsString(), "// first h\n") << "the other project is untouched";
    EXPECT_EQ (second.getChildFile ("Same.h").getSize(), 5);

    // Once the file can be read, opening the project again fills the slot.
    writeText (second.getChildFile ("Same.h"), "// second h\n");
    // Calling setName with the current name opens the project again, which is how a refused slot
    // gets filled.
    ASSERT_TRUE (record.setName ("Second\\Same").wasOk());
    EXPECT_EQ (record.getSource (1).getFile(), second.getChildFile ("Same.h"));
    EXPECT_EQ (record.getSource (1).getRefusedFile(), juce::File());
    EXPECT_EQ (record.getSource (1).getDocument().getAllContent(), "// second h\n");
}

// setName loads every slot from the new folder and clears the breakpoints. A readable file loads
// clean; a folder in place of a file leaves its slot empty with an error; a missing file gives an
// empty document with a disk hash of 0.
TEST_F (ProjectRecords, TheDocumentsFollowTheFilesOfTheFolderAndReloadFromDisk)
{
    const auto folder = src.getChildFile ("Modulation");
    writeText (folder.getChildFile ("FM.cpp"), "// fm\n");
    writeText (folder.getChildFile ("Background"), "picture\n");
    // A folder named FM.h makes the read fail for a reason other than encoding, so the message has
    // no UTF-8 clause.
    ASSERT_TRUE (folder.getChildFile ("FM.h").createDirectory()) << "exists but cannot be read";

    Code::ProjectRecord record (0, {}, templates);
    // A breakpoint in the old project, which setName must drop.
    record.breakpointList.add ({ "MyEffect.cpp", 12 });
    ASSERT_TRUE (record.setName ("Modulation\\FM").wasOk());

    EXPECT_TRUE (record.breakpointList.isEmpty());
    EXPECT_EQ (record.getSource (0).getDocument().getAllContent(), "// fm\n");
    EXPECT_FALSE (record.getSource (0).getDocument().hasChangedSinceSavePoint());
    EXPECT_EQ (str (record.getSource (1).getErrorText()),
               str ("Could not read " + folder.getChildFile ("FM.h").getFullPathName()
                    + ". Its tab stays empty and saves nowhere until the file is opened again."));
    EXPECT_EQ (record.getSource (1).getFile(), juce::File()) << "the previous project's MyEffect.h is not kept";
    EXPECT_EQ (record.getSource (2).getDocument().getAllContent(), "") << "a missing file gives an empty document";
    EXPECT_EQ (record.getSource (2).getDiskHash(), 0u);
    EXPECT_EQ (record.getBackground().getDocument().getAllContent(), "picture\n");

    // Changed on disk: a reload takes the new text as its clean state with no undo history.
    writeText (folder.getChildFile ("FM.cpp"), "// fm, edited elsewhere\n");
    writeText (folder.getChildFile ("FM.v"), "// new\n");
    // reloadSources returns true here and picks up both the changed FM.cpp and the newly created
    // FM.v.
    EXPECT_TRUE (record.reloadSources());
    EXPECT_EQ (record.getSource (0).getDocument().getAllContent(), "// fm, edited elsewhere\n");
    EXPECT_FALSE (record.getSource (0).getDocument().getUndoManager().canUndo());
    EXPECT_FALSE (record.getSource (0).getDocument().hasChangedSinceSavePoint());
    EXPECT_EQ (record.getSource (2).getDocument().getAllContent(), "// new\n");

    // A folder given directly (a live session's copy) keeps the name and is stored by name.
    const auto copy = juce::File (juce::String (home.home().string())).getChildFile ("session/project");
    writeText (copy.getChildFile ("FM.cpp"), "// copy\n");
    record.breakpointList.add ({ "FM.cpp", 3 });
    record.setProjectFolder (copy);
    EXPECT_EQ (record.getSource (0).getDocument().getAllContent(), "// copy\n");
    EXPECT_TRUE (record.breakpointList.isEmpty());
    EXPECT_EQ (record.getStoredName(), "FM");
}
} // namespace WorkspaceTest
