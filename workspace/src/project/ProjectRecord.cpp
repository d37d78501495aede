/*
 * Turns a project name such as "Demo\\Gain" into a folder under the projects source folder plus a
 * set of source file names, then opens each Source and the background file at those paths.
 * checkName guards the paths that take user text, while applyName does the work without checking,
 * so it is reached from setName, from createProjectFiles through setName, and from the
 * constructor's template fallback. The flags pick both the suffix set and the template class whose
 * text seeds new files, with that class name replaced by the project's last name part.
 * getStoredName reverses applyName into the backslash form.
 */
#include "workspace/project/ProjectRecord.h"

#include "toolchain/Folders.h"
#include "toolchain/WholeFile.h"
#include "workspace/look/SharedConstants.h"

namespace Code
{
namespace
{
// Project names use a backslash between folder parts on every platform; it becomes '/' only when a
// File path is built.
constexpr juce::juce_wchar separator = '\\';

// A file name holds at most 255 bytes; the longest suffix a project adds is "Note.cpp".
constexpr int maxPartBytes = 255;
// "Note.cpp" is 8 bytes, so a last part may hold 255 - 8 = 247 bytes.
constexpr int longestSuffixBytes = 8;

// Without any backslash the whole text comes back, so "Gain" and "Demo\\Gain" both give "Gain".
juce::String lastPartOf (const juce::String& text) { return text.fromLastOccurrenceOf ("\\", false, false); }

juce::String refusal (const juce::String& text, const juce::String& reason)
{
    return "Invalid project name \"" + text + "\": " + reason;
}
} // namespace

// A missing lookup falls back to the built-in text resources. A rejected name leaves its message
// in nameError, and the record takes the template class name instead, e.g. "MyEffect" in the
// projects source folder.
ProjectRecord::ProjectRecord (int projectFlags, const juce::String& projectName, Toolchain::TextLookup lookup)
    : flags (projectFlags),
      templates (lookup ? std::move (lookup) : Toolchain::TextLookup (Toolchain::findTextResourceText))
{
    if (projectName.isNotEmpty())
    {
        const auto named = setName (projectName);
        if (named.wasOk())
            return;

        nameError = named.getErrorMessage();
    }

    applyName (templateClassFor (flags));

    // A sound project gets its ".v" file written from the template only when neither its first nor
    // its last source file exists, and the sources are then read again to pick it up.
    if ((flags & sound) != 0)
    {
        const auto& first = sources[0].getFile();
        const auto& last = sources[(size_t) fileNames.size() - 1].getFile();

        if (! last.exists() && ! first.exists())
        {
            writeTemplateFile (folder, name, ".v");
            reloadSources();
        }
    }
}

juce::String ProjectRecord::templateClassFor (int projectFlags)
{
    if ((projectFlags & sound) != 0)
        return "MySound";
    return (projectFlags & instrument) != 0 ? "MySynth" : "MyEffect";
}

// Every part between backslashes must be non-empty, not "." or "..", and free of '/', control
// characters and DEL, so a leading, trailing or doubled backslash is refused as an empty part.
juce::Result ProjectRecord::checkName (const juce::String& text)
{
    if (text.isEmpty())
        return juce::Result::fail (refusal (text, "a project needs a name."));

    for (const auto& part : juce::StringArray::fromTokens (text, "\\", {}))
    {
        if (part.isEmpty())
            return juce::Result::fail (refusal (text, "it has an empty or absolute part."));

        if (part == "." || part == "..")
            return juce::Result::fail (refusal (text, "\".\" and \"..\" cannot name a folder."));

        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '/' || *p < 0x20 || *p == 0x7f)
                return juce::Result::fail (
                    refusal (text, "\"/\" and control characters cannot be part of a file name."));
    }

    // Folder parts may use the full 255 bytes; the last part must also leave room for the longest
    // suffix, so a 248-byte last part fails although 248 bytes would fit a plain file name.
    for (const auto& part : juce::StringArray::fromTokens (text.upToLastOccurrenceOf ("\\", false, false), "\\", {}))
        if ((int) part.getNumBytesAsUTF8() > maxPartBytes)
            return juce::Result::fail (refusal (text, "a folder name is longer than a file name can be."));

    if ((int) lastPartOf (text).getNumBytesAsUTF8() > maxPartBytes - longestSuffixBytes)
        return juce::Result::fail (refusal (text, "the name is longer than a file name can be."));

    // A project builds into the projects build folder under its last part's name, where the
    // export shells are: a build of this name would take a shell's place.
    for (const auto* shell : { "Effect Plugin", "Synth Plugin" })
        if (lastPartOf (text).equalsIgnoreCase (shell))
            return juce::Result::fail (refusal (
                text, "\"" + juce::String (shell) + "\" is the name of a plug-in shell that exports are made from."));

    return juce::Result::ok();
}

juce::Result ProjectRecord::setName (const juce::String& text)
{
    const auto checked = checkName (text);
    if (checked.wasOk())
        applyName (text);

    return checked;
}

// "Demo\\Sub\\Gain" gives name "Gain" and folder projects/Demo/Sub; with no backslash last is -1,
// the whole text is the name, and the empty File picks the projects source folder. File names are
// set first because setProjectFolder opens them.
void ProjectRecord::applyName (const juce::String& text)
{
    const auto last = text.lastIndexOfChar (separator);
    name = text.substring (last + 1);
    setProjectFileNames();

    if (last < 0)
        setProjectFolder ({});
    else
        setProjectFolder (Toolchain::getProjectsSourceFolder().getChildFile (
            text.substring (0, last).replaceCharacter (separator, '/')));
}

