// The source-embedding job (bundle.json) that the plug-in writes after compiling a sound:
// the project and SDK folders, the compiler's dependency files, the further files to carry,
// and where the capsule source goes. The file comes from outside the tool, so every value is
// checked here, before anything is written.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
struct BundleJob
{
    juce::File root, sdk, output;         // absolute, lexically normal paths
    juce::Array<juce::File> dependencies; // the compiler's dependency files, in order
    juce::StringArray files;              // project-relative paths, checked when carried
    juce::String entry, name;
    juce::var kind, mode;       // copied into the manifest as they stand
    juce::String optimisation;  // a valid optimisation flag, or empty
    juce::int64 sourceTime = 0; // ms since 1970 when the compile started; 0: none
};

/** The job the file holds, checked in this order:
    - the file is a JSON object, else "Invalid JSON: " and its path;
    - "dependencies" and "files" are arrays of texts, the dependency files named by absolute
      paths, else "Invalid source embedding job";
    - "root" names a folder and "sdk" a folder holding a file vemra.h, both by absolute
      paths, else "Missing source root / Vemra SDK";
    - "entry" is a safe relative path of a file below root, else "Missing project entry source";
    - "name" is a class name (it names the project's identity file), else "Invalid source
      class name";
    - "output" is an absolute path outside the SDK that does not end in ".bin" (the name of
      the data file written beside it), and "sourceTime" is absent or an integer, else
      "Invalid source embedding job: " and what is wrong.
    "kind" and "mode" are taken as they stand, "optimisation" only when it is a valid
    optimisation flag, "sourceTime" only when above 0; other keys are ignored. */
BundleJob readBundleJob (const juce::File& jobFile);
} // namespace Tarpo
