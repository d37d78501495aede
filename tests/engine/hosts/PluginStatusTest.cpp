/*
 * Checks the fixed table that turns a status code into the text shown for it, how setName splits a
 * path into a short name and a full path, and that a long name is cut to a fixed length.
 */
#include "engine/hosts/PluginStatus.h"

#include <gtest/gtest.h>

TEST (PluginStatus, EachCodeShowsItsOwnTextAndSomeCodesShowNone)
{
    // Codes 0, 5, 6, 10 and 12 show nothing, and so does -1, a code outside the table.
    const std::pair<int, const char*> cases[] = {
        { 0, "" },
        { 1, "Failed to find plugin." },
        { 2, "Failed to list plugins." },
        { 3, "Failed to load plugin." },
        { 4, "Failed to create plugin." },
        { 5, "" },
        { 6, "" },
        { 7, "Failed to destroy plugin." },
        { 8, "Failed to unload plugin." },
        { 9, "Plugin Crashed." },
        { 10, "" },
        { 11, "Plugin Timed Out (poor performance / infinite loop)." },
        { 12, "" },
        { -1, "" },
    };

    for (auto& [code, text] : cases)
    {
        SCOPED_TRACE (code);
        EXPECT_EQ (Engine::PluginStatus::textFor (code), juce::String (text));
    }
}

TEST (PluginStatus, AnAbsolutePathSetsTheFullPathAndABareNameClearsIt)
{
    Engine::PluginStatus status;

    // An absolute path, even one with a space in a folder name, gives the file's name without its
    // folder or ".so" extension, and keeps the whole path in fullPath.
    status.setName ("/home/user/Vemra Projects/build/Foo.so");
    EXPECT_EQ (status.getName(), "Foo");
    EXPECT_EQ (status.fullPath, "/home/user/Vemra Projects/build/Foo.so");

    // A bare name, with no folder, leaves fullPath empty rather than keeping the path of the
    // previous name.
    status.setName ("Bar");
    EXPECT_EQ (status.getName(), "Bar");
    EXPECT_TRUE (status.fullPath.isEmpty());
}

TEST (PluginStatus, ALongNameIsCutTo256Characters)
{
    Engine::PluginStatus status;
    // Three hundred characters come back as exactly maxNameLength, so the cut keeps the start and
    // drops the rest.
    status.setName (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (status.getName().length(), Engine::PluginStatus::maxNameLength);
}
