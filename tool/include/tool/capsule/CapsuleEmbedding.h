// Turns a capsule (or a live proxy's marker) into the source of a section that the linker
// places in a mini-plugin: a C++ source file, either holding the bytes as an array or
// including them from a data file beside it (the plug-in's own builds), or an assembly file
// that includes them from a data file beside it (the tool's builds). The section is
// read-only, kept by the linker even with --gc-sections, and found again by
// findBinarySection.
#pragma once

#include "tool/capsule/ByteRange.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace Tarpo
{
/** Replaces output with a C++ source that defines the extern "C" array symbol holding the
    bytes and one closing zero byte, in the marker section (".vmark", Mach-O "__marker") when
    marker is true, else the source section (".vsrc", Mach-O "__source"). It compiles for
    PE, ELF (section retained, symbol hidden) and Mach-O (segment "__VEMRA") targets.
    Raises "Could not write capsule source" when the file cannot be written whole. */
void writeCapsuleSource (ByteView bytes, const juce::File& output, std::string_view symbol, bool marker);

/** Writes the bytes to the assembly file's path with the extension ".bin", then replaces the
    assembly file with an ELF assembly source that includes them, and one zero byte, in the
    marker section under the symbol vemra_tarpo_marker when marker is true, else in the
    source section under vemra_source_bundle, and that asks for no executable stack. Returns
    the assembly file. Raises "Could not stage binary source section" when the data file
    cannot be written and "Could not write binary section assembly" for the assembly file. */
juce::File writeSectionAssembly (ByteView bytes, const juce::File& assembly, bool marker);

/** Writes the bytes to the output's path with the extension ".bin" and replaces the output
    with a C++ source for ELF targets whose top-level asm includes them, as
    writeSectionAssembly's file does, in the compiler's output: it compiles in the same short
    time whatever the size of the bytes, where an array takes seconds and gigabytes of
    compiler memory per few megabytes. Both files are staged before either replaces its
    predecessor. Raises "Could not write capsule source" when either cannot be written; a
    failure before the data file is replaced leaves the previous source as it was. */
void writeIncbinCapsuleSource (ByteView bytes, const juce::File& output, bool marker);
} // namespace Tarpo
