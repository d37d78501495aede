// The contract check between the original's metadata and the edit's.
#include "tool/session/HostContract.h"

#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
// Empty array that entriesOf returns by reference when a value holds no array, so a missing
// "controls" or "options" key reads as zero entries.
const juce::Array<juce::var> noEntries;

const juce::Array<juce::var>& entriesOf (const juce::var& value)
{
    const auto* array = value.getArray();
    return array != nullptr ? *array : noEntries;
}
} // namespace

void checkHostContract (const juce::var& original, const juce::var& edit)
{
    const auto& originalControls = entriesOf (original["controls"]);
    const auto& editControls = entriesOf (edit["controls"]);
    // The channel count is taken from the edit alone, and a var that holds no number converts to
    // 0, which fails the check below.
    const int channels = edit["channels"];

    // The edit may add controls after the original's but may never drop one, which also keeps
    // index i valid in both arrays in the loop below.
    if ((channels != 1 && channels != 2) || editControls.size() < originalControls.size())
        fail ("Deployment would change the host parameter contract. Restore original or export separately.");

    for (int i = 0; i < originalControls.size(); ++i)
    {
        const auto& o = originalControls.getReference (i);
        const auto& e = editControls.getReference (i);

        // Each original control keeps its place, name and type, and its range may only widen:
        // original min 0 and max 1 passes with edit min -1 and max 2, but fails with edit max 0.5.
        if (e["name"].toString() != o["name"].toString() || (int) e["type"] != (int) o["type"]
            || (double) e["min"] > (double) o["min"] || (double) e["max"] < (double) o["max"])
            fail ("Deployment would reorder, rename, retype or narrow host controls. Live mapping can continue; "
                  "restore original or export separately.");

        const auto& originalOptions = entriesOf (o["options"]);
        const auto& editOptions = entriesOf (e["options"]);
        if (editOptions.size() < originalOptions.size())
            fail ("Deployment would remove host menu options");

        // Options are compared by position, so an edit may only append new menu entries after the
        // original ones.
        for (int j = 0; j < originalOptions.size(); ++j)
            if (editOptions.getReference (j).toString() != originalOptions.getReference (j).toString())
                fail ("Deployment would reorder host menu options");
    }
}
} // namespace Tarpo
