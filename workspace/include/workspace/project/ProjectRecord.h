// The open project of a plug-in window: the sound's name, the mode it was made for, the
// folder that holds its files and the documents of those files. The window owns one; the
// code panel edits and saves its documents, the builder compiles its files.
//
// A project is named by a text in which "\" separates the folders below the projects
// folder's "src" folder from the name proper ("Modulation\FM" lives in src/Modulation and is
// called FM). Such a text is typed by the user or restored from a host's saved state, so
// every part of it is checked before it becomes a path: a name is never a way to open or
// write a file outside the projects folder. Message thread only.
#pragma once

#include "workspace/project/Source.h"
#include "toolchain/TextResources.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

namespace Code
{
class ProjectRecord
{
public:
    /** Bits of the flags: the mode the project was made for (0 is the effect mode). */
    enum Flags
    {
        instrument = 1, // synth and note files
        sound = 4       // a Sound, hosted through the Sound ABI
    };

    static constexpr int maxSources = 5;

    /** A project of the given mode, named `name`, or the mode's default name when `name` is
        empty or refused (getNameError() then says why). A Sound project given no name whose
        folder has neither its first nor its last file gets the Sound template written
        first. Templates come from `templates`, or from the plug-in's text resources. */
    explicit ProjectRecord (int flags, const juce::String& name = {}, Toolchain::TextLookup templates = {});

    /** Names the project: a text with "\" puts it in that folder below the projects
        folder's "src" folder, one without in "src" itself; the file names follow, and every
        document is pointed at its file and loaded. A name that is empty, has an empty or
        absolute part, "." or "..", or characters a file name cannot take is refused with a
        message naming it, and the record stays as it was. */
    juce::Result setName (const juce::String& text);

    /** The file names: the name followed by each suffix of the mode's list. */
    void setProjectFileNames();

    /** Points every document at its file in `newFolder` (the projects folder's "src" folder
        when it is juce::File()) and loads it; forgets the breakpoints. */
    void setProjectFolder (const juce::File& newFolder);

    /** Fills `list` with the files the project's sources include (Code::listIncludes): in
        DSP-language mode those of the ".v" source, otherwise those of the C++ sources less
        the project's own files; with rescan, sources whose text changed are read again. */
    void listIncludes (bool languageMode, juce::Array<juce::File>& list, bool rescan);

    /** Loads every document without unsaved changes from its file again (Source::reload);
        unsaved edits stay. The result is that of the background. */
    bool reloadSources();

    /** The error text of the first document, the background last, that has one. */
    juce::String getFirstErrorText() const;

    /** Writes folder / (name + suffix) from the template of this mode's class with the class
        name replaced by the name's last part, unless the file exists. Always true. */
    bool writeTemplateFile (const juce::File& targetFolder, const juce::String& projectName,
                            const juce::String& suffix);

    /** The files a new project of this mode named `text` (folders joined by "\") is made
        of: the DSP-language source alone in language mode, the C++ sources otherwise. */
    juce::Array<juce::File> getProjectFilesFor (const juce::String& text, bool languageMode) const;

    /** Writes the files of getProjectFilesFor() from this mode's templates, each only when
        it does not exist yet, then names the project `text`. Fails, naming the name or the
        file, when the name is refused or a file cannot be written; what was written stays. */
    juce::Result createProjectFiles (const juce::String& text, bool languageMode);

    /** The text that names this project again through setName(): the folders below "src"
        and the name, joined by "\"; the bare name for a folder outside "src". */
    juce::String getStoredName() const;

    /** Why the name given to the constructor was refused; empty when it was not. */
    const juce::String& getNameError() const noexcept { return nameError; }

    const juce::String& getName() const noexcept { return name; }
    int getFlags() const noexcept { return flags; }
    const juce::File& getFolder() const noexcept { return folder; }
    const juce::StringArray& getFileNames() const noexcept { return fileNames; }
    int getNumSources() const noexcept { return fileNames.size(); }

    /** The document of fileNames[index]; slots at or beyond getNumSources() stay empty. */
    Source& getSource (int index) noexcept;
    const Source& getSource (int index) const noexcept;

    /** The document of the project's picture, folder / "Background". */
    Source& getBackground() noexcept { return background; }

    /** The project's breakpoints (file path, line), kept by the step debugger; emptied
        whenever the folder changes. */
    juce::Array<std::pair<juce::String, juce::int64>> breakpointList;

    /** Optimisation level index: 0 to 5 for -O0, -O1, -O2, -O3, -Os, -Oz. */
    int optimisation = 0;

    /** Empty for the installed SDK; a live session's own "sdk" folder while the project is
        that session's copy. */
    juce::File sdkFolder;

    /** Checks a project name as setName() does, without changing anything. */
    static juce::Result checkName (const juce::String& text);

    /** The class that a mode's templates are written for ("MyEffect", "MySynth", "MySound");
        also the mode's default project name. */
    static juce::String templateClassFor (int flags);

private:
    juce::String name;
    int flags = 0;
    juce::File folder;
    std::array<Source, maxSources> sources;
    Source background;
    juce::StringArray fileNames;
    juce::String nameError;
    Toolchain::TextLookup templates;

    void applyName (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (ProjectRecord)
};
} // namespace Code
