// What identifies the toolchain in the build caches' keys: the driver and the real
// compiler behind it, so a changed or upgraded compiler never reuses old objects.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Writes to a cache key stream, for the driver and then for the compiler it runs (its
    path with links resolved, as the driver reports it): the full path as a string, the
    size in bytes and the last-modification time in milliseconds since 1970 as 64-bit
    integers; then the compiler's --version text as a string. Strings are UTF-8 followed by
    one NUL byte, integers little-endian. Raises "Could not identify compiler: " and the
    driver's output when it cannot name its compiler or version.
    With a memo folder, the version text is kept there under the hash of the two files'
    identities and read back while both stay as they are, so the compiler is started only
    after a change. The key's bytes are the same either way. */
void writeToolchainIdentity (juce::MemoryOutputStream& key, const juce::File& driver,
                             const juce::File& versionMemos = {});
} // namespace Tarpo
