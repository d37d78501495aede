// One line of compiler output read as a diagnostic: the file, line and column it points at,
// its message, whether it is an error or a warning, and whether it is an include note.
// Reads the compiler driver's form ("file:line:column: message") and the parenthesised
// form ("file(line,column): message") that logs of the build tool and recovered projects
// may carry.
#pragma once

#include <juce_core/juce_core.h>

namespace Toolchain
{
struct Diagnostic
{
    enum Severity
    {
        plain = 0,
        warning = 1,
        error = 2
    };

    juce::String file;    // empty when the line names none
    juce::String message; // the rest of the line after the location, or the whole line
    juce::String note;    // "", "Included from " or "From "
    int line = 0;
    int column = 0;
    int severity = plain;

    bool operator== (const Diagnostic&) const = default;
};

/** Parses one line, given without its line terminator. */
Diagnostic parseCompilerOutput (const juce::String& line);
} // namespace Toolchain
