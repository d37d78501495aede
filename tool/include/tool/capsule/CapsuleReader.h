// Reads the files out of a verified source capsule and checks them against its manifest,
// all in memory: nothing reaches the disk until every entry has been checked.
#pragma once

#include "tool/capsule/ByteRange.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Tarpo
{
struct CapsuleEntry
{
    juce::String name; // "project/...", "sdk/..." or "manifest.json"
    juce::MemoryBlock bytes;
};

struct CapsuleContents
{
    juce::var manifest;                // a JSON object
    std::vector<CapsuleEntry> entries; // in archive order, manifest.json included
};

/** The entries and manifest of a capsule that verifySourceCapsule accepted. Raises
    "Too many source files" unless the archive holds 1 to 8192 entries; "Unsafe/duplicate
    source path" for a name that is not a safe relative path or repeats an earlier one
    ignoring case; "Source archive too large" when the sizes the archive declares add up to
    more than 256 MiB; "Invalid source stream" when an entry cannot be opened; "Truncated
    source file" when an entry's data is shorter or longer than declared; "Invalid source
    manifest" when manifest.json is missing, is not a JSON object, or lacks "format" 1 or a
    "files" object; "Invalid source class name" unless "name" is 1 to 128 letters, digits
    and underscores not beginning with a digit; and "Source manifest checksum mismatch" when
    an entry lies outside project/ and sdk/, is not listed in "files" or has another SHA-256,
    or a listed file is missing.
    Memory grows only with the data an entry really yields, never beyond its declared size,
    so a hostile archive cannot claim its way to a large allocation. */
CapsuleContents unpackSourceCapsule (ByteView verifiedCapsule);
} // namespace Tarpo
