// The build tool that the plug-in carries, written out into the data folder so that it can be
// started. Several plug-in versions and instances share the data folder, so the file's name
// carries a hash of its content: a running tool is never overwritten with other bytes.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Toolchain
{
/** The tool file's content hash: 64 bits, start 0x14650FB0739D0383, each byte XORed in and
    then multiplied by 0x100000001B3. */
juce::uint64 toolContentHash (const void* data, size_t size) noexcept;

/** "Vemra Tarpo-" followed by the hash in lower-case hexadecimal without leading zeros. */
juce::String toolFileNameFor (juce::uint64 contentHash);

/** Makes sure a file holding exactly `size` bytes at `data` exists in `folder` and returns
    it: the hash-named file, written only when it does not hold these bytes already. A file is
    written under a temporary name, made executable (0755) and renamed into place (over a
    damaged copy too, which a tool still running from it keeps), so no other process ever
    starts a half-written tool and no build leaves another copy behind. Returns `fallback` when
    there are no bytes (null data), and juce::File() when neither file exists as a file or
    the write failed. */
juce::File extractTool (const void* data, size_t size, const juce::File& folder, const juce::File& fallback);

/** The path of the carried build tool in the data folder (written out when needed), or of
    "Vemra Tarpo" beside this module when the module carries none; empty when there is no
    usable tool. Message thread. */
juce::File getToolPath();
} // namespace Toolchain
