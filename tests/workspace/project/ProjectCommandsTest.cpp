// The project commands against real files in a private home, the real templates, and
// questions answered by the test after the command has asked them (the commands never
// block on a question). A new C++ effect made by the command is built with the real
// toolchain and played through the effect host.
#include "BuildFixture.h"

#include "workspace/panel/Component.h"
#include "workspace/project/ProjectCommands.h"
#include "workspace/look/SharedConstants.h"

#include <gtest/gtest.h>

#include <optional>

namespace WorkspaceTest
{
namespace
{
// Converts to std::string so gtest can compare and print the value.
std::string str (const juce::String& s) { return s.toStdString(); }

/** Keeps every question open until the test answers it. */
class AnsweringDialogs : public Code::ProjectDialogs
{
public:
    // One dialog as it was asked; answer takes the button index and the typed text, and notices
    // keep no answer.
    struct Question
    {
        juce::String title, message;
        juce::StringArray buttons;
        bool warning = false;
        std::function<void (int, const juce::String&)> answer;
    };

    // Button questions wrap the callback so the text given to answer() is ignored; nothing is
    // called here, so the command waits until the test answers.
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
              std::function<void (int)> onAnswer) override
    {
        questions.push_back (
            { title, message, buttons, false, [onAnswer] (int b, const juce::String&) { onAnswer (b); } });
    }

    // A notice is only recorded; its close callback is dropped.
    void tell (const juce::String& title, const juce::String& message, bool warning, std::function<void()>) override
    {
        notices.push_back ({ title, message, {}, warning, {} });
    }

    void askForText (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                     std::function<void (int, const juce::String&)> onAnswer) override
    {
        questions.push_back ({ title, message, buttons, false, std::move (onAnswer) });
    }

    // The folder path is kept as the message and the patterns as the only button; the answer's
    // text is the chosen path and its button is ignored.
    void chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        questions.push_back (
            { title, folder.getFullPathName(), { patterns }, false, [onChosen] (int, const juce::String& path) {
                 onChosen (juce::File (path));
             } });
    }

    /** Answers the oldest open question. */
    void answer (int button, const juce::String& text = {})
    {
        // Answering with nothing open is a test failure and returns at once.
        ASSERT_FALSE (questions.empty()) << "no question is open";
        // The question is copied and erased before its callback runs, because the callback can ask
        // the next question, as opening a file asks for the file after the unsaved-changes
        // question; that new question then becomes the oldest, and no reference into the vector is
        // held while it grows.
        auto question = questions.front();
        questions.erase (questions.begin());
        question.answer (button, text);
    }

    // questions are answered oldest first; notices are only read by the tests.
    std::vector<Question> questions, notices;
};

/** The code panel as the commands see it; loading shows the positions the table gives and
    fails on a missing source, as the panel does. */
class TestPanel : public Code::ProjectCommands::Panel
{
public:
    // Holds references, so the record and the dialogs must outlive the panel.
    TestPanel (Code::ProjectRecord& p, Code::ProjectDialogs& d) : project (p), dialogs (d) {}

    int getFlags() const override { return flags; }
    void setFlags (int f) override { flags = f; }

    // Loads the positions shownPositions gives for the record's flags: a position equal to the
    // source count stands for the background file, whose absence ends the list but still loads,
    // while a missing source clears the list and fails; the names shown are kept for the tests.
    bool loadProject (bool languageMode) override
    {
        shown.clear();
        for (const auto position : Code::ProjectCommands::shownPositions (project.getFlags(), languageMode))
        {
            const bool background = position == project.getNumSources();
            const auto file = background ? project.getBackground().getFile() : project.getSource (position).getFile();
            if (! file.existsAsFile())
            {
                if (background)
                    break;
                shown.clear();
                return false;
            }
            shown.add (file.getFileName());
        }
        return true;
    }

    // Each status is kept as its text and duration, e.g. "Saved MyEffect. @8".
    void showStatus (const juce::String& text, int seconds) override
    {
        statuses.add (text + " @" + juce::String (seconds));
    }
    bool isLiveSessionAttached() const override { return live; }
    void setLoadButtonText (const juce::String& text) override { loadButton = text; }
    juce::Array<Code::Source*> getIncludedSources() override { return included; }
    Code::ProjectDialogs& getDialogs() override { return dialogs; }

