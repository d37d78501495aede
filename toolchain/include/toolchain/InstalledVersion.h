// The version of the SDK installed in the data folder, read from its DSP library header.
#pragma once

#include <juce_core/juce_core.h>

namespace Toolchain
{
/** The version in the text of an SDK header: the braces after "static constexpr version = {"
    must hold exactly four comma-separated items (major, minor, patch, debug flag). Returns
    major | minor << 8 | patch << 16 (each taken modulo 256), or 0 when the line is missing,
    a brace is missing or the item count differs. */
juce::uint32 parseInstalledVersion (const juce::String& headerText);

/** parseInstalledVersion() of data folder / "include" / "vemra.h"; 0 when that file is
    missing or unreadable. */
juce::uint32 readInstalledVersion();
} // namespace Toolchain
