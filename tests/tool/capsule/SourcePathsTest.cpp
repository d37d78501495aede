// The path rules of source capsules: which relative paths are safe to recreate, which tool
// folders never travel, and which SDK files are adapters.
#include "tool/capsule/SourcePathSet.h"
#include "tool/capsule/SourcePaths.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

// Only whole device names are reserved. COM0, COM10 and a bare LPT fall outside the numbered
// forms, and aux_x.h is not aux with an extension. Dots inside a name, as in ..x or x..y, do not
// make . or .. segments.
TEST (TarpoSourcePaths, AcceptsPlainRelativePathsAndHiddenOrNonAsciiNames)
{
    for (auto* path :
         { "project/a/b.v", ".vemra-project-id", "COM0", "COM10", "LPT", "console.h", "aux_x.h", "dsp/one pole.h",
           "Kl\xc3\xa4nge/Gr\xc3\xbc\xc3\x9f"
           "e.h",
           "a.b.c", "..x", "x..y" })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (Tarpo::isSafeRelativePath (juce::String::fromUTF8 (path)));
    }
}

TEST (TarpoSourcePaths, RejectsPathsThatCouldLeaveTheFolderOrNameADevice)
{
    // The refused forms are: an empty path, an absolute path, an empty, . or .. segment, or a
    // trailing slash; a name ending in a dot or a space; a drive-style colon, a backslash, or any
    // of "<>|?*; and device names such as AUX, con, Nul.v or com9.x, in the cases and extensions
    // sampled here, including LPT1 used as a folder.
    for (auto* path :
         { "",      "/x",    "a//b", "a/",     "a/./b",  "a/../b",        "..",  ".",   "x.",      "a/x./b", "name ",
           "c:x",   "a\\b",  "a\"b", "a<b",    "a>b",    "a|b",           "a?b", "a*b", "aux.txt", "AUX",    "con",
           "prn.h", "Nul.v", "COM1", "com9.x", "lpt9.h", "project/LPT1/x" })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (Tarpo::isSafeRelativePath (path));
    }
}

TEST (TarpoSourcePaths, SkipsOnlyWholeToolFolders)
{
    // A path is skipped only when one of its segments is exactly .git, .cache or .vs, even after a
    // leading slash. Names that merely contain or extend them, such as .gitignore, x.git or
    // .vscode, are kept.
    EXPECT_TRUE (Tarpo::isInSkippedSourceFolder ("project/.git/config"));
    EXPECT_TRUE (Tarpo::isInSkippedSourceFolder ("sdk/a/.cache/x"));
    EXPECT_TRUE (Tarpo::isInSkippedSourceFolder ("/.vs/y"));
    EXPECT_FALSE (Tarpo::isInSkippedSourceFolder ("project/.gitignore"));
    EXPECT_FALSE (Tarpo::isInSkippedSourceFolder ("project/x.git/y"));
    EXPECT_FALSE (Tarpo::isInSkippedSourceFolder ("project/.vscode/settings.json"));
}

TEST (TarpoSourcePaths, KnowsTheAdapterFilesByTheirExactNames)
{
    // The list has 11 entries and the check accepts each one. The names below are refused,
    // including one in a subfolder with a .bak suffix.
    EXPECT_EQ (Tarpo::getSdkAdapterFiles().size(), 11);

    for (auto& name : Tarpo::getSdkAdapterFiles())
        EXPECT_TRUE (Tarpo::isSdkAdapterFile (name)) << name;

    for (auto* name : { "VSoundUtils.h", "VEffectHelpers.cpp", "VSynthVoice.h", "vsound.h", "Plugin.h", "wasm.h",
                        "stk/plugin.h.bak" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (Tarpo::isSdkAdapterFile (name));
    }
}

TEST (TarpoSourcePaths, AcceptsEachNameOnceIgnoringCase)
{
    // add returns false for a path already present when case is ignored, as with Kick.v and
    // kick.V, and also for an unsafe path. The same name in another folder, sdk/Kick.v, is a
    // different path and is accepted.
    Tarpo::SourcePathSet names;
    EXPECT_TRUE (names.add ("project/Kick.v"));
    EXPECT_TRUE (names.add ("project/Kick.h"));
    EXPECT_FALSE (names.add ("project/kick.V"));
    EXPECT_FALSE (names.add ("project/Kick.v"));
    EXPECT_FALSE (names.add ("project/../x"));
    EXPECT_TRUE (names.add ("sdk/Kick.v"));
}

TEST (TarpoSourcePaths, RefusesAFileAndAFolderOfOneName)
{
    // A name already used as a file cannot also become a folder, and the reverse also holds, again
    // ignoring case (a versus A). Once a folder exists, further files inside it are still
    // accepted.
    Tarpo::SourcePathSet fileFirst;
    EXPECT_TRUE (fileFirst.add ("project/a"));
    EXPECT_FALSE (fileFirst.add ("project/A/b.h"));

    Tarpo::SourcePathSet folderFirst;
    EXPECT_TRUE (folderFirst.add ("project/a/b.h"));
    EXPECT_FALSE (folderFirst.add ("project/a"));
    EXPECT_TRUE (folderFirst.add ("project/a/c.h"));
}

TEST (TarpoSourcePaths, ListsEveryFileOnceAndNeverLeavesTheFolderOrLoopsThroughALink)
{
    namespace fs = std::filesystem;
    TestSupport::TemporaryFolder folder ("tarpo-walk");
    folder.write ("project/Main.v", "x");
    folder.write ("project/.hidden", "x");
    folder.write ("project/dsp/Filter.h", "x");
    folder.write ("project/dsp/deep/Table.h", "x");
    folder.write ("outside/secret.h", "x");
    const auto project = folder.path() / "project";
    // The links cover each outcome. root and elsewhere resolve outside the project. up (.. from
    // dsp/deep, which is dsp), self and alias resolve to folders that are already walked. Linked.v
    // links to a file inside.
    fs::create_directory_symlink ("/", project / "root");
    fs::create_directory_symlink (folder.path() / "outside", project / "elsewhere");
    fs::create_directory_symlink ("..", project / "dsp" / "deep" / "up");
    fs::create_directory_symlink (project, project / "self");
    fs::create_directory_symlink ("dsp", project / "alias");
    fs::create_symlink ("Main.v", project / "Linked.v");

    // The listing keeps found files apart from links that leave the folder and links whose target
    // is already listed, so each file appears once and the self link cannot cause a loop.
    const auto listing = Tarpo::findSourceFiles ({ juce::File (project.string()) });

    juce::StringArray files, leaving, listed;
    for (const auto& file : listing.files)
        files.add (file.getRelativePathFrom (juce::File (project.string())));
    for (const auto& link : listing.linksLeavingTheFolder)
        leaving.add (link.getFileName());
    for (const auto& link : listing.linksAlreadyListed)
        listed.add (link.getFileName());
    // Only the link lists are sorted here. The file list is compared in the order findSourceFiles
    // returns it, which puts dsp/deep/Table.h before dsp/Filter.h and lists Linked.v under its own
    // name.
    leaving.sort (false);
    listed.sort (false);

    EXPECT_EQ (files.joinIntoString (" "), ".hidden dsp/deep/Table.h dsp/Filter.h Linked.v Main.v");
    EXPECT_EQ (leaving.joinIntoString (" "), "elsewhere root");
    EXPECT_EQ (listed.joinIntoString (" "), "alias self up");
}
