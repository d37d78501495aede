/*
 * Carries out the panel's project commands: new project, new source file, opening a project,
 * saving and the unsaved-changes prompt. Commands that ask the user run asynchronously through the
 * panel's dialogs and report through a Done callback, true on success. The dialogs' callbacks hold
 * a WeakReference, so a destroyed ProjectCommands is never called back. warn shows a failure and
 * always calls done with false. Language mode is a bit in the panel's flags, and source texts come
 * from the templates lookup, by default the toolchain's text resources.
 */
#include "workspace/project/ProjectCommands.h"

#include "toolchain/Folders.h"
#include "toolchain/WholeFile.h"
#include "workspace/Host.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/look/SharedConstants.h"

namespace Code
{
namespace
{
// Padded with blanks so a lookup of " name " matches whole words: "int" is found, "in" or
// "interval" are not.
const juce::String reservedWords =
    " alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t char32_t class compl "
    "const constexpr const_cast continue decltype default delete do double dynamic_cast else enum explicit export "
    "extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr "
    "operator or or_eq private protected public register reinterpret_cast return short signed sizeof static "
    "static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename "
    "union unsigned using virtual void volatile wchar_t while xor xor_eq ";

// Compared against the lowercased name, so "Con" and "CON" are refused as well.
const juce::String deviceNames = " con prn aux nul com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 lpt4 "
                                 "lpt5 lpt6 lpt7 lpt8 lpt9 ";

bool isAsciiLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// Why a plug-in name can never build (it becomes the class, the files' names and
// PLUGIN_NAME), or empty when it can.
juce::String whyNameCannotBuild (const juce::String& name)
{
    if (name.containsChar (' '))
        return "a plug-in's name cannot hold a blank.";
    if (isAsciiDigit (name[0]))
        return "a plug-in's name cannot start with a digit.";
    if (reservedWords.contains (" " + name + " "))
        return "a C++ keyword cannot name a plug-in.";

    // A blank was refused above with its own message; any other character outside letters, digits
    // and underscore ends here.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isAsciiLetter (*p) && ! isAsciiDigit (*p) && *p != '_')
            return "use letters, digits and underscores, starting with a letter or underscore.";

    return {};
}

// Text counts as unsaved when the document changed since its save point.
bool hasUnsavedText (Source& source) { return source.getDocument().hasChangedSinceSavePoint(); }
} // namespace

ProjectCommands::ProjectCommands (ProjectRecord& record, Panel& codePanel, Host* codeHost, Toolchain::TextLookup lookup)
    : project (record), panel (codePanel), host (codeHost),
      templates (lookup ? std::move (lookup) : Toolchain::TextLookup (Toolchain::findTextResourceText))
{}

ProjectCommands::~ProjectCommands() = default;

bool ProjectCommands::languageModeOn() const { return (panel.getFlags() & languageMode) != 0; }

void ProjectCommands::setLanguageMode (bool on)
{
    panel.setFlags (on ? (panel.getFlags() | languageMode) : (panel.getFlags() & ~languageMode));
}

void ProjectCommands::warn (const juce::String& title, const juce::String& message, const Done& done)
{
    panel.getDialogs().tell (title, message, true);
    done (false);
}

bool ProjectCommands::hasUnsavedChanges()
{
    for (int i = 0; i < project.getNumSources(); ++i)
        if (hasUnsavedText (project.getSource (i)))
            return true;

    if (hasUnsavedText (project.getBackground()))
        return true;

    // Open include files count too; the panel supplies their sources.
    for (auto* included : panel.getIncludedSources())
        if (hasUnsavedText (*included))
            return true;

    return false;
}

void ProjectCommands::confirmUnsavedChanges (bool discardLabel, Done done)
{
    if (! hasUnsavedChanges())
    {
        done (true);
        return;
    }

    // Answer 0 saves and passes on saveAll's result, answer 1 goes on without saving, and Cancel
    // or any other answer gives false.
    panel.getDialogs().ask (
        "Unsaved changes", "Save changes to the current project?",
        { "Save", discardLabel ? "Discard" : "Keep unsaved", "Cancel" },
        [alive = juce::WeakReference<ProjectCommands> (this), done = std::move (done)] (int answer) {
        // When this object is gone, done is never called.
        if (alive == nullptr)
            return;

        if (answer == 0)
            done (alive->saveAll());
        else
            done (answer == 1);
        });
}

bool ProjectCommands::saveAll()
{
    bool allSaved = true;
    juce::String firstError;

    const auto save = [&] (Source& source) {
        // A source without a file is skipped and does not count as a failure.
        if (source.getFile() == juce::File() || source.save())
            return;

        // Only the first failure's text is kept for the status bar.
        if (allSaved)
            firstError = source.getErrorText();
        allSaved = false;
    };

    for (int i = 0; i < project.getNumSources(); ++i)
        save (project.getSource (i));
    save (project.getBackground());
    for (auto* included : panel.getIncludedSources())
        save (*included);

    if (allSaved)
        panel.showStatus ("Saved " + project.getName() + ".", 8);
    else
        panel.showStatus (firstError.isNotEmpty()
                              ? firstError
                              : "Could not save all files; existing files and unsaved markers were retained.",
                          8);

    return allSaved;
}

juce::String ProjectCommands::nameFromAnswer (int button, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    // The pressed button fixes the extension: "Gain" with C++ becomes "Gain.cpp", "Gain.v" with
    // Vemra stays "Gain.v"; Cancel gives an empty name.
    if (button == vemraButton)
        return text.upToLastOccurrenceOf (".v", false, false) + ".v";
    if (button == cppButton)
        return text.upToLastOccurrenceOf (".cpp", false, false) + ".cpp";

    return {};
}

void ProjectCommands::askForName (const juce::String& title, const juce::String& message,
                                  std::function<void (const juce::String&)> onName)
{
    panel.getDialogs().askForText (title, message, { "Vemra", "C++", "Cancel" },
                                   [alive = juce::WeakReference<ProjectCommands> (this),
                                    onName = std::move (onName)] (int button, const juce::String& text) {
        if (alive != nullptr)
            onName (nameFromAnswer (button, text));
    });
}

void ProjectCommands::newProject (Done done)
{
    askForName ("New Project",
                "Enter a name for your plugin:", [this, done = std::move (done)] (const juce::String& name) {
                    if (name.isEmpty())
                        done (false);
                    else
                        finishNewProject (name, done);
                });
}

void ProjectCommands::finishNewProject (juce::String name, const Done& done)
{
    // Backslash is the folder separator inside project names.
    name = name.replaceCharacter ('/', '\\');

    auto dspLanguage = languageModeOn();
    // A suffix overrides the panel's mode: "Gain.v" means Vemra and "Gain", "Gain.h" means C++ and
    // "Gain"; without one the current mode stays.
    if (name.endsWith (".v"))
    {
        dspLanguage = true;
        name = name.substring (0, name.lastIndexOfIgnoreCase (".v"));
    }
    else if (name.endsWith (".cpp") || name.endsWith (".h"))
    {
        dspLanguage = false;
        name = name.upToLastOccurrenceOf (".cpp", false, false).upToLastOccurrenceOf (".h", false, false);
    }

    if (const auto checked = ProjectRecord::checkName (name); checked.failed())
        return warn ("New Project", checked.getErrorMessage(), done);

    // Folders below the projects folder may be named freely; the name proper must build.
    if (const auto why = whyNameCannotBuild (name.fromLastOccurrenceOf ("\\", false, false)); why.isNotEmpty())
        return warn ("New Project", "Invalid project name \"" + name.replaceCharacter ('\\', '/') + "\": " + why, done);

    // A project is all the files of its name, in either language: any one of them existing
    // means the name is taken, and nothing of it is written over.
    const auto base = Toolchain::getProjectsSourceFolder().getChildFile (name.replaceCharacter ('\\', '/'));
    // Tests the sibling file for each suffix, so "Synths/Gain" checks "Gain" plus each suffix in
    // that folder.
    const auto isTaken = [&base] (const auto& suffixes) {
        for (const auto* suffix : suffixes)
            if (base.getSiblingFile (base.getFileName() + suffix).exists())
                return true;
        return false;
    };
    // The project's instrument flag picks which suffix set makes up a project.
    if ((project.getFlags() & ProjectRecord::instrument) != 0 ? isTaken (instrumentSuffixes) : isTaken (effectSuffixes))
        return warn ("New Project", "A project with that name already exists.", done);

    // Debug mode is cleared and the language set before the files are written; both stay changed
    // if creation fails.
    panel.setFlags (panel.getFlags() & ~debugMode);
    setLanguageMode (dspLanguage);

    if (const auto created = project.createProjectFiles (name, dspLanguage); created.failed())
        return warn ("New Project", "Could not create the project: " + created.getErrorMessage(), done);

    done (true);
}

bool ProjectCommands::isAcceptableSourceName (const juce::String& name)
{
    if (name.isEmpty() || isAsciiDigit (name[0]))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isAsciiLetter (*p) && ! isAsciiDigit (*p) && *p != '_')
            return false;

