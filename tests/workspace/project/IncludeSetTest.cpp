// The files a project's sources include, from real sound sources on disk with helper headers
// in nested folders, and the document set that follows them.
#include "GuiEnvironment.h"
#include "support/TemporaryFolder.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/project/IncludeSet.h"
#include "workspace/sourceeditor/Includes.h"
#include "workspace/project/ProjectRecord.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace WorkspaceTest
{
namespace
{
// A sound in the effect flavour: MyEffect.cpp, MyEffect.h and MyEffect.v, with helpers.
struct SoundProject
{
    // The sound's files live in this temporary folder; every path below is relative to it, and
    // Filter.h and Coefficients.h sit in its dsp subfolder.
    TestSupport::TemporaryFolder folder { "vemra-includes" };
    // Index 0 is the .cpp, 1 the .h and 2 the .v source, the order reopen() opens them in and
    // list() hands them out; tests that edit the .cpp use sources[0].
    std::array<Code::Source, 3> sources;

    SoundProject()
    {
        // Shared.h is named by both the .cpp and the .h, and Coefficients.h only by Filter.h, so
        // the tests can see a header listed once and a helper's own includes left unlisted.
        folder.write ("MyEffect.cpp",
                      "#include \"MyEffect.h\"\n"
                      "#include \"dsp/Filter.h\"\n"
                      "#include \"Shared.h\"\n"
                      "#include <cmath>\n"
                      "void MyEffect::process (float* x, int n) { filter.run (x, n); }\n");
        folder.write ("MyEffect.h", "#pragma once\n#include \"Shared.h\"\nstruct MyEffect { Filter filter; };\n");
        folder.write ("MyEffect.v", "#include \"Voice.h\"\nsignal main() { return 0; }\n");
        folder.write ("Shared.h", "#pragma once\nconstexpr int blockSize = 64;\n");
        folder.write ("dsp/Filter.h", "#pragma once\n#include \"Coefficients.h\"\nstruct Filter {};\n");
        folder.write ("dsp/Coefficients.h", "#pragma once\n");
        folder.write ("Voice.h", "#pragma once\n");
        // The sources are opened only after every file is written, so their documents hold the
        // text above.
        reopen();
    }

    // Opens each of the three sources from its file again; a test that rewrites a source on disk
    // calls this so the documents read the new text.
    void reopen()
    {
        const char* names[] = { "MyEffect.cpp", "MyEffect.h", "MyEffect.v" };
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i].open (file (names[i]));
    }

    // Joins a relative path onto the folder, so "dsp/Filter.h" gives the helper in the dsp
    // subfolder.
    juce::File file (const char* relative) const
    {
        return juce::File (juce::String ((folder.path() / relative).string()));
    }

    // Pointers into sources, valid only while this SoundProject lives.
    std::vector<Code::Source*> list() { return { &sources[0], &sources[1], &sources[2] }; }

    // Lists what the sources include and gives each file as a path relative to the resolved
    // folder, so a helper in dsp comes back as "dsp/Filter.h"; languageMode picks the .v source or
    // the C++ sources, and rescan is passed straight through.
    juce::StringArray includes (bool languageMode, bool rescan = false)
    {
        juce::Array<juce::File> files;
        Code::listIncludes (list(), languageMode, files, rescan);
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (Code::resolvedFile (file ("."))));
        return names;
    }
};
} // namespace

TEST (IncludeSet, SharedHeaderOpensOnceAndProjectSourcesNever)
{
    SoundProject p;
    // In C++ mode MyEffect.h is a project source and is left out, Shared.h comes once though two
    // sources name it, <cmath> is not a folder file, and Coefficients.h is reached only through
    // Filter.h, leaving "dsp/Filter.h" and "Shared.h".
    EXPECT_EQ (p.includes (false), juce::StringArray ("dsp/Filter.h", "Shared.h"))
        << "only what the project's own sources name; a helper's own includes are not opened";
    EXPECT_EQ (p.includes (true), juce::StringArray ("Voice.h")) << "the DSP-language source alone";
}

