// Recovers the project that a mini-plugin carries: the capsule is read from the binary's
// source section (or from a capsule file), checked whole in memory, and only then written
// into a folder that did not exist before.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Writes every entry of the binary's capsule, manifest.json included, below destination
    (a new folder, created with its parents) and returns the manifest (a JSON object).
    Raises "Recovery directory already exists" when anything is at destination, even a
    dangling link; the texts of readSourceCapsule and unpackSourceCapsule; "Connect requires
    an embedded Sound project" unless the manifest's "entry" is a safe relative path and its
    "kind" is "sound"; "Could not create live workspace" when the folder cannot be created
    (or appeared meanwhile); and "Could not recover source" when a file cannot be written.
    Nothing is created until every check has passed; a failure while writing leaves the
    files written so far. Files are created new, never through a link and never over an
    existing file, so nothing outside destination can be touched. */
juce::var recoverEmbeddedProject (const juce::File& binary, const juce::File& destination);
} // namespace Tarpo