    // A name must also avoid C++ keywords and, in any case, device names.
    return ! reservedWords.contains (" " + name + " ") && ! deviceNames.contains (" " + name.toLowerCase() + " ");
}

void ProjectCommands::createSourceFile (Done done)
{
    askForName ("Create source file",
                "Enter the name of the new .v file:", [this, done = std::move (done)] (const juce::String& answer) {
                    // The ".v" is dropped so that "Osc.v" and "Osc" both name "Osc".
                    auto name = answer.trim();
                    if (name.isEmpty())
                        return done (false);

                    if (name.endsWith (".v"))
                        name = name.dropLastCharacters (2);

                    finishCreateSourceFile (name, done);
                });
}

void ProjectCommands::finishCreateSourceFile (juce::String name, const Done& done)
{
    const juce::String title ("Create source file");

    if (! isAcceptableSourceName (name))
        return warn (title,
                     "Use a non-reserved name with letters, digits and underscores, starting with a letter or "
                     "underscore.",
                     done);

    // An existing file is reported before a missing project folder is.
    const auto file = project.getFolder().getChildFile (name + ".v");
    if (file.exists())
        return warn (title, "A file with that name already exists.", done);
    if (! project.getFolder().isDirectory())
        return warn (title, "Open a project before adding a source file.", done);

    const auto templateClass = ProjectRecord::templateClassFor (project.getFlags());
    // The template is named after its class, and every occurrence of that class name is replaced
    // by the new name.
    auto text = templates (templateClass + ".v");
    if (text.isEmpty())
        return warn (title, "The default Vemra source template is unavailable.", done);

    text = text.replace (templateClass, name);
    if (! text.contains ("#pragma once"))
        text = "#pragma once\n\n" + text;

    // The stream reads the string's own bytes without copying them, so `text` must stay alive
    // through the write.
    juce::MemoryInputStream bytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    if (! Toolchain::writeWholeFile (file, bytes, (juce::int64) text.getNumBytesAsUTF8(), false, {}))
        return warn (title, "Could not create the source file.", done);

    const auto includeHint = "Add #include \"" + file.getFileName() + "\" to use it.";
    panel.showStatus ("Created " + file.getFileName() + ". " + includeHint, 12);
    panel.getDialogs().tell ("Source file created", "Created " + file.getFullPathName() + ".\n\n" + includeHint, false);
    done (true);
}