    Code::ProjectRecord& project;
    Code::ProjectDialogs& dialogs;
    // The commands read and write this; the tests check bit 1 after a command, set for a .v
    // project and clear for a C++ one.
    int flags = 1;
    bool live = false;
    juce::StringArray shown, statuses;
    juce::String loadButton;
    // Stands in for the panel's included sources; a test adds its own source here.
    juce::Array<Code::Source*> included;
};

class ProjectCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The documents-folder variable is left unset in the temporary home before the projects
        // source folder is found and created.
        home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
        src = Toolchain::getProjectsSourceFolder();
        ASSERT_TRUE (src.createDirectory());
    }

    /** Runs a command to its end, answering its name question; returns its result. */
    std::optional<bool> runNamed (void (Code::ProjectCommands::*command) (Code::ProjectCommands::Done),
                                  Code::ProjectCommands& commands, int button, const juce::String& text)
    {
        // Stays empty until the command calls Done, which it must not do before the name question
        // is answered; the value after answering is returned, still empty if the command waits on
        // more.
        std::optional<bool> result;
        (commands.*command) ([&] (bool ok) { result = ok; });
        EXPECT_FALSE (result.has_value()) << "the command waits for its answer";
        dialogs.answer (button, text);
        return result;
    }

    TestSupport::TemporaryHome home;
    juce::File src;
    AnsweringDialogs dialogs;
};