void ProjectRecord::setProjectFileNames()
{
    fileNames.clear();

    if ((flags & instrument) != 0)
        for (auto* suffix : instrumentSuffixes)
            fileNames.add (name + suffix);
    else
        for (auto* suffix : effectSuffixes)
            fileNames.add (name + suffix);
}

void ProjectRecord::setProjectFolder (const juce::File& newFolder)
{
    folder = newFolder == juce::File() ? Toolchain::getProjectsSourceFolder() : newFolder;

    // A refused file leaves its slot empty and without a target: the previous project's
    // text there would be saved into that project from this one's tab.
    const auto openOrDetach = [] (Source& source, const juce::File& target) {
        // A failed open whose source already names this target keeps its text, so reopening the
        // same project does not wipe it; only a source still holding another file's text is
        // detached.
        if (! source.open (target) && source.getFile() != target)
            source.detachRefused (target);
    };

    for (int i = 0; i < fileNames.size(); ++i)
        openOrDetach (sources[(size_t) i], folder.getChildFile (fileNames[i]));

    openOrDetach (background, folder.getChildFile ("Background"));
    // Breakpoints belong to the previous project's files, so they are dropped with the switch.
    breakpointList.clear();
}

// Every source reloads, but only the background's result is returned.
bool ProjectRecord::reloadSources()
{
    for (int i = 0; i < fileNames.size(); ++i)
        sources[(size_t) i].reload();

    return background.reload();
}

// Sources are searched in file-name order before the background; an empty result means none
// reported an error.
juce::String ProjectRecord::getFirstErrorText() const
{
    for (int i = 0; i < fileNames.size(); ++i)
        if (const auto& text = sources[(size_t) i].getErrorText(); text.isNotEmpty())
            return text;

    return background.getErrorText();
}

// Both the name and the name with its suffix must pass checkName, so the suffix cannot push the
// last part past the byte limit. An existing target is left untouched and counts as success, and
// so does a write attempt, whose outcome is not looked at.
bool ProjectRecord::writeTemplateFile (const juce::File& targetFolder, const juce::String& projectName,
                                       const juce::String& suffix)
{
    if (checkName (projectName).failed() || checkName (projectName + suffix).failed())
        return false;

    const auto target = targetFolder.getChildFile ((projectName + suffix).replaceCharacter (separator, '/'));
    if (target.exists())
        return true;

    const auto templateClass = templateClassFor (flags);
    // For "Hiss" in a sound project the template looked up is "MySound.v", and every "MySound" in
    // it becomes "Hiss".
    const auto text = templates (templateClass + suffix).replace (templateClass, lastPartOf (projectName));
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);

    (void) Toolchain::writeWholeFile (target, stream, (juce::int64) text.getNumBytesAsUTF8(), false, juce::Time());

    return true;
}

// "Demo\\Hiss" in language mode gives only projects/Demo/Hiss.v; otherwise one file per entry of
// the flag's suffix set except its last.
juce::Array<juce::File> ProjectRecord::getProjectFilesFor (const juce::String& text, bool languageMode) const
{
    const auto base = Toolchain::getProjectsSourceFolder().getChildFile (text.replaceCharacter (separator, '/'));
    const auto fileFor = [&] (const char* suffix) { return base.getSiblingFile (base.getFileName() + suffix); };

    if (languageMode)
        return { fileFor (".v") };

    juce::Array<juce::File> files;
    const auto addAllButLast = [&] (const auto& suffixes) {
        for (size_t i = 0; i + 1 < suffixes.size(); ++i)
            files.add (fileFor (suffixes[i]));
    };

    if ((flags & instrument) != 0)
        addAllButLast (instrumentSuffixes);
    else
        addAllButLast (effectSuffixes);

    return files;
}

// Files that already exist are kept; the first failed write stops the loop and returns its error,
// leaving files written before it in place and the record on its current name.
juce::Result ProjectRecord::createProjectFiles (const juce::String& text, bool languageMode)
{
    if (const auto checked = checkName (text); checked.failed())
        return checked;

    const auto templateClass = templateClassFor (flags);
    const auto projectName = lastPartOf (text);

    for (const auto& file : getProjectFilesFor (text, languageMode))
    {
        if (file.exists())
            continue;

        // The suffix is what follows the project name: "Hiss.v" minus four characters gives ".v".
        const auto suffix = file.getFileName().substring (projectName.length());
        const auto content = templates (templateClass + suffix).replace (templateClass, projectName);
        juce::MemoryInputStream stream (content.toRawUTF8(), content.getNumBytesAsUTF8(), false);

        if (const auto written = Toolchain::writeWholeFile (file, stream, (juce::int64) content.getNumBytesAsUTF8(),
                                                            false, {});
            ! written)
            return juce::Result::fail (written.error());
    }

    // Only after every file is in place does the record switch to the new name and open them.
    return setName (text);
}

juce::String ProjectRecord::getStoredName() const
{
    const auto sourceFolder = Toolchain::getProjectsSourceFolder();
    // A folder that is the projects source folder itself, or lies outside it, stores the bare
    // name; projects/Demo/Sub with name "Gain" stores "Demo\\Sub\\Gain".
    if (folder == sourceFolder || ! folder.isAChildOf (sourceFolder))
        return name;

    return folder.getRelativePathFrom (sourceFolder).replaceCharacter ('/', separator) + "\\" + name;
}

Source& ProjectRecord::getSource (int index) noexcept
{
    // The range is asserted in debug builds only, so callers must keep index between 0 and
    // maxSources - 1.
    jassert (juce::isPositiveAndBelow (index, maxSources)); // a project has maxSources sources
    return sources[(size_t) index];
}

const Source& ProjectRecord::getSource (int index) const noexcept
{
    jassert (juce::isPositiveAndBelow (index, maxSources)); // a project has maxSources sources
    return sources[(size_t) index];
}
} // namespace Code
