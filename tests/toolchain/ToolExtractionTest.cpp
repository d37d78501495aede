// Writing the carried build tool out into the data folder: its content-hash name, sharing
// one file between instances, never overwriting other bytes, and the carried tool itself.
#include "toolchain/Folders.h"
#include "toolchain/ToolExtraction.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <filesystem>
#include <sys/stat.h>

namespace
{
std::string str (const juce::String& s) { return s.toStdString(); }

juce::File folderOf (const TestSupport::TemporaryHome& home)
{
    return juce::File (juce::String (home.home().string())).getChildFile ("data");
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

ino_t inodeOf (const juce::File& file)
{
    struct stat info
    {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_ino;
}
} // namespace

// Reference values from tests/toolchain/fixtures/tool_hash_reference.py.
TEST (ToolExtraction, TheContentHashAndFileNameMatchTheReferenceValues)
{
    struct Case
    {
        std::string bytes;
        const char* name;
    };
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += (char) i;

    const Case cases[] = {
        { "", "Vemra Tarpo-14650fb0739d0383" },
        { "a", "Vemra Tarpo-44bd8ad473cd9906" },
        { "Vemra Tarpo", "Vemra Tarpo-4279ad65db0a9e46" },
        { allBytes, "Vemra Tarpo-16d173bdfcdae583" },
        { "tool-1100", "Vemra Tarpo-9e226f7a75fe326" }, // a zero top digit is left out
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (str (Toolchain::toolFileNameFor (Toolchain::toolContentHash (c.bytes.data(), c.bytes.size()))),
                   c.name);
    }
}

TEST (ToolExtraction, InstancesShareOneFileAndAnotherBuildsToolGoesBesideIt)
{
    TestSupport::TemporaryHome home;
    const auto folder = folderOf (home);
    const std::string tool = "#!/bin/sh\necho first\n";
    const std::string other = "#!/bin/sh\necho second\n";

    const auto first = Toolchain::extractTool (tool.data(), tool.size(), folder, {});
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_EQ (first.getFileName(), Toolchain::toolFileNameFor (Toolchain::toolContentHash (tool.data(), tool.size())));
    EXPECT_EQ (first.loadFileAsString().toStdString(), tool);
    EXPECT_EQ (std::filesystem::status (first.getFullPathName().toStdString()).permissions(),
               std::filesystem::perms (0755));
    EXPECT_EQ (TestSupport::runTool ({ first.getFullPathName().toStdString() }).output, "first\n");

    // A second instance of the same build finds equal bytes and writes nothing.
    const auto inode = inodeOf (first);
    EXPECT_EQ (Toolchain::extractTool (tool.data(), tool.size(), folder, {}), first);
    EXPECT_EQ (inodeOf (first), inode);

    // Another build's tool goes beside it under its own hash.
    const auto second = Toolchain::extractTool (other.data(), other.size(), folder, {});
    EXPECT_NE (second, first);
    EXPECT_EQ (first.loadFileAsString().toStdString(), tool);
    EXPECT_EQ (second.loadFileAsString().toStdString(), other);

    // A damaged file under the hash name is replaced by a whole new file, so a tool still
    // running from the old one keeps its bytes; later builds find it whole and add nothing.
    ASSERT_TRUE (first.replaceWithText ("damaged"));
    std::ifstream running (first.getFullPathName().toStdString());
    for (int build = 0; build < 2; ++build)
        EXPECT_EQ (Toolchain::extractTool (tool.data(), tool.size(), folder, {}), first);
    EXPECT_EQ (first.loadFileAsString().toStdString(), tool);
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (running), {}), "damaged");
    EXPECT_EQ (namesIn (folder).size(), 2) << str (namesIn (folder).joinIntoString (", ")) << ": no other file left";

    // The right bytes without the execute bits would fail every run: they are written again.
    const auto path = first.getFullPathName().toStdString();
    for (const auto mode : { std::filesystem::perms (0644), std::filesystem::perms (0777) })
    {
        std::filesystem::permissions (path, mode);
        EXPECT_EQ (Toolchain::extractTool (tool.data(), tool.size(), folder, {}), first);
        EXPECT_EQ (std::filesystem::status (path).permissions(), std::filesystem::perms (0755));
        EXPECT_EQ (TestSupport::runTool ({ path }).output, "first\n");
    }
    EXPECT_EQ (namesIn (folder).size(), 2) << str (namesIn (folder).joinIntoString (", "));
}

TEST (ToolExtraction, WithoutCarriedBytesTheToolBesideTheModuleServesOrNothingDoes)
{
    TestSupport::TemporaryHome home;
    const auto folder = folderOf (home);
    const auto fallback = juce::File (juce::String (home.home().string())).getChildFile ("Vemra Tarpo");

    EXPECT_EQ (Toolchain::extractTool (nullptr, 0, folder, fallback), juce::File());
    ASSERT_TRUE (fallback.replaceWithText ("tool"));
    EXPECT_EQ (Toolchain::extractTool (nullptr, 0, folder, fallback), fallback);
    EXPECT_FALSE (folder.exists()) << "nothing written";

    // A folder that cannot be made gives no tool.
    const auto blocked = juce::File (juce::String (home.home().string())).getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder should be"));
    EXPECT_EQ (Toolchain::extractTool ("x", 1, blocked.getChildFile ("data"), fallback), juce::File());
}

TEST (ToolExtraction, TheCarriedToolIsWrittenIntoTheDataFolderAndRuns)
{
    TestSupport::TemporaryHome home;
    const auto tool = Toolchain::getToolPath();
    ASSERT_TRUE (tool.existsAsFile());
    EXPECT_EQ (tool.getParentDirectory(), Toolchain::getToolchainFolder());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (tool.loadFileAsData (bytes));
    EXPECT_EQ (tool.getFileName(),
               Toolchain::toolFileNameFor (Toolchain::toolContentHash (bytes.getData(), bytes.getSize())));
    EXPECT_EQ (Toolchain::getToolPath(), tool);

    // With no arguments the tool answers with its usage and exit code 1.
    const auto run = TestSupport::runTool ({ tool.getFullPathName().toStdString() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_FALSE (run.output.empty());
}