void ProjectCommands::openProjectFile (Done done)
{
    // Opening is refused while a live session is attached or when there is no host.
    if (panel.isLiveSessionAttached() || host == nullptr)
        return done (false);

    confirmUnsavedChanges (true, [this, done = std::move (done)] (bool goOn) {
        if (! goOn)
            return done (false);

        panel.getDialogs().chooseFileToOpen (
            "Open Vemra project file", project.getFolder(), "*.v",
            [alive = juce::WeakReference<ProjectCommands> (this), done] (const juce::File& file) {
            if (alive != nullptr)
                alive->finishOpenProjectFile (file, done);
            });
    });
}

void ProjectCommands::finishOpenProjectFile (const juce::File& file, const Done& done)
{
    if (! file.existsAsFile() || ! file.hasFileExtension ("v"))
        return done (false);

    // The mode is set before opening because openProjectByPath loads in the current mode; it stays
    // on if opening fails.
    setLanguageMode (true);
    if (! openProject (file.getFullPathName()))
    {
        panel.showStatus ("Could not open " + file.getFileName() + ".", 8);
        return done (false);
    }

    // The old plug-in is unloaded only once the new project has opened.
    host->unloadPlugin();
    panel.showStatus ("Opened " + file.getFileName() + ". Build to audition this project.", 10);
    panel.setLoadButtonText ("Load");
    done (true);
}

