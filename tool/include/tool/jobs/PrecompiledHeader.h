// One precompiled header of a build cache, as the plug-in's builder and the tool both keep
// them: a folder of its own per key holding the prefix the header is made from, the
// make-style list of the headers that went in, and the header. The header and its list are
// compiled under staged names and published by rename, the list first, so a header under
// its final name always has its list, and two makers of one key both end with a good one.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The modification time of every file a cache entry publishes under a name its content
    decides: a file published again with the same content is, to a precompiled header that
    checks its inputs' sizes and times, the same file. */
extern const juce::Time frozenFileTime;

struct PrecompiledHeader
{
    /** The entry in the folder: "prefix.h", "prefix.d" and "vemra.pch". */
    explicit PrecompiledHeader (const juce::File& folder);

    /** Creates the folder and writes the prefix there (staged and renamed, with the time
        frozenFileTime) unless it already holds exactly the text; false when it cannot. */
    bool writePrefix (const juce::String& text) const;

    /** What follows the compile options to make the header into the staged files: the
        dependency option ("-MD" with system headers, else "-MMD"), "-MF" and the staged
        list, "-x c++-header", the prefix, "-o" and the staged header. */
    juce::StringArray precompileArguments (const juce::File& stagedHeader, const juce::File& stagedList,
                                           bool withSystemHeaders) const;

    /** Renames the staged list onto "prefix.d", then the staged header onto "vemra.pch";
        false (the staged files removed) when either cannot be. */
    bool publish (const juce::File& stagedHeader, const juce::File& stagedList) const;

    /** The headers the published header was made from, the prefix itself left out; empty
        when its list cannot be read. */
    juce::StringArray readInputs() const;

    juce::File folder, prefix, list, header;
};
} // namespace Tarpo
