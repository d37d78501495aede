// The project identity file: "." + the sound's name + ".vemra-project-id" in the project
// folder, holding 32 lower-case hexadecimal digits and a line feed. It ties every build of
// one project together across renames of the project and copies of its binaries.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** True for exactly 32 characters from "0123456789abcdef". */
bool isValidProjectIdentity (const juce::String& id);

/** The project's identity: the identity file's text without surrounding white space; when
    that is empty or the file is missing, the "projectId" of the manifest.json beside the SDK
    folder (a live workspace's recovered manifest; a missing or invalid file gives nothing),
    and failing that a fresh random id, which is then saved to the identity file.
    Raises "Invalid project identity" when the id is not valid (see isValidProjectIdentity)
    or the identity file cannot be read, before anything is saved, so a bad id never reaches
    the file; and "Could not save project identity" when the file cannot be written. The
    file is replaced through a staging file, never written through a link. */
juce::String establishProjectIdentity (const juce::File& root, const juce::String& name, const juce::File& sdk);
} // namespace Tarpo
