// What the build tests share beside the fixture: the folders a build writes to, the
// effect's gain control, and two DSP-language sources that build quickly.
#pragma once

#include "BuildFixture.h"

#include <string>

namespace WorkspaceTest
{
inline std::string str (const juce::String& s) { return s.toStdString(); }

inline const juce::String gainControls = "        parameters.add (MiniPlugin::Dial (\"Gain\", 0.0f, 4.0f, 0.5f));\n";

inline juce::File buildFolder() { return Toolchain::getProjectsFolder().getChildFile ("build"); }
inline juce::File cacheFolder() { return Toolchain::getToolchainFolder().getChildFile ("cache"); }

inline juce::StringArray namesIn (const juce::File& folder, const juce::String& pattern = "*")
{
    juce::StringArray names;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, pattern))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

/** The builds in the build folder: what namesIn finds but the shells an export is made of,
    which the installer puts there. */
inline juce::StringArray buildsIn (const juce::File& folder)
{
    auto names = namesIn (folder);
    names.removeString ("Effect Plugin.so");
    names.removeString ("Synth Plugin.so");
    return names;
}

/** A DSP-language effect with one gain dial, a Sound with one level dial, and a synth whose
    notes hold their velocity. */
inline const char* const gainEffect = R"(#include <vemra.h>

using namespace vemra::basic;

struct Fx : Effect
{
    Fx() { controls = { Dial ("Gain", 0, 4, 2) }; }
    void process() override { in * controls[0] >> out; }
};
)";

inline const char* const levelSound = R"(#include <vemra.h>

using namespace vemra::basic;

struct Pad : stereo::Sound
{
    Pad() { controls = { Dial ("Level", 0, 1, 0.25f) }; }
    void process() override
    {
        out.l = float (controls[0]);
        out.r = 2 * float (controls[0]);
    }
};
)";

inline const char* const heldSynth = R"(#include <vemra.h>

using namespace vemra::basic;

struct Bell : Synth
{
    struct Ring : Note
    {
        void process() override { out = float (velocity); }
    };

    Bell() { notes.add<Ring> (8); }
};
)";
} // namespace WorkspaceTest
