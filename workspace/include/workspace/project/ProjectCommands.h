// The code panel's commands that make, open, load and save projects and sources: new
// project from the templates, new source file, open a project file or a project by name,
// save all, and the question about unsaved changes that guards the commands that would
// drop them. The panel's buttons, keys and the window's menu call them on the message
// thread. Questions never block: a command that asks finishes in its callback, and a
// command whose owner is gone by then does nothing further.
//
// Names come from the user or from a host's saved state; each is checked by the project
// record's rules before anything is written, and a new project never replaces files that
// exist.
#pragma once

#include "toolchain/TextResources.h"
#include "workspace/dialogs/ProjectDialogs.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Code
{
class Host;
class ProjectRecord;
class Source;

class ProjectCommands
{
public:
    /** What the commands need of the code panel. */
    class Panel
    {
    public:
        virtual ~Panel() = default;

        /** The panel's flags: languageMode and debugMode. */
        virtual int getFlags() const = 0;
        virtual void setFlags (int flags) = 0;

        /** Shows the project's files in tabs for the language mode; false when a source
            that the mode shows is missing. */
        virtual bool loadProject (bool languageMode) = 0;

        /** Shows a text in the status bar for that many seconds. */
        virtual void showStatus (const juce::String& text, int seconds) = 0;

        virtual bool isLiveSessionAttached() const = 0;
        virtual void setLoadButtonText (const juce::String& text) = 0;

        /** The documents of the files the project includes, which save with it. */
        virtual juce::Array<Source*> getIncludedSources() = 0;

        /** The questions put to the user; asked each time, as the panel may replace them. */
        virtual ProjectDialogs& getDialogs() = 0;
    };

    /** Bits of the panel's flags. */
    enum Flags
    {
        languageMode = 1, // the project is a DSP-language source; C++ sources otherwise
        debugMode = 2
    };

    /** The buttons of the name question, in order. */
    enum NameButton
    {
        vemraButton = 0,
        cppButton = 1,
        cancelButton = 2
    };

    using Done = std::function<void (bool)>;

    /** Templates come from `templates`, or from the plug-in's text resources. */
    ProjectCommands (ProjectRecord& project, Panel& panel, Host* host, Toolchain::TextLookup templates = {});
    ~ProjectCommands();

    /** True when a source of the project, its background or an included file has changes
        that are not saved. */
    bool hasUnsavedChanges();

    /** Asks whether to save unsaved changes ("Save", then "Discard" or "Keep unsaved", then
        "Cancel"); done(true) means go on. Unchanged projects go on without a question. */
    void confirmUnsavedChanges (bool discardLabel, Done done);

    /** Saves every source, the background and every included file, going on past a failure;
        says in the status bar what happened. True when every save succeeded. */
    bool saveAll();

    /** Asks for a name and creates the project from the templates; ".v" or ".cpp" chosen
        or typed decides the language mode. The record then names the new project. */
    void newProject (Done done);

    /** Asks for a name and writes a DSP-language source of that name from the template into
        the project's folder, for the project to include. */
    void createSourceFile (Done done);

    /** After the unsaved-changes question, asks for a ".v" file and opens it. */
    void openProjectFile (Done done);

    /** Opens a project by the absolute path of its file, or by its name ("\" separating the
        folders below the projects folder's "src"), and loads it into the panel. */
    bool openProject (const juce::String& pathOrName);

    /** The name question's answer as a name: the text with one ".v" (Vemra) or ".cpp" (C++)
        at its end, or empty for Cancel, dismissal or an empty field. */
    static juce::String nameFromAnswer (int button, const juce::String& text);

    /** Whether a new source file may have this name: letters, digits and "_", not starting
        with a digit, no C++ keyword (case-sensitive), no device name (any case). */
    static bool isAcceptableSourceName (const juce::String& name);

    /** The positions of a project's file list that the panel shows in tabs, in order; the
        last, one past the sources, is the background. */
    static juce::Array<int> shownPositions (int projectFlags, bool languageMode);

    /** The "sdk" folder of the nearest folder at or above `file`'s, below the root, that
        holds "manifest.json" and "sdk/vemra.h" (a live workspace or unpacked capsule);
        juce::File() when there is none. */
    static juce::File findOwnSdkFolder (const juce::File& file);

private:
    ProjectRecord& project;
    Panel& panel;
    Host* host;
    Toolchain::TextLookup templates;

    void askForName (const juce::String& title, const juce::String& message,
                     std::function<void (const juce::String&)> onName);
    void finishNewProject (juce::String name, const Done& done);
    void finishCreateSourceFile (juce::String name, const Done& done);
    void finishOpenProjectFile (const juce::File& file, const Done& done);
    bool openProjectByPath (const juce::File& file);
    bool openProjectByName (const juce::String& name);
    bool languageModeOn() const;
    void setLanguageMode (bool on);
    void warn (const juce::String& title, const juce::String& message, const Done& done);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectCommands)
    JUCE_DECLARE_NON_COPYABLE (ProjectCommands)
};
} // namespace Code
