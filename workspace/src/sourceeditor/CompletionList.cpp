/*
 * Turns the results of one completion query into the rows a popup lists. setCandidates converts
 * each result to a CompletionRecord, drops unavailable ones, flags names seen more than once and
 * sorts by group, then text, then name. filter picks indices into candidates for a mode, narrow
 * hides those whose name lacks a typed prefix, and makeEntries lays the picked records out under
 * section headers. The hidden flag sits on the candidates themselves: filter and narrow set it and
 * makeEntries reads it, so the calls run in that order after setCandidates, which clears shown.
 */
#include "workspace/sourceeditor/CompletionList.h"

#include "records/Utf8Cut.h"

#include <clang-c/Index.h>

#include <algorithm>
#include <map>

namespace Code
{
namespace
{
bool startsWith (const std::string& text, const std::string& prefix) noexcept
{
    // A text shorter than the prefix compares unequal, so it gives false, while an empty prefix
    // matches any text.
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool isShownGroup (CompletionRecord::Group group) noexcept
{
    using R = CompletionRecord;
    // Constructors, destructors and the other and invalid kinds are never listed.
    return group == R::variables || group == R::functions || group == R::operators || group == R::constants
        || group == R::types;
}

// Only ASCII letters count, so digits, underscores and the bytes of non-ASCII characters do not.
bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Passing the size keeps the conversion from stopping at an embedded zero byte.
juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }
} // namespace

void CompletionList::setCandidates (const Toolchain::CompletionAnswer& answer)
{
    candidates.clear();
    shown.clear();
    // The query's error text is kept for the "No suggestions" line in makeEntries.
    errors = answer.errors;

    // Maps each name to the index its first record takes in candidates, counted before the sort
    // below.
    std::map<std::string, std::size_t> firstWithName;
    for (const auto& result : answer.results)
    {
        auto record = CompletionRecord::fromResult (result);
        if (record.availability == CXAvailability_NotAvailable || record.availability == CXAvailability_NotAccessible)
            continue;

        // emplace keeps the older index on a repeat; for results foo, bar, foo, the second foo
        // finds index 0, gets nameRepeated and marks candidates[0] with nameRepeatedLater.
        const auto [first, isFirst] = firstWithName.emplace (record.name, candidates.size());
        if (! isFirst)
        {
            record.flags |= CompletionRecord::nameRepeated;
            candidates[first->second].flags |= CompletionRecord::nameRepeatedLater;
        }
        candidates.push_back (std::move (record));
    }

    // The flags were set before sorting, so they move with their records; stable_sort keeps result
    // order among records that tie on group, text and name.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) {
        if (a.getGroup() != b.getGroup())
            return a.getGroup() < b.getGroup();
        if (a.text != b.text)
            return a.text < b.text;
        return a.name < b.name;
    });
}

bool CompletionList::isIgnored (const CompletionRecord& r)
{
    // Leaves out a record whose parent contains its own name followed by "::", a name starting
    // with an underscore, a record with no parent, one whose parent is exactly "std", and in
    // parent "vemra" one whose result type contains "Control".
    return r.parent.find (r.name + "::") != std::string::npos || startsWith (r.name, "_") || r.parent.empty()
        || r.parent == "std"
        || (r.parent == "vemra" && r.resultType.size() > 6 && r.resultType.find ("Control") != std::string::npos);
}

void CompletionList::filter (int newMode)
{
    // The mode is kept for makeEntries and formatItem.
    mode = newMode;
    shown.clear();
    std::map<std::string, unsigned> bestPriority;

    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& record = candidates[i];
        // Under libclang's availability order, only available and deprecated records pass.
        if (record.availability > CXAvailability_Deprecated || ! isShownGroup (record.getGroup()) || isIgnored (record))
            continue;

        // Every overload is listed here, with the lowest priority seen for each name; other modes
        // list only the first record of a name in result order.
        if (mode == parameterLists)
        {
            shown.push_back (i);
            auto [best, isNew] = bestPriority.emplace (record.name, record.priority);
            if (! isNew)
                best->second = std::min (best->second, record.priority);
        }
        else if ((record.flags & CompletionRecord::nameRepeated) == 0)
        {
            shown.push_back (i);
        }
    }

    // An overload whose priority is above its name's lowest is hidden: foo at 20 and 35 keeps the
    // 20 and hides the 35, and equal priorities both stay.
    if (mode == parameterLists)
        for (auto i : shown)
            if (candidates[i].priority > bestPriority[candidates[i].name])
                candidates[i].flags |= CompletionRecord::hidden;
}

void CompletionList::narrow (const std::string& prefix)
{
    // An empty prefix changes nothing; otherwise the match is case-sensitive and hidden is only
    // ever added here.
    if (prefix.empty())
        return;
    for (auto i : shown)
        if (! startsWith (candidates[i].name, prefix))
            candidates[i].flags |= CompletionRecord::hidden;
}

