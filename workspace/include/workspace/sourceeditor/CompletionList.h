// The completions of one request as the popup shows them: every usable result, sorted by
// group, text and name; the ones the current mode and prefix leave in; and the popup's
// entries (section headers and coloured items) made from them. Message thread.
#pragma once

#include "workspace/sourceeditor/CompletionRecord.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Code
{
class CompletionList
{
public:
    enum Mode
    {
        explicitRequest = 0,  // Ctrl+Space
        automaticRequest = 1, // after a member or scope operator
        parameterLists = 3    // the parameter lists of a chosen function
    };

    /** One row of the popup: a section header, or an item whose id (1-based) names the
        shown record it was made from. */
    struct Entry
    {
        bool isHeader = false;
        int id = 0;
        juce::String header;
        juce::AttributedString text;
        juce::String secondary;
    };

    /** Reads the answer's results: unavailable and inaccessible ones are dropped, an
        overloaded name marks its records, the rest are sorted. Forgets what was shown. */
    void setCandidates (const Toolchain::CompletionAnswer& answer);

    /** Chooses the records the mode shows: the offered groups, never an ignored record;
        one record per name, except the parameter lists, which keep every overload but
        hide those whose priority is worse than the best of their name. */
    void filter (int newMode);

    /** Hides every shown record whose name does not begin with `prefix`; hidden records
        never come back. */
    void narrow (const std::string& prefix);

    /** The popup's rows, items drawn in `font`. */
    std::vector<Entry> makeEntries (const juce::Font& font) const;

    /** The shown record with the id of an item. */
    const CompletionRecord& getShown (int id) const { return candidates[shown[(size_t) id - 1]]; }
    int getNumShown() const noexcept { return (int) shown.size(); }
    int getMode() const noexcept { return mode; }
    const std::vector<CompletionRecord>& getCandidates() const noexcept { return candidates; }
    const std::string& getErrors() const noexcept { return errors; }

    /** Records the popup never offers: names in their own parent's scope, names beginning
        with "_", records without a parent or straight in "std", and the library's control
        types listed in "vemra". */
    static bool isIgnored (const CompletionRecord& record);

    /** The text of an item: its parts and their colours depend on the group. */
    static juce::AttributedString formatItem (const CompletionRecord& record, const juce::Font& font, int mode);

    /** Colours of the popup's parts. */
    static constexpr juce::uint32 nameColour = 0xffd3d3d3, typeColour = 0xff808080, textColour = 0xffffffff;

private:
    std::vector<CompletionRecord> candidates;
    std::vector<std::size_t> shown;
    std::string errors;
    int mode = explicitRequest;
};
} // namespace Code
