// The progress lines the build tool writes on standard output while a verb runs. The
// plug-ins read the tool's standard output line by line and take every line that begins
// with "TARPO_PROGRESS " as progress, so nothing else may ever be written there.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace Tarpo
{
/** The fraction in thousandths: fraction × 1000 rounded to nearest (halves to even), clamped
    to 0..1000; a NaN fraction gives 0. */
int progressPerMille (double fraction);

/** "TARPO_PROGRESS ", the per-mille value, one blank, the text in UTF-8 and a line feed. */
std::string formatProgressLine (double fraction, const juce::String& text);

/** A progress line as the tool's readers take it apart. */
struct ProgressLine
{
    int perMille = 0;
    juce::String text;
};

/** The per-mille value and text of one line of the tool's standard output (its line feed,
    or carriage return and line feed, may end it), as formatProgressLine wrote it: nothing
    for a line that does not begin with "TARPO_PROGRESS ", lacks the blank after the value,
    or whose value is not a decimal number of 0 to 1000. Bytes that are not UTF-8 in the
    text become U+FFFD. */
std::optional<ProgressLine> parseProgressLine (std::string_view line);

/** Writes the progress line to standard output in one piece and flushes it at once, so a
    reader sees each step as it starts. Safe to call from several threads. */
void reportProgress (double fraction, const juce::String& text);
} // namespace Tarpo
