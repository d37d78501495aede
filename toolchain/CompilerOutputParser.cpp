/*
 * Cuts compiler output that arrives in chunks into lines ended by CR, LF or CR LF, and parses each
 * finished line into a Diagnostic. Text after the last line end waits in tail. afterCarriageReturn
 * carries a CR at the end of a chunk over to the next one, so an LF opening that chunk makes no
 * empty line.
 */
#include "toolchain/CompilerOutputParser.h"

namespace Code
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
        while (! p.isEmpty() && *p != '\r' && *p != '\n')
            ++p;

        if (p.isEmpty())
        {
            tail += juce::String (start, p);
            break;
        }

        complete.push_back (parseCompilerOutput (tail + juce::String (start, p)));
        tail.clear();

        if (*p == '\r')
        {
            ++p;
            if (p.isEmpty())
                afterCarriageReturn = true;
            else if (*p == '\n')
                ++p;
        }
        else
        {
            ++p;
        }
    }
}

std::vector<Diagnostic> CompilerOutputParser::getDiagnostics() const
{
    // The tail is parsed into a copy and stays pending for later chunks.
    auto all = complete;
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
} // namespace Code
