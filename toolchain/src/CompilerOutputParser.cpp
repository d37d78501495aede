/*
 * Splits compiler output that arrives in chunks of any size into lines and parses each complete
 * line into a Diagnostic. tail holds the unfinished line between chunks, and afterCarriageReturn
 * remembers a CR that ended a chunk. getDiagnostics() adds the unfinished line without using it
 * up, and clear() resets all three.
 */
#include "toolchain/CompilerOutputParser.h"

#include "toolchain/LineBreaks.h"

namespace Toolchain
{
void CompilerOutputParser::append (const juce::String& chunk)
{
    auto p = chunk.getCharPointer();

    // The LF of a CR LF pair that the previous chunk ended inside.
    if (afterCarriageReturn && *p == '\n')
        ++p;
    afterCarriageReturn = false;

    while (! p.isEmpty())
    {
        const auto start = p;
        const auto lineEnd = findLineBreak (p);

        // No break is left, so the rest waits in tail for the next chunk.
        if (lineEnd.isEmpty())
        {
            tail += juce::String (start, lineEnd);
            break;
        }

        // Chunks "a.c:1" then ":2: x\n" give one line, "a.c:1:2: x".
        complete.push_back (parseCompilerOutput (tail + juce::String (start, lineEnd)));
        tail.clear();

        // Only a CR that is a chunk's last character can be half of a split CR LF pair, since
        // skipLineBreak() takes a whole pair inside one chunk.
        afterCarriageReturn = *lineEnd == '\r' && (lineEnd + 1).isEmpty();
        p = skipLineBreak (lineEnd);
    }
}

std::vector<Diagnostic> CompilerOutputParser::getDiagnostics() const
{
    auto all = complete;
    // The unfinished line is parsed into a copy, so more output can still extend it.
    if (tail.isNotEmpty())
        all.push_back (parseCompilerOutput (tail));
    return all;
}

void CompilerOutputParser::clear()
{
    complete.clear();
    tail.clear();
    afterCarriageReturn = false;
}
} // namespace Toolchain
