// A real session whose live controls are described from the metadata of its workspace's
// session.json, with no worker: the metadata written as a build's would be, and what the
// session left for the worker read through LiveControlsProbe.
#pragma once

#include "LiveControlsProbe.h"
#include "live/BelmorTarpo.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LiveControlsMetadata
{
/** One control's metadata; extra is more members ("\"input\": false, ..."). */
inline std::string control (const std::string& name, double min, double max, double initial,
                            const std::string& extra = {})
{
    return "{\"name\": \"" + name + "\", \"type\": 1, \"min\": " + std::to_string (min)
        + ", \"max\": " + std::to_string (max) + ", \"initial\": " + std::to_string (initial)
        + (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::string editable (const std::string& name, double min = 0, double max = 1, double initial = 0,
                             const std::string& extra = {})
{
    return control (name, min, max, initial, "\"input\": false" + (extra.empty() ? "" : ", " + extra));
}

inline std::string list (const std::vector<std::string>& items)
{
    std::string text = "[";
    for (const auto& item : items)
        text += (text.size() > 1 ? ", " : "") + item;
    return text + "]";
}

inline std::string metadata (const std::vector<std::string>& controls, const std::vector<std::string>& presets = {},
                             const std::string& groups = "[]")
{
    std::vector<std::string> named;
    for (const auto& preset : presets)
        named.push_back ("{\"name\": \"" + preset + "\"}");
    return "{\"controls\": " + list (controls) + ", \"groups\": " + groups + ", \"presets\": " + list (named) + "}";
}

} // namespace LiveControlsMetadata

/** A real session whose workspace holds a session.json; describe() writes the metadata and
    loads it as the message thread does when no build is loaded. */
class LiveControlsFixture : public ::testing::Test
{
protected:
    LiveControlsFixture() { session.setWorkspace (juce::File (folder.path().string())); }

    void describe (const std::string& meta, const std::string& editableMeta = "null")
    {
        folder.write ("session.json", "{\"metadata\": " + meta + ", \"editableMetadata\": " + editableMeta + "}");
        session.loadSessionMetadata (false);
    }

    std::vector<QueuedEdit> takeQueued (const juce::String& instance = "a")
    {
        return LiveControlsProbe::takeQueued (session, instance);
    }

    TestSupport::TemporaryFolder folder { "vemra-live-controls" };
    BelmorTarpo session { juce::File ("/nonexistent/vemra-tarpo") };
};
