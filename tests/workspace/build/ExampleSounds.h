// The example sounds of the SDK (sdk/src, in topic folders): found by walking the source
// tree, built into mini-plugins by the plug-in's own Builder from the projects folder the
// installer fills, and kept in a cache keyed by their source and by what the builds compile
// against as this program carries it (its archives, adapter texts and compile options), so
// a second run of the test program reuses what the first one built.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace WorkspaceTest
{
struct ExampleSound
{
    enum class Kind
    {
        effect,
        synth,
        sound
    };

    std::string topic; // the folder below src, empty for a top-level example
    std::string name;  // the class, and the file name before its extension
    Kind kind = Kind::effect;
    bool languageMode = true; // a ".v" source; otherwise a C++-mode project

    /** "Delay/Echo", or "Delay/Echo (C++)" for a C++-mode project. */
    std::string title() const;

    /** The project's name as the plug-in stores it: folders and name joined by "\". */
    std::string storedName() const;

    /** The project's files below the SDK's src folder, those of its kind that exist. */
    std::vector<std::filesystem::path> sourceFiles() const;

    /** A name for a test case or a file: letters, digits and "_" only. */
    std::string identifier() const;
};

inline std::ostream& operator<< (std::ostream& out, const ExampleSound& example) { return out << example.title(); }

/** The examples below sdk/src, sorted by path: every ".v" file in a topic folder, the
    top-level ".v" files but the templates, and every C++-mode project in a topic folder
    (a ".cpp" file not ending in "Note", a synth when its note source exists). The kind of a
    ".v" source is the base its struct derives from. */
std::vector<ExampleSound> discoverExampleSounds();

/** What building one example gave: the cached mini-plugin, or the build's log. */
struct ExampleBuild
{
    std::filesystem::path library; // empty when the build failed
    std::string log;
};

/** Builds those of the examples that the cache lacks (several at once, as many as the
    machine has cores up to three) and returns a build for each example, keyed by title. The
    builds run through the plug-in's Builder in a private home into which the plug-in's own
    archive was installed, exactly as a user's build of the installed example runs; the
    examples' files are copied over the installed ones first, so one edited since the
    program was linked builds as it stands in the tree. */
std::map<std::string, ExampleBuild> buildExampleSounds (const std::vector<ExampleSound>& examples);

/** Where the examples' renders are written for listening, beside the test output. */
std::filesystem::path exampleListeningFolder();
} // namespace WorkspaceTest