TEST (IncludeSet, LinksNameTheFileTheyLeadTo)
{
    SoundProject p;
    // "loop" links back to the folder itself, so "loop/loop/Shared.h" leads to Shared.h; a.h and
    // b.h link to each other and lead to no file.
    std::filesystem::create_directory_symlink (".", p.folder.path() / "loop");
    std::filesystem::create_symlink ("b.h", p.folder.path() / "a.h");
    std::filesystem::create_symlink ("a.h", p.folder.path() / "b.h");
    p.folder.write ("MyEffect.cpp",
                    "#include \"loop/loop/Shared.h\"\n#include \"Shared.h\"\n#include \"a.h\"\n"
                    "#include \"loop/MyEffect.h\"\n");
    p.reopen();
    // The link paths resolve to Shared.h and to the project's own MyEffect.h, and the a.h cycle is
    // dropped, so Shared.h is the only result.
    EXPECT_EQ (p.includes (false), juce::StringArray ("Shared.h"))
        << "a link back into the folder neither doubles a header nor brings back a project source; a cycle of "
           "links is left out";
}

TEST (IncludeSet, RescanReadsAgainOnlyDocumentsThatChanged)
{
    SoundProject p;
    // The .cpp now names a header that does not exist yet.
    p.folder.write ("MyEffect.cpp", "#include \"Later.h\"\n");
    p.reopen();
    // Later.h is missing, so only the Shared.h that the .h names is listed.
    EXPECT_EQ (p.includes (false, true), juce::StringArray ("Shared.h"));

    p.folder.write ("Later.h", "#pragma once\n");
    // Later.h now exists, but with no document edited the rescan does not read the sources again
    // and the earlier list stands.
    EXPECT_EQ (p.includes (false, true), juce::StringArray ("Shared.h")) << "no document changed: no scan";

    auto& document = p.sources[0].getDocument();
    // Appending a newline changes the .cpp document, so the next rescan reads it and finds
    // Later.h.
    document.insertText (document.getNumCharacters(), "\n");
    EXPECT_EQ (p.includes (false, true), juce::StringArray ("Later.h", "Shared.h"));
}

TEST (Includes, FollowTheIncludeSetAsLinesAreAddedAndRemoved)
{
    SoundProject p;
    Code::VemraCodeTokeniser tokeniser;
    // Both constructor arguments are null; this test uses only the held set and its sources.
    Code::Includes includes (nullptr, nullptr);

    // One round of following: list the includes with rescan, let compare report what the held set
    // lacks and no longer needs, then add and remove editors to match, returning compare's result;
    // each added editor's source must be the last one held, so add appends.
    auto step = [&] (juce::StringArray& addedNames, juce::StringArray& removedNames) {
        juce::Array<juce::File> files, added, removed;
        Code::listIncludes (p.list(), false, files, true);
        const auto changed = includes.compare (files, added, removed);
        for (const auto& f : added)
        {
            auto& editor = includes.add (f, &tokeniser);
            EXPECT_EQ (&editor.getSource(), &includes.getSource (includes.size() - 1));
            addedNames.add (f.getFileName());
        }
        for (const auto& f : removed)
        {
            EXPECT_TRUE (includes.remove (f));
            removedNames.add (f.getFileName());
        }
        return changed;
    };

    juce::StringArray added, removed;
    // From an empty set both headers are new, in the order Filter.h then Shared.h.
    EXPECT_TRUE (step (added, removed));
    EXPECT_EQ (added, juce::StringArray ("Filter.h", "Shared.h"));
    EXPECT_EQ (includes.getSource (0).getDocument().getAllContent(), p.file ("dsp/Filter.h").loadFileAsString())
        << "the document holds the file";

    added.clear();
    // No document changed, so compare reports nothing and added stays empty.
    EXPECT_FALSE (step (added, removed)) << "nothing changed";

    // The user deletes the filter's include line from the .cpp source.
    auto& document = p.sources[0].getDocument();
    const juce::CodeDocument::Position start (document, 1, 0), end (document, 2, 0);
    document.deleteSection (start, end);
    // Shared.h stays, because the .h still includes it after the .cpp line goes.
    EXPECT_TRUE (step (added, removed));
    EXPECT_EQ (removed, juce::StringArray ("Filter.h"));
    EXPECT_EQ (includes.size(), 1);
    EXPECT_EQ (includes.getSource (0).getFile().getFileName(), "Shared.h");

    includes.clear();
    EXPECT_EQ (includes.size(), 0);
}

