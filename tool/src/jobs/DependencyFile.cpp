// Dependency-file parsing.
#include "tool/jobs/DependencyFile.h"

#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
// Decides which characters a backslash may escape in a dependency file; any other backslash stays
// in the path as a literal character.
bool isEscapable (juce::juce_wchar c) { return c == ' ' || c == '#' || c == ':' || c == '$' || c == '\\'; }

// Runs of whitespace produce empty paths, which are dropped. "$$" becomes "$". The path is cleared
// so the next one starts empty.
void addPath (juce::StringArray& paths, juce::String& path)
{
    if (path.isNotEmpty())
        paths.add (path.replace ("$$", "$"));

    path.clear();
}

// After the target's colon and its blank or line feed.
juce::String prerequisitesOf (const juce::String& text)
{
    // The separators are tried in order over the whole text, so ":\n" is used only when no ": "
    // appears. The +2 skips both characters of the separator.
    for (const auto* separator : { ": ", ":\n" })
        if (const auto index = text.indexOf (separator); index >= 0)
            return text.substring (index + 2);

    fail ("Invalid compiler dependency file");
}
} // namespace

juce::StringArray parseDependencyFile (const juce::String& text)
{
    // Backslash-newline continuations, LF or CRLF, are joined first so that a list spread over
    // several lines reads as one.
    const auto rest = prerequisitesOf (text.replace ("\\\r\n", "").replace ("\\\n", ""));

    juce::StringArray paths;
    juce::String path;

    for (auto p = rest.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            addPath (paths, path);
            continue;
        }

        if (c == '\\' && isEscapable (p[1]))
        {
            ++p;
            path += *p;
            continue;
        }

        path += c;
    }

    addPath (paths, path);
    return paths;
}
} // namespace Tarpo
