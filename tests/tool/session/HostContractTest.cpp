// The contract check between the original's metadata and the edit's, as tables of JSON.
#include "tool/session/HostContract.h"

#include "../ToolTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// The baseline: one channel and two controls, the second a menu of three options.
const juce::String original = R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]},
                                    {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})";

// Parses both texts with juce::JSON::parse and returns the check's error text, or "<no error>".
std::string checkOf (const juce::String& edit)
{
    return ToolTests::failureOf (
        [&] { Tarpo::checkHostContract (juce::JSON::parse (original), juce::JSON::parse (edit)); });
}
} // namespace

// Passing edits may widen ranges, append menu options, append controls and go from 1 to 2
// channels. Going to 3 channels or dropping a control gives the contract message. Swapping
// controls, changing a type, raising a minimum or lowering a maximum gives the controls message.
// Removing or reordering menu options each has its own message.
TEST (HostContract, AllowsAdditionsAtTheEndAndWiderRangesAndRefusesEverythingElse)
{
    // The contract message covers the channel count and removed controls; the controls message
    // covers changes to an existing control.
    const std::string contract =
        "Deployment would change the host parameter contract. Restore original or export separately.";
    const std::string controls = "Deployment would reorder, rename, retype or narrow host controls. Live mapping can "
                                 "continue; restore original or export separately.";
    const struct
    {
        const char* edit;
        std::string result;
    } cases[] = {
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})",
          "<no error>" },
        { R"({"channels":2,"controls":[{"name":"Level","type":0,"min":-1,"max":2,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":3,"options":["Sine","Saw","Square","Noise"]},
              {"name":"Extra","type":0,"min":0,"max":1,"options":[]}]})",
          "<no error>" },
        { R"({"channels":3,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})",
          contract },
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]}]})", contract },
        { R"({"channels":1,"controls":[{"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]},
              {"name":"Level","type":0,"min":0,"max":1,"options":[]}]})",
          controls },
        { R"({"channels":1,"controls":[{"name":"Level","type":1,"min":0,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})",
          controls },
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0.1,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})",
          controls },
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":0.9,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw","Square"]}]})",
          controls },
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Sine","Saw"]}]})",
          "Deployment would remove host menu options" },
        { R"({"channels":1,"controls":[{"name":"Level","type":0,"min":0,"max":1,"options":[]},
              {"name":"Wave","type":2,"min":0,"max":2,"options":["Saw","Sine","Square"]}]})",
          "Deployment would reorder host menu options" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkOf (c.edit), c.result) << c.edit;
}