TEST (Includes, CompareTakesHeldFilesOutOfRemovedAndAppendsNewOnes)
{
    SoundProject p;
    Code::Includes includes (nullptr, nullptr);
    // The set holds Shared.h and Voice.h before comparing.
    includes.add (p.file ("Shared.h"), nullptr);
    includes.add (p.file ("Voice.h"), nullptr);

    juce::Array<juce::File> added, removed;
    // Against Voice.h and Filter.h: Filter.h is new, Shared.h is no longer wanted, and Voice.h is
    // left alone.
    EXPECT_TRUE (includes.compare ({ p.file ("Voice.h"), p.file ("dsp/Filter.h") }, added, removed));
    EXPECT_EQ (added, juce::Array<juce::File> ({ p.file ("dsp/Filter.h") }));
    EXPECT_EQ (removed, juce::Array<juce::File> ({ p.file ("Shared.h") }));

    added.clear();
    removed.clear();
    // compare itself changed nothing held, so the set is still Shared.h and Voice.h; the same
    // files in another order count as no change.
    EXPECT_FALSE (includes.compare ({ p.file ("Voice.h"), p.file ("Shared.h") }, added, removed));
}
// Runs the record's own listIncludes over the file names it gives for two flag values and both
// languages.
TEST (IncludeSet, ProjectRecordListsWhatItsOwnSourcesInclude)
{
    TestSupport::TemporaryHome home;
    home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
    // Answers every lookup with an empty string.
    const auto none = [] (const juce::String&) { return juce::String(); };

    struct Case
    {
        int flags;
        bool languageMode;
        juce::StringArray expected;
    };
    // Expected names are in case-sensitive order, so "Shared.h" sorts before "dsp/Filter.h".
    const Case cases[] = {
        { 0, false, { "Shared.h", "dsp/Filter.h" } },
        { 0, true, { "Voice.h" } },
        { Code::ProjectRecord::instrument, false, { "NoteShared.h", "Shared.h", "dsp/Filter.h" } },
        { Code::ProjectRecord::instrument, true, { "Voice.h" } },
    };
    for (const auto& c : cases)
    {
        Code::ProjectRecord record (c.flags, "Helpers\\Sound", none);
        const auto folder = record.getFolder();
        ASSERT_TRUE (folder.createDirectory());
        // Every header exists in every case, so only what the sources name decides the list.
        for (auto* name : { "Shared.h", "NoteShared.h", "Voice.h", "dsp/Filter.h" })
        {
            folder.getChildFile (name).getParentDirectory().createDirectory();
            folder.getChildFile (name).replaceWithText ("#pragma once\n");
        }
        // Each source the record names gets text chosen by its file name; NoteShared.h is expected
        // only in the instrument cases, through SoundNote.cpp, and the .v sources name only
        // Voice.h.
        for (const auto& name : record.getFileNames())
        {
            juce::String text;
            if (name == "SoundNote.cpp")
                text = "#include \"SoundNote.h\"\n#include \"NoteShared.h\"\n";
            else if (name.endsWith (".v"))
                text = "#include \"Voice.h\"\n";
            else if (name == "Sound.cpp")
                text = "#include \"Sound.h\"\n#include \"Shared.h\"\n#include \"dsp/Filter.h\"\n";
            else
                text = "#include \"Shared.h\"\n";
            folder.getChildFile (name).replaceWithText (text);
        }
        // The sources were written after the record was made, so they are read again before
        // listing.
        record.reloadSources();

        juce::Array<juce::File> files;
        record.listIncludes (c.languageMode, files, false);
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (Code::resolvedFile (folder)));
        // sort(false) sorts case-sensitively, matching the expected order.
        names.sort (false);
        EXPECT_EQ (names, c.expected) << "flags " << c.flags << (c.languageMode ? ", DSP language" : ", C++");
    }
}
} // namespace WorkspaceTest
