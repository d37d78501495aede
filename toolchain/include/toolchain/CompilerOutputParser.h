// Compiler output read into diagnostics as it arrives: each complete line is parsed once,
// and a line still without its terminator waits for the next chunk, so a log that grows by
// many prints costs what its lines cost, not its length times the number of prints.
#pragma once

#include "toolchain/CompilerDiagnostic.h"

#include <vector>

namespace Toolchain
{
class CompilerOutputParser
{
public:
    /** Adds output; lines end at CR, LF or CR LF (also when a chunk ends between CR and LF). */
    void append (const juce::String& chunk);

    /** The diagnostics of all complete lines so far, and of the unterminated last line
        when it is not empty. */
    std::vector<Diagnostic> getDiagnostics() const;

    /** The diagnostics of complete lines only. */
    const std::vector<Diagnostic>& getCompleteLines() const noexcept { return complete; }

    /** The text after the last line terminator. */
    const juce::String& getTail() const noexcept { return tail; }

    void clear();

private:
    std::vector<Diagnostic> complete;
    juce::String tail;
    bool afterCarriageReturn = false;
};
} // namespace Toolchain