std::vector<CompletionList::Entry> CompletionList::makeEntries (const juce::Font& font) const
{
    std::vector<Entry> entries;
    const auto header = [&entries] (const juce::String& text) { entries.push_back ({ true, 0, text, {}, {} }); };
    const auto item = [&] (std::size_t position) {
        const auto& record = candidates[shown[position]];
        // Item ids are position in shown plus one, so headers can carry id 0.
        entries.push_back ({ false, (int) position + 1, {}, formatItem (record, font, mode), utf8 (record.parent) });
    };
    const auto isHidden = [this] (std::size_t position) {
        return (candidates[shown[position]].flags & CompletionRecord::hidden) != 0;
    };

    // An empty list is not counted as all constants.
    const bool allConstants = ! shown.empty() && std::all_of (shown.begin(), shown.end(), [this] (auto i) {
        return candidates[i].getGroup() == CompletionRecord::constants;
    });

    if (allConstants)
    {
        header ("CONSTANTS");
        for (std::size_t p = 0; p < shown.size(); ++p)
            if (! isHidden (p))
                item (p);
    }
    else
    {
        // Starts at otherKind, for which sectionOf gives no title, so the first group that has a
        // title gets its header.
        int lastHeaded = CompletionRecord::otherKind;
        for (std::size_t p = 0; p < shown.size(); ++p)
        {
            const auto group = candidates[shown[p]].getGroup();
            // In a mixed list constants are left out unless one sits at position 0.
            if ((group == CompletionRecord::constants && p != 0) || isHidden (p))
                continue;

            // Parameter lists get no headers; a header is written only when the group changes.
            if (mode != parameterLists && group != lastHeaded)
                if (const auto* section = CompletionRecord::sectionOf (group))
                {
                    header (section);
                    lastHeaded = group;
                }
            item (p);
        }
    }

    // A single header over a single item loses the header, leaving just the item.
    if (entries.size() == 2 && entries.front().isHeader)
        entries.erase (entries.begin());

    if (entries.empty())
    {
        // An empty list still shows one header row, naming the query errors if there were any.
        header (errors.empty() ? juce::String ("No suggestions.") : "No suggestions (" + utf8 (errors) + ").");
    }
    return entries;
}

juce::AttributedString CompletionList::formatItem (const CompletionRecord& r, const juce::Font& font, int mode)
{
    juce::AttributedString text;
    const auto bold = font.boldened();
    const auto add = [&] (const std::string& part, juce::uint32 colour, const juce::Font& f) {
        if (! part.empty())
            text.append (utf8 (part), f, juce::Colour (colour));
    };
    // The first of a repeated name shows "..." in place of its own parameters, except when
    // parameter lists are shown.
    const bool overloaded = (r.flags & CompletionRecord::nameRepeatedLater) != 0 && mode != parameterLists;
    const auto& parameters = overloaded ? std::string ("...") : r.parameters;

    switch (r.getGroup())
    {
        case CompletionRecord::variables:
        case CompletionRecord::types:
            add (r.name, nameColour, font);
            add (" ", textColour, font);
            add (r.resultType, typeColour, font);
            break;

        case CompletionRecord::functions:
        {
            add (r.name, textColour, bold);
            // A name that already holds a parenthesis gets no added pair.
            const bool parenthesis = r.name.find ('(') == std::string::npos;
            if (parenthesis)
                add ("(", textColour, font);
            add (parameters, textColour, font);
            if (parenthesis)
                add (")", textColour, font);
            if (! r.resultType.empty())
            {
                add (" > ", typeColour, font);
                // Result types of 43 bytes or more are cut to the byte count prefixBytes gives for
                // 42, then end in "...".
                add (r.resultType.size() >= 43
                         ? r.resultType.substr (0, MiniPlugin::Utf8Cut::prefixBytes (r.resultType, 42)) + "..."
                         : r.resultType,
                     textColour, font);
            }
            break;
        }

        case CompletionRecord::operators:
            // An operator with no result type shows its name followed by a bold " <<".
            if (r.resultType.empty())
            {
                add (r.name, typeColour, font);
                add (" <<", textColour, bold);
                break;
            }
            // The call operator "()" shows no name, only its parameter list; a symbol name such as
            // "+" gets a space after it, while one starting with a letter, as a conversion's does,
            // gets none.
            if (r.name != "()")
                add (! r.name.empty() && ! isLetter (r.name[0]) ? r.name + " " : r.name, textColour, bold);
            {
                // "()" holds a parenthesis yet still gets its pair, giving "(int) > bool" for a
                // call operator.
                const bool parenthesis = r.name.find ('(') == std::string::npos || r.name == "()";
                if (parenthesis)
                    add ("(", textColour, font);
                add (parameters, textColour, font);
                if (parenthesis)
                    add (")", textColour, font);
            }
            add (" > ", typeColour, font);
            add (r.resultType, textColour, font);
            break;

        case CompletionRecord::constants:
        // Constants and any group not listed above show only the name.
        default: add (r.name, nameColour, font); break;
    }
    return text;
}
} // namespace Code
