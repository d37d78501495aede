// Exporting the project as a VST2 plug-in of its own. An effect or synth export is the shell
// ("Effect Plugin.so" or "Synth Plugin.so" in the projects folder's build folder), the
// project's last release build and the identity record, laid end to end; a Sound's export is
// a copy of its build. The file is written whole or not at all (a staged copy renamed over
// the destination, mode 0755), and every refusal leaves the destination as it was and says
// why in a warning the panel shows.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Code
{
class ProjectRecord;

class PluginExport
{
public:
    /** What the code panel knows at the moment of the export. */
    struct Panel
    {
        bool liveSession = false;       // a live session is attached
        bool builderUnfinished = false; // a builder exists that has not ended
        bool debugMode = false;
        bool unsavedChanges = false;
    };

    enum class Kind
    {
        effect,
        synth,
        sound
    };

    /** Everything one export reads and writes. */
    struct Request
    {
        Kind kind = Kind::effect;
        juce::String name;      // the project's name: the record's name and id
        juce::File build;       // the project's release build
        juce::File shell;       // unused for a Sound
        juce::File destination; // its extension becomes ".so"
        Panel panel;
    };

    /** A refusal or failure: the warning box's title and text; empty after a success. */
    struct Outcome
    {
        bool written = false;
        juce::String title;
        juce::String message;
    };

    /** The request for exporting project to destination: its kind from the project's flags,
        its build where the builder puts it (Builder::buildFolderFor), the shell of its kind
        in the projects folder's build folder. */
    static Request requestFor (const ProjectRecord& project, const juce::File& destination, const Panel& panel);

    /** Writes the export, or refuses: while a live session is attached; a Sound, effect or
        synth whose build is unfinished, in debug mode or unsaved; no build; a shell that is
        missing, no whole ELF image or lacks VSTPluginMain (the warning names it); a build
        that is no whole ELF image; the shell or the build as destination (a Sound exported
        onto its own build succeeds without copying); a folder that cannot be written. */
    static Outcome write (const Request& request);
};
} // namespace Code