// Button 0 ends the name in .v and button 1 in .cpp, and any other button gives no name; a typed
// suffix is not doubled, "A.v.b" keeps only "A.v", an empty entry gives nothing and a folder part
// is kept.
TEST (ProjectCommandNames, TheNameQuestionGivesOneSuffixOfTheButtonChosen)
{
    const struct
    {
        int button;
        const char* typed;
        const char* name;
    } cases[] = {
        { 0, "Warm", "Warm.v" },
        { 0, "Warm.v", "Warm.v" },
        { 1, "Warm", "Warm.cpp" },
        { 1, "Warm.cpp", "Warm.cpp" },
        { 0, "A.v.b", "A.v" },
        { 2, "Warm", "" },
        { -1, "Warm", "" },
        { 0, "", "" },
        { 1, "", "" },
        { 1, "Studio/Warm", "Studio/Warm.cpp" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (str (Code::ProjectCommands::nameFromAnswer (c.button, c.typed)), c.name)
            << c.button << " " << c.typed;
}

// Keywords are refused in their exact case ("class" but not "Class", and also "xor_eq"), device
// names in any case ("con", "CON", "Com7") while "com10" and "lpt1x" pass; a leading digit, a
// hyphen, a blank, a dot, the empty name and the multibyte UTF-8 name are refused.
TEST (ProjectCommandNames, ANewSourceFileNeedsAnIdentifierThatIsNeitherKeywordNorDevice)
{
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {
        { "Filter", true },      { "_low_pass2", true }, { "class", false },
        { "Class", true },       { "2pole", false },     { "con", false },
        { "CON", false },        { "Com7", false },      { "com10", true },
        { "lpt1x", true },       { "a-b", false },       { "a b", false },
        { "Filter.cpp", false }, { "", false },          { "\xc3\xa9t\xc3\xa9", false },
        { "xor_eq", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Code::ProjectCommands::isAcceptableSourceName (juce::String::fromUTF8 (c.name)), c.accepted)
            << c.name;
}

// In C++, flags 0 and 4 show positions 0, 1 and 3, and flags 1 shows 0, 1, 2, 3 and 5; in the
// language, flags 0 shows 2 and 3 and flags 1 shows 4 and 5.
TEST (ProjectCommandNames, TheTabsShownFollowTheFlavourAndTheLanguage)
{
    const struct
    {
        int flags;
        bool language;
        juce::Array<int> shown;
    } cases[] = {
        { 0, false, { 0, 1, 3 } },       { 0, true, { 2, 3 } }, { 4, false, { 0, 1, 3 } },
        { 1, false, { 0, 1, 2, 3, 5 } }, { 1, true, { 4, 5 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Code::ProjectCommands::shownPositions (c.flags, c.language), c.shown) << c.flags << c.language;
}

// Each flavour and language makes the project Warm in its own folder, which must then hold exactly
// the template's files, each equal to the template text with the class renamed.
TEST_F (ProjectCommandsTest, EveryTemplateIsWrittenWithTheProjectsClassAndFileNames)
{
    const struct
    {
        int flags, button;
        const char* files;
    } cases[] = {
        { 0, 0, "Warm.v" }, { 0, 1, "Warm.cpp Warm.h" },
        { 1, 0, "Warm.v" }, { 1, 1, "WarmNote.cpp WarmNote.h Warm.cpp Warm.h" },
        { 4, 0, "Warm.v" }, { 4, 1, "Warm.cpp Warm.h" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flags) + " " + juce::String (c.button));
        // For example, flags 1 with button 1 uses "Studio11", so no case sees another's files.
        const auto folder = src.getChildFile ("Studio" + juce::String (c.flags) + juce::String (c.button));
        Code::ProjectRecord project (c.flags);
        TestPanel panel (project, dialogs);
        Code::ProjectCommands commands (project, panel, nullptr);

        // The typed "<folder>/Warm" puts the project in that folder under the name Warm.
        EXPECT_EQ (runNamed (&Code::ProjectCommands::newProject, commands, c.button, folder.getFileName() + "/Warm"),
                   true);
        // Button 0 (.v) sets bit 1 of the panel flags, and button 1 (.cpp) clears it.
        EXPECT_EQ (panel.getFlags() & 1, c.button == 0 ? 1 : 0);
        EXPECT_EQ (str (project.getName()), "Warm");
        EXPECT_EQ (project.getFolder(), folder);

        juce::StringArray written;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            written.add (file.getFileName());
        // Expected names keep their template order for the loop below; sorted copies are compared
        // with the folder listing, whose order is not fixed.
        const auto expected = juce::StringArray::fromTokens (c.files, " ", "");
        written.sort (false);
        auto sortedExpected = expected;
        sortedExpected.sort (false);
        EXPECT_EQ (str (written.joinIntoString (" ")), str (sortedExpected.joinIntoString (" ")));

        const auto templateClass = Code::ProjectRecord::templateClassFor (c.flags);
        for (const auto& name : expected)
        {
            const auto text = folder.getChildFile (name).loadFileAsString();
            // substring(4) drops "Warm", so "WarmNote.cpp" is looked up as the template class
            // followed by "Note.cpp".
            const auto resource = Toolchain::findTextResourceText (templateClass + name.substring (4));
            ASSERT_TRUE (resource.isNotEmpty()) << str (name);
            EXPECT_EQ (str (text), str (resource.replace (templateClass, "Warm"))) << str (name);
            // No template class name and no carriage return may be left in what was written.
            EXPECT_FALSE (text.contains ("MyEffect") || text.contains ("MySynth") || text.contains ("MySound"));
            EXPECT_FALSE (text.contains ("\r"));
        }
        // The new project must load in the language its flags bit names.
        EXPECT_TRUE (panel.loadProject ((panel.getFlags() & 1) != 0)) << "the new project loads in its language";
    }
}

// Every refusal must come as one warning notice titled "New Project", leave the record's name at
// "MyEffect" and write nothing.
TEST_F (ProjectCommandsTest, ABadOrTakenNameIsRefusedBeforeAnythingIsWritten)
{
    // Taken.h exists with no Taken.cpp, yet "Taken" must be refused as taken.
    ASSERT_TRUE (src.getChildFile ("Taken.h").replaceWithText ("// mine\n", false, false, nullptr));
    const struct
    {
        const char* typed;
        const char* message;
    } cases[] = {
        { "../Escape", "\"..\" cannot name a folder" },          { "/etc/Escape", "empty or absolute part" },
        { "Studio//Escape", "empty or absolute part" },          { "Bad\x01Name", "control characters" },
        { "Taken", "A project with that name already exists." }, { "Blocker/Warm", "Could not create the project: " },
    };
    // A file where the project's folder would be: nothing can be written below it.
    ASSERT_TRUE (src.getChildFile ("Blocker").replaceWithText ("", false, false, nullptr));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Code::ProjectRecord project (0);
        TestPanel panel (project, dialogs);
        Code::ProjectCommands commands (project, panel, nullptr);
        dialogs.notices.clear();

        // Button 1 asks for a C++ project in every case.
        EXPECT_EQ (runNamed (&Code::ProjectCommands::newProject, commands, 1, c.typed), false);
        ASSERT_EQ (dialogs.notices.size(), 1u);
        EXPECT_EQ (str (dialogs.notices[0].title), "New Project");
        EXPECT_TRUE (dialogs.notices[0].warning);
        EXPECT_TRUE (dialogs.notices[0].message.contains (c.message)) << str (dialogs.notices[0].message);
        EXPECT_EQ (str (project.getName()), "MyEffect");
    }
    // After all cases, nothing may exist where "../Escape" and "/etc/Escape" would have led, and
    // the taken name's files must be as they were.
    EXPECT_FALSE (src.getSiblingFile ("Escape.cpp").exists());
    EXPECT_FALSE (juce::File ("/etc/Escape.cpp").exists());
    EXPECT_EQ (str (src.getChildFile ("Taken.h").loadFileAsString()), "// mine\n");
    EXPECT_FALSE (src.getChildFile ("Taken.cpp").exists());
}

// Refusals here come from the name's own spelling, each message starting with the quoted name
// followed by its reason.
TEST_F (ProjectCommandsTest, ANameThatCanNeverBuildIsRefusedWithItsReasonBeforeAnythingIsWritten)
{
    const struct
    {
        const char* typed;
        const char* reason; // empty: the name is taken
    } cases[] = {
        { "My Effect", "cannot hold a blank" },
        { " Lead", "cannot hold a blank" },
        { "Lead ", "cannot hold a blank" },
        { "Studio/My Effect", "cannot hold a blank" },
        { "1st", "cannot start with a digit" },
        { "Studio/9Lives", "cannot start with a digit" },
        { "class", "a C++ keyword cannot name a plug-in" },
        { "Warm-Up", "use letters, digits and underscores" },
        { "Caf\xc3\xa9", "use letters, digits and underscores" },
        { "Warm", "" },
        { "_Warm2", "" },
        { "My Studio/Warm3", "" },
    };
    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8 (c.typed);
        SCOPED_TRACE (c.typed);
        Code::ProjectRecord project (0);
        TestPanel panel (project, dialogs);
        Code::ProjectCommands commands (project, panel, nullptr);
        dialogs.notices.clear();

        // An empty reason marks a name that is accepted and written; any other reason must be
        // refused.
        const bool refused = *c.reason != 0;
        EXPECT_EQ (runNamed (&Code::ProjectCommands::newProject, commands, 1, typed), ! refused);
        if (! refused)
        {
            EXPECT_TRUE (dialogs.notices.empty());
            // Accepted names are written under src with their folder part, so "My Studio/Warm3"
            // writes "My Studio/Warm3.cpp": a blank is refused only in the last part.
            EXPECT_TRUE (src.getChildFile (typed + ".cpp").existsAsFile());
            continue;
        }

        ASSERT_EQ (dialogs.notices.size(), 1u);
        EXPECT_EQ (str (dialogs.notices[0].title), "New Project");
        EXPECT_TRUE (dialogs.notices[0].warning);
        EXPECT_TRUE (dialogs.notices[0].message.startsWith ("Invalid project name \"" + typed + "\": "))
            << str (dialogs.notices[0].message);
        EXPECT_TRUE (dialogs.notices[0].message.contains (c.reason)) << str (dialogs.notices[0].message);
        EXPECT_EQ (str (project.getName()), "MyEffect");
        EXPECT_FALSE (src.getChildFile (typed + ".cpp").exists());
        EXPECT_FALSE (src.getChildFile (typed + ".h").exists());
    }
    // The refused "Studio/..." names made no folder on the way.
    EXPECT_FALSE (src.getChildFile ("Studio").exists()) << "no folder was made for a refused name";
}

TEST_F (ProjectCommandsTest, UnsavedChangesAreSavedDiscardedOrKeptAsTheAnswerSays)
{
    // Each case gives the label flag, the button answered, the second button's expected label,
    // whether the command goes on and whether the edit reaches disk.
    const struct
    {
        bool discardLabel;
        int answer;
        const char* secondButton;
        bool goesOn, saved;
    } cases[] = {
        { true, 0, "Discard", true, true },        { true, 1, "Discard", true, false },
        { false, 1, "Keep unsaved", true, false }, { false, 2, "Keep unsaved", false, false },
        { true, -1, "Discard", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // The file is reset on disk each round so the saved check below sees only this round's
        // answer.
        ASSERT_TRUE (src.getChildFile ("MyEffect.cpp").replaceWithText ("// saved\n", false, false, nullptr));
        Code::ProjectRecord project (0);
        TestPanel panel (project, dialogs);
        Code::ProjectCommands commands (project, panel, nullptr);

        std::optional<bool> result;
        commands.confirmUnsavedChanges (c.discardLabel, [&] (bool ok) { result = ok; });
        // With nothing edited, the callback runs at once and no question is asked.
        EXPECT_EQ (result, true) << "an unchanged project goes on without a question";
        EXPECT_TRUE (dialogs.questions.empty());

        project.getSource (0).getDocument().replaceAllContent ("// edited\n");
        result.reset();
        // After an edit, the command waits on one question whose second button reads "Discard" or
        // "Keep unsaved", by the flag.
        commands.confirmUnsavedChanges (c.discardLabel, [&] (bool ok) { result = ok; });
        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (str (dialogs.questions[0].title), "Unsaved changes");
        EXPECT_EQ (str (dialogs.questions[0].message), "Save changes to the current project?");
        EXPECT_EQ (str (dialogs.questions[0].buttons.joinIntoString ("|")),
                   "Save|" + std::string (c.secondButton) + "|Cancel");
        EXPECT_FALSE (result.has_value());

        // Button 0 saves and goes on, 1 goes on without saving, and 2 or -1 stop.
        dialogs.answer (c.answer);
        EXPECT_EQ (result, c.goesOn);
        EXPECT_EQ (str (src.getChildFile ("MyEffect.cpp").loadFileAsString()), c.saved ? "// edited\n" : "// saved\n");
        // Going on without saving leaves the edit in the document, so unsaved changes remain.
        EXPECT_EQ (commands.hasUnsavedChanges(), ! c.saved);
    }
}

TEST_F (ProjectCommandsTest, AnIncludedFileThatCannotBeSavedFailsSaveAllWithItsOwnText)
{
    Code::ProjectRecord project (0);
    TestPanel panel (project, dialogs);
    Code::ProjectCommands commands (project, panel, nullptr);
    ASSERT_TRUE (src.createDirectory());

    // With nothing edited, saveAll still succeeds and shows "Saved MyEffect." for 8 seconds.
    EXPECT_TRUE (commands.saveAll());
    EXPECT_EQ (str (panel.statuses.joinIntoString ("|")), "Saved MyEffect. @8");

    // An included source is edited in memory, and then its file is changed on disk behind it.
    Code::Source included;
    const auto helper = src.getChildFile ("Helper.h");
    ASSERT_TRUE (helper.replaceWithText ("// one\n", false, false, nullptr));
    included.open (helper);
    panel.included.add (&included);
    included.getDocument().replaceAllContent ("// mine\n");
    ASSERT_TRUE (helper.replaceWithText ("// theirs, changed on disk\n", false, false, nullptr));
    project.getSource (0).getDocument().replaceAllContent ("// effect\n");

    EXPECT_TRUE (commands.hasUnsavedChanges());
    // saveAll fails because of the included source, yet the project source is still written.
    EXPECT_FALSE (commands.saveAll());
    EXPECT_EQ (str (src.getChildFile ("MyEffect.cpp").loadFileAsString()), "// effect\n") << "the others are saved";
    // The second status is the included source's own error text, shown for 8 seconds like the
    // first.
    EXPECT_EQ (str (panel.statuses[1]), str (included.getErrorText() + " @8"));
    EXPECT_TRUE (included.getErrorText().isNotEmpty());
}

TEST_F (ProjectCommandsTest, ANewSourceFileIsWrittenFromTheTemplateOnlyUnderAFreeAcceptableName)
{
    // The stored name "Studio\\Warm" points the record at a Studio folder that does not exist yet.
    Code::ProjectRecord project (0, "Studio\\Warm");
    TestPanel panel (project, dialogs);
    Code::ProjectCommands commands (project, panel, nullptr);

    // With no project folder on disk, the command refuses before writing.
    EXPECT_EQ (runNamed (&Code::ProjectCommands::createSourceFile, commands, 0, "Tone"), false);
    EXPECT_EQ (str (dialogs.notices.back().message), "Open a project before adding a source file.");

    ASSERT_TRUE (project.getFolder().createDirectory());
    // The typed name is trimmed; with button 0 and ".v" already typed, the file is Tone.v.
    EXPECT_EQ (runNamed (&Code::ProjectCommands::createSourceFile, commands, 0, "  Tone.v "), true);
    const auto file = project.getFolder().getChildFile ("Tone.v");
    EXPECT_EQ (str (file.loadFileAsString()),
               "#pragma once\n\n" + str (Toolchain::findTextResourceText ("MyEffect.v").replace ("MyEffect", "Tone")));
    // The status names the include line to add and shows for 12 seconds; the notice that follows
    // is not a warning.
    EXPECT_EQ (str (panel.statuses.joinIntoString ("|")), "Created Tone.v. Add #include \"Tone.v\" to use it. @12");
    EXPECT_EQ (str (dialogs.notices.back().title), "Source file created");
    EXPECT_FALSE (dialogs.notices.back().warning);

    // A name already on disk, a keyword, Tone2 with button 1 and a name with a folder part each
    // end the command with a warning notice.
    const struct
    {
        int button;
        const char* typed;
        const char* message;
    } refusals[] = {
        { 0, "Tone", "A file with that name already exists." },
        { 0, "class", "Use a non-reserved name" },
        { 1, "Tone2", "Use a non-reserved name" },
        { 0, "../Tone3", "Use a non-reserved name" },
    };
    for (const auto& r : refusals)
    {
        EXPECT_EQ (runNamed (&Code::ProjectCommands::createSourceFile, commands, r.button, r.typed), false) << r.typed;
        EXPECT_TRUE (dialogs.notices.back().message.startsWith (r.message)) << str (dialogs.notices.back().message);
        EXPECT_TRUE (dialogs.notices.back().warning);
    }
    // "../Tone3" from the Studio folder would have written Tone3.v in src.
    EXPECT_FALSE (src.getChildFile ("Tone3.v").exists());
    // Button 2 ends the command with false.
    EXPECT_EQ (runNamed (&Code::ProjectCommands::createSourceFile, commands, 2, "Other"), false);
}

// Opening a chosen .v file must load it with the SDK found above it, after the live-session and
// unsaved-changes checks; opening by name then tries the other language.
TEST_F (ProjectCommandsTest, OpeningAProjectFileFindsItsOwnSdkAndLoadsIt)
{
    // An unpacked capsule: manifest.json and sdk/vemra.h two levels above the source.
    const auto capsule = juce::File (home.home().string()).getChildFile ("capsule");
    ASSERT_TRUE (capsule.getChildFile ("sdk/vemra.h").create().wasOk());
    ASSERT_TRUE (capsule.getChildFile ("manifest.json").replaceWithText ("{}", false, false, nullptr));
    const auto source = capsule.getChildFile ("project/sounds/Bass.v");
    ASSERT_TRUE (source.create().wasOk());
    ASSERT_TRUE (source.replaceWithText ("// bass\n", false, false, nullptr));

    ASSERT_TRUE (src.getChildFile ("MyEffect.cpp").replaceWithText ("// effect\n", false, false, nullptr));
    // An effect processor in a fake host gives the commands a host; the panel starts in C++ with a
    // live session attached.
    Engine::PluginAudioProcessor processor { Engine::PluginAudioProcessor::modeEffect };
    FakeHost host { &processor };
    Code::ProjectRecord project (0);
    TestPanel panel (project, dialogs);
    panel.flags = 0;
    panel.live = true;
    Code::ProjectCommands commands (project, panel, &host);

    std::optional<bool> result;
    commands.openProjectFile ([&] (bool ok) { result = ok; });
    // While the session is live, the command fails at once.
    EXPECT_EQ (result, false) << "refused while a live session is attached";
    panel.live = false;

    project.getSource (0).getDocument().replaceAllContent ("// edited\n");
    result.reset();
    commands.openProjectFile ([&] (bool ok) { result = ok; });
    // The edit makes the command ask about unsaved changes first; button 1 discards, after which
    // the file chooser, offered at the projects source folder, is the only open question.
    dialogs.answer (1); // discard
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (str (dialogs.questions[0].title), "Open Vemra project file");
    EXPECT_EQ (str (dialogs.questions[0].message), str (src.getFullPathName()));
    // The chosen .v file lies two folders below the capsule: the project takes the file's stem and
    // folder, and the SDK is the capsule's sdk folder.
    dialogs.answer (0, source.getFullPathName());

    EXPECT_EQ (result, true);
    EXPECT_EQ (str (project.getName()), "Bass");
    EXPECT_EQ (project.getFolder(), source.getParentDirectory());
    EXPECT_EQ (project.sdkFolder, capsule.getChildFile ("sdk"));
    // The .v file goes into source position 2, and the panel switches to the language and shows
    // only it.
    EXPECT_EQ (str (project.getSource (2).getDocument().getAllContent()), "// bass\n");
    EXPECT_EQ (panel.getFlags() & 1, 1);
    EXPECT_EQ (str (panel.shown.joinIntoString (" ")), "Bass.v");
    EXPECT_EQ (str (panel.loadButton), "Load");
    EXPECT_EQ (str (panel.statuses.joinIntoString ("|")), "Opened Bass.v. Build to audition this project. @10");
    EXPECT_EQ (str (src.getChildFile ("MyEffect.cpp").loadFileAsString()), "// effect\n") << "discarded";

    // By name, the other language is tried when the panel's fails; a bad name loads nothing.
    ASSERT_TRUE (src.getChildFile ("Gain/Simple.cpp").create().wasOk());
    ASSERT_TRUE (src.getChildFile ("Gain/Simple.h").create().wasOk());
    // The name is given with backslashes; the panel is in the language after Bass.v and
    // Gain/Simple has only C++ files, so the C++ load is tried and succeeds, clearing bit 1 and
    // the SDK folder.
    EXPECT_TRUE (commands.openProject ("Gain\\Simple"));
    EXPECT_EQ (panel.getFlags() & 1, 0);
    EXPECT_EQ (project.sdkFolder, juce::File());
    EXPECT_EQ (str (panel.shown.joinIntoString (" ")), "Simple.cpp Simple.h");
    // A missing project loads nothing, and a name climbing out with ".." is refused with a status
    // that quotes "..".
    EXPECT_FALSE (commands.openProject ("Gain\\Missing"));
    EXPECT_FALSE (commands.openProject ("..\\..\\etc"));
    EXPECT_TRUE (panel.statuses[panel.statuses.size() - 1].contains ("\"..\""));
}

// The real panel makes a C++ effect through the name question, opens it, builds it with the real
// toolchain and plays it through the host.
TEST_F (BuildFixture, TheCppEffectTemplateMadeByNewProjectInThePanelBuildsAndPlaysAtHalfGain)
{
    Code::ProjectRecord project (0);
    Code::Component panel (Engine::PluginAudioProcessor::modeEffect, &project, &host);
    auto answering = std::make_unique<AnsweringDialogs>();
    auto& dialogs = *answering;
    // The panel owns the dialogs from here, and the reference stays valid as long as the panel
    // does.
    panel.setDialogs (std::move (answering));

    std::optional<bool> created;
    panel.getCommands().newProject ([&] (bool ok) { created = ok; });
    // "Studio/Warm" with the C++ button puts the project Warm in the Studio folder.
    dialogs.answer (Code::ProjectCommands::cppButton, "Studio/Warm");
    ASSERT_EQ (created, true);
    EXPECT_EQ (panel.getFlags() & Code::Component::dspLanguage, 0);
    ASSERT_EQ (project.getFolder(), Toolchain::getProjectsSourceFolder().getChildFile ("Studio"));

    // Opened as the window's menu does after a new project: the C++ sources get tabs.
    ASSERT_TRUE (panel.getCommands().openProject (project.getStoredName()));
    // Opened by stored name as the window's menu does, the two C++ sources get the tabs "Warm.cpp"
    // and ".h".
    EXPECT_EQ (str (panel.getTabs().getTabNames().joinIntoString (" ")), "Warm.cpp .h");

    panel.build();
    // The panel is polled and messages are dispatched every 5 ms until the builder is gone or 120
    // seconds pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (panel.getBuilder() != nullptr && std::chrono::steady_clock::now() < deadline)
    {
        panel.update();
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (panel.getBuilder(), nullptr) << "the build did not end";
    // If the build ends without loading the plug-in, the failure shows the status bar text.
    ASSERT_TRUE (host.isPluginLoaded()) << str (panel.getStatusBar().getText());
    // The loaded plug-in's first control reads 0.5, so each of the first 64 output samples must be
    // the fixture's ramp at that index times 0.5.
    EXPECT_FLOAT_EQ (controlValue (0), 0.5f);

    const auto out = play();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 0.5f) << i;
}
} // namespace
} // namespace WorkspaceTest