bool ProjectCommands::openProject (const juce::String& pathOrName)
{
    if (panel.isLiveSessionAttached())
        return false;

    // Cleared first so a project opened by name never keeps a folder found for an earlier one.
    project.sdkFolder = juce::File();

    if (juce::File::isAbsolutePath (pathOrName))
        return openProjectByPath (juce::File (pathOrName));

    return openProjectByName (pathOrName);
}

juce::File ProjectCommands::findOwnSdkFolder (const juce::File& file)
{
    // Walks up the parents until the root, whose parent is itself, and returns the first folder
    // holding both manifest.json and sdk/vemra.h.
    for (auto folder = file.getParentDirectory(); folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        if (folder.getChildFile ("manifest.json").existsAsFile() && folder.getChildFile ("sdk/vemra.h").existsAsFile())
            return folder.getChildFile ("sdk");

    return {};
}

bool ProjectCommands::openProjectByPath (const juce::File& file)
{
    // "\" separates folders in a project name, so a file whose own name holds one cannot be
    // named without pointing somewhere else.
    const auto name = file.getFileNameWithoutExtension();
    if (name.containsChar ('\\'))
        return false;

    if (const auto named = project.setName (name); named.failed())
    {
        panel.showStatus (named.getErrorMessage(), 8);
        return false;
    }

    project.sdkFolder = findOwnSdkFolder (file);
    project.setProjectFolder (file.getParentDirectory());
    return panel.loadProject (languageModeOn());
}

bool ProjectCommands::openProjectByName (const juce::String& name)
{
    if (const auto named = project.setName (name); named.failed())
    {
        panel.showStatus (named.getErrorMessage(), 8);
        return false;
    }

    const auto mode = languageModeOn();
    if (panel.loadProject (mode))
        return true;

    // Tries the current mode first and then the other, switching the mode only when the other one
    // loads.
    if (! panel.loadProject (! mode))
        return false;

    setLanguageMode (! mode);
    return true;
}

// Gives the same positions as DocumentTabs::load; with 3 suffixes, language mode gives 2 then 3,
// otherwise 0, 1 then 3, where the last is the background.
juce::Array<int> ProjectCommands::shownPositions (int projectFlags, bool dspLanguage)
{
    const int sources = (projectFlags & ProjectRecord::instrument) != 0 ? (int) instrumentSuffixes.size()
                                                                        : (int) effectSuffixes.size();
    juce::Array<int> positions;

    if (dspLanguage)
        positions.add (sources - 1);
    else
        for (int i = 0; i < sources - 1; ++i)
            positions.add (i);

    positions.add (sources);
    return positions;
}
} // namespace Code
