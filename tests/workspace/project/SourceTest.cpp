/*
 * Tests for Code::Source, which ties one editor document to a file and keeps a 64-bit FNV-1a
 * fingerprint of the bytes last read or written. They also test the include listing built on it.
 * open and load accept only a regular, readable file of UTF-8 text; otherwise they keep the
 * editor's contents and set an error text. save compares the file now on disk with the fingerprint
 * to decide whether to write, reload or refuse, and leaves no temporary file behind. The include
 * tests resolve quoted includes against the source's folder and an SDK include folder copied into
 * a temporary home.
 */
#include "GuiEnvironment.h"
#include "workspace/project/Fnv1a.h"
#include "workspace/project/IncludeSet.h"
#include "workspace/project/Source.h"

#include "support/TemporaryFolder.h"
#include "support/UnblockingFifo.h"
#include "toolchain/Folders.h"
#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace WorkspaceTest
{
namespace
{
std::string str (const juce::String& s) { return s.toStdString(); }

// Reads raw data rather than text, so a missing file gives an empty string, which the save tests
// rely on for a deleted file.
juce::String readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

// Writes exactly the string's UTF-8 bytes, so line breaks such as \r\n reach the file unchanged.
void writeBytes (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// Gives the permission bits as the file system reports them; std::filesystem::status follows a
// symbolic link.
std::filesystem::perms modeOf (const juce::File& file)
{
    return std::filesystem::status (file.getFullPathName().toStdString()).permissions();
}

// Counts every file in the folder: the first term skips hidden files and the second adds names
// starting with a dot, so a leftover dot-named temporary file is still counted.
int filesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
        + (int) folder.findChildFiles (juce::File::findFiles, false, ".*").size();
}

// Appends at the end of the document, which marks it as changed since its save point.
void edit (Code::Source& source, const juce::String& text)
{
    source.getDocument().insertText (source.getDocument().getNumCharacters(), text);
}
} // namespace

TEST (Fnv1a64, MatchesThePublishedTestVectors)
{
    // From the FNV reference test suite (FNV-1a, 64 bits).
    const std::pair<const char*, juce::uint64> vectors[] {
        { "", 0xcbf29ce484222325ull },   { "a", 0xaf63dc4c8601ec8cull },   { "b", 0xaf63df4c8601f1a5ull },
        { "fo", 0x08985907b541d342ull }, { "foo", 0xdcb27518fed9d577ull }, { "foobar", 0x85944171f73967e8ull },
    };

    for (const auto& [text, expected] : vectors)
    {
        SCOPED_TRACE (text);
        // Each vector string is hashed over its strlen bytes, so the terminating NUL is never part
        // of the input.
        EXPECT_EQ (Code::fnv1a64 (text, std::strlen (text)), expected);
    }
}

// Each test gets a fresh temporary folder; file names a source there, which only tests that need
// it create.
class SourceFiles : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder temp { "vemra-sources" };
    juce::File folder { juce::String (temp.path().string()) };
    juce::File file = folder.getChildFile ("MySound.cpp");
};

/** Whether opening the file as a source, in a child whose memory may grow by at most 1 GB
    (a device like /dev/zero would fill it otherwise), is refused with the text given. */
bool childRefusesSource (const juce::File& file, const juce::String& expectedError)
{
    // The open runs in a forked child, so the memory limit and a possibly endless read stay out of
    // the test process.
    const auto child = ::fork();
    if (child == 0)
    {
        std::ifstream status ("/proc/self/status");
        long dataKb = 0;
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmData:", 0) == 0)
                dataKb = std::stol (line.substr (7));
        // VmData is the child's data size in kB; the limit adds 1<<20 kB (1 GiB) and converts to
        // bytes, so a child at 50000 kB gets (50000 + 1048576) * 1024 bytes.
        const rlimit limit { (rlim_t) (dataKb + (1 << 20)) * 1024, (rlim_t) (dataKb + (1 << 20)) * 1024 };
        ::setrlimit (RLIMIT_DATA, &limit);
        ::alarm (60);

        // The child exits with 0 only if open returns false with exactly the expected text; the
        // alarm after 60 seconds or a failed allocation ends it without status 0.
        Code::Source source;
        const bool opened = source.open (file);
        ::_exit (! opened && source.getErrorText() == expectedError ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    // Returns true only for a normal exit with status 0; a child killed by a signal counts as a
    // failure.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// A FIFO or a device must be refused before any read, so open returns at once, and the source
// keeps its text and its file.
TEST_F (SourceFiles, AFifoOrADeviceAsProjectFileOrIncludeIsRefusedAtOnceWithTheReason)
{
    TestSupport::UnblockingFifo fifo (temp.path() / "Pipe.h");
    ASSERT_TRUE (fifo.wasCreated());
    const auto fifoFile = folder.getChildFile ("Pipe.h");
    const auto refusal = [] (const juce::File& f) {
        return "Could not read " + f.getFullPathName() + ": it is not a regular file. Editor contents retained.";
    };

    // A FIFO named like a project file.
    writeBytes (file, "text");
    // The source first holds a normal file, so the test can check that the refused open keeps it.
    Code::Source source;
    ASSERT_TRUE (source.open (file));
    bool opened = true;
    // opened starts as true, so a call that never assigns it cannot pass the EXPECT_FALSE below.
    EXPECT_TRUE (fifo.returnsWithoutWaiting ([&] { opened = source.open (fifoFile); }));
    EXPECT_FALSE (opened);
    EXPECT_EQ (str (source.getErrorText()), str (refusal (fifoFile)));
    EXPECT_EQ (source.getDocument().getAllContent(), "text");
    EXPECT_EQ (source.getFile(), file);

    // The same files as includes of a project source, opened as include tabs open them.
    writeBytes (file, "#include \"/dev/zero\"\n#include \"Pipe.h\"\n");
    ASSERT_TRUE (source.open (file));
    juce::Array<juce::File> includes;
    // The same source is passed twice; the checks use contains, so they do not depend on repeats
    // being merged.
    Code::listIncludes ({ &source, &source }, false, includes, true);
    ASSERT_TRUE (includes.contains (juce::File ("/dev/zero")));
    ASSERT_TRUE (includes.contains (fifoFile));

    Code::Source include;
    EXPECT_TRUE (fifo.returnsWithoutWaiting ([&] { opened = include.open (fifoFile); }));
    EXPECT_FALSE (opened);
    EXPECT_EQ (str (include.getErrorText()), str (refusal (fifoFile)));
    // /dev/zero is opened only in the child, where the memory limit bounds a read that would
    // otherwise keep going.
    EXPECT_TRUE (childRefusesSource (juce::File ("/dev/zero"), refusal (juce::File ("/dev/zero"))))
        << "/dev/zero is read as a source until the memory runs out";
}

// After open, the document uses the file's \r\n breaks as its new-line characters, while a new
// document uses \n. The fingerprint covers the raw bytes, and the load leaves no undo step or
// dirty flag.
TEST_F (SourceFiles, OpenLoadsTheTextFingerprintAndLineBreakStyle)
{
    const juce::String text = "float a;\r\nfloat b;\r\n";
    writeBytes (file, text);

    Code::Source source;
    EXPECT_EQ (source.getDocument().getNewLineCharacters(), "\n") << "a new document";
    ASSERT_TRUE (source.open (file));

    EXPECT_EQ (source.getDocument().getAllContent(), text);
    EXPECT_EQ (source.getDocument().getNewLineCharacters(), "\r\n");
    EXPECT_EQ (source.getDiskHash(), Code::fnv1a64 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_FALSE (source.getDocument().hasChangedSinceSavePoint());
    EXPECT_FALSE (source.getDocument().getUndoManager().canUndo());
    EXPECT_TRUE (source.getErrorText().isEmpty());
}

// A missing file is not an error: open returns false, empties the document, sets the fingerprint
// to 0 and leaves no error text. A folder under a source name cannot be read, so open reports an
// error and keeps the old text.
TEST_F (SourceFiles, OpeningAMissingFileGivesAnEmptyDocumentAndAFolderCannotBeRead)
{
    Code::Source source;
    writeBytes (file, "text");
    ASSERT_TRUE (source.open (file));
    EXPECT_FALSE (source.open (folder.getChildFile ("New.cpp")));
    EXPECT_EQ (source.getDocument().getAllContent(), "");
    EXPECT_EQ (source.getDiskHash(), 0u);
    EXPECT_TRUE (source.getErrorText().isEmpty());

    ASSERT_TRUE (source.open (file));
    const auto sub = folder.getChildFile ("Folder.cpp");
    ASSERT_TRUE (sub.createDirectory());
    EXPECT_FALSE (source.open (sub));
    EXPECT_EQ (str (source.getErrorText()),
               str ("Could not read " + sub.getFullPathName() + ". Editor contents retained."));
    EXPECT_EQ (source.getDocument().getAllContent(), "text");
}

// The four cases of save (editor changed or not, file changed or not), and a file deleted
// on disk, with real files.
TEST_F (SourceFiles, SaveMatrixOfEditorAndDiskChanges)
{
    enum class Disk
    {
        unchanged,
        changed,
        deleted
    };

    struct Case
    {
        const char* what;
        bool editorChanged;
        Disk disk;
        bool saved;
        const char* fileAfter; // null: no file
        const char* editorAfter;
        const char* message; // "" none; "changed"; "deleted"
        bool dirtyAfter;
    };

    const Case cases[] {
        { "nothing changed: nothing written", false, Disk::unchanged, true, "one\ntwo\n", "one\ntwo\n", "", false },
        { "only the editor changed: written", true, Disk::unchanged, true, "one\ntwo\nmine\n", "one\ntwo\nmine\n", "",
          false },
        { "only the file changed: reloaded", false, Disk::changed, true, "one\nTWO\ntheirs\n", "one\nTWO\ntheirs\n", "",
          false },
        { "both changed: refused", true, Disk::changed, false, "one\nTWO\ntheirs\n", "one\ntwo\nmine\n", "changed",
          true },
        { "deleted, editor clean: text kept", false, Disk::deleted, false, nullptr, "one\ntwo\n", "deleted", false },
        { "deleted, editor changed: text kept", true, Disk::deleted, false, nullptr, "one\ntwo\nmine\n", "changed",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, "one\ntwo\n");
        Code::Source source;
        ASSERT_TRUE (source.open (file));
        source.getDocument().setBreakpoint (2);
        // The test takes a new file identifier after the save as proof that something wrote or
        // replaced the file.
        const auto identity = file.getFileIdentifier();

        if (c.editorChanged)
            edit (source, "mine\n");
        if (c.disk == Disk::changed)
            writeBytes (file, "one\nTWO\ntheirs\n");
        if (c.disk == Disk::deleted)
        {
            ASSERT_TRUE (file.deleteFile());
        }

        // save returns true when nothing changed, when it wrote the editor's text, and when it
        // reloaded a file changed only on disk; it returns false when both changed or the file was
        // deleted.
        EXPECT_EQ (source.save(), c.saved);

        EXPECT_EQ (file.exists(), c.fileAfter != nullptr);
        EXPECT_EQ (str (readText (file)), c.fileAfter != nullptr ? c.fileAfter : "");
        EXPECT_EQ (str (source.getDocument().getAllContent()), c.editorAfter);
        EXPECT_EQ (source.getDocument().hasChangedSinceSavePoint(), c.dirtyAfter);
        EXPECT_TRUE (source.getDocument().hasBreakpoint (2)) << "marks stay on their line numbers";

        const juce::String kind (c.message);
        // A deleted file with unsaved edits reports the changed message, not the deleted one, as
        // the case table says.
        const auto expectedMessage = kind == "changed"
            ? file.getFullPathName() + " changed on disk. Save refused; unsaved editor contents retained."
            : kind == "deleted" ? "NB: " + file.getFullPathName()
                + " was deleted on disk. Editor contents retained; the next save writes it again."
                                : juce::String();
        EXPECT_EQ (str (source.getErrorText()), str (expectedMessage));

        // Only the nothing-changed case may keep the same identifier; in every other case the
        // test's own write or delete, or the save, replaced the file.
        const bool rewritten = file.getFileIdentifier() != identity;
        EXPECT_EQ (rewritten, c.disk != Disk::unchanged || c.editorChanged) << "an unchanged source is not rewritten";
        // With the file present exactly one file remains, so the save left no temporary file
        // behind.
        EXPECT_EQ (filesIn (folder), file.exists() ? 1 : 0) << "no temporary file is left";

        // A deleted file is written again by the next save, with the editor's text.
        if (c.disk == Disk::deleted)
        {
            // The deletion was reported by the first save, so this one writes the editor's text
            // and marks it saved.
            EXPECT_TRUE (source.save());
            EXPECT_EQ (str (readText (file)), c.editorAfter);
            EXPECT_FALSE (source.getDocument().hasChangedSinceSavePoint());
        }
    }
}

// Every build reloads the project's sources, so a file deleted outside the editor meets any
// number of loads and saves; none of them may empty the editor.
TEST_F (SourceFiles, ADeletedFileKeepsTheEditorsTextThroughRepeatedLoadsAndSaves)
{
    struct Case
    {
        const char* steps; // l: load, s: save; each one after the deletion refuses
        bool editorChanged;
    };
    // Each case deletes the file and runs the steps, each of which must return false and keep the
    // text, then saves once more. In every case shown, that final save writes the file back,
    // whether the deletion was first met by a load or by a save.
    const Case cases[] {
        { "ll", false }, { "lll", true }, { "sl", false }, { "sl", true }, { "sll", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.steps) + (c.editorChanged ? ", editor changed" : ", editor clean"));
        writeBytes (file, "int gain = 1;\n");
        Code::Source source;
        ASSERT_TRUE (source.open (file));
        if (c.editorChanged)
            edit (source, "// precious work\n");
        const auto text = source.getDocument().getAllContent();
        ASSERT_TRUE (file.deleteFile());

        for (auto step = c.steps; *step != 0; ++step)
        {
            EXPECT_FALSE (*step == 'l' ? source.load() : source.save());
            EXPECT_EQ (str (source.getDocument().getAllContent()), str (text));
            EXPECT_FALSE (file.exists());
        }

        EXPECT_TRUE (source.save()) << "the next save writes the file again";
        EXPECT_EQ (str (readText (file)), str (text));

        // Once written again, the file is the editor's: deleting it is met the same way.
        ASSERT_TRUE (file.deleteFile());
        // load returns false for the missing file and keeps the text, the same as before the file
        // was written again.
        EXPECT_FALSE (source.load());
        EXPECT_EQ (str (source.getDocument().getAllContent()), str (text));
    }
}

// A file that is not UTF-8 text would be cut at a NUL or quietly re-encoded by the next save;
// it is refused whole, and the editor keeps what it had.
TEST_F (SourceFiles, AFileThatIsNotUtf8TextIsRefusedAndTheEditorKeepsItsText)
{
    // Each label names one kind of bad bytes; each case must be refused whole by open, by load and
    // by save.
    const std::pair<const char*, std::string> cases[] {
        { "a NUL byte", std::string ("a\0b\nc\n", 6) }, { "Latin-1", "caf\xe9\n" },
        { "a cut sequence at the end", "ok \xe2\x82" }, { "an encoded surrogate", "x\xed\xa0\x80\n" },
        { "an overlong encoding", "\xc0\xaf\n" },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const auto good = folder.getChildFile ("Good.cpp");
        writeBytes (good, "float before;\n");
        // file gets the bad bytes, while Good.cpp holds the valid text the source starts from.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        Code::Source source;
        ASSERT_TRUE (source.open (good));
        source.getDocument().setBreakpoint (1);
        edit (source, "float mine;\n");
        // The refused open keeps the document, its undo history, its breakpoint and its file.
        EXPECT_FALSE (source.open (file));
        EXPECT_EQ (str (source.getDocument().getAllContent()), "float before;\nfloat mine;\n");
        EXPECT_EQ (
            str (source.getErrorText()),
            str ("Could not read " + file.getFullPathName() + ": it is not UTF-8 text. Editor contents retained."));
        EXPECT_EQ (source.getFile(), good) << "a refused open leaves the source as it was";
        EXPECT_TRUE (source.getDocument().hasBreakpoint (1));
        EXPECT_TRUE (source.getDocument().getUndoManager().canUndo());

        // A source whose file turns into such bytes keeps its text, and a save cannot
        // write over them.
        ASSERT_TRUE (source.save());
        // The save just before wrote the edited text, so Good.cpp is a file the source has saved
        // when its bytes are replaced.
        ASSERT_TRUE (good.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_FALSE (source.load());
        EXPECT_EQ (str (source.getDocument().getAllContent()), "float before;\nfloat mine;\n");
        edit (source, "float after;\n");
        EXPECT_FALSE (source.save());
        juce::MemoryBlock after;
        ASSERT_TRUE (good.loadFileAsData (after));
        EXPECT_EQ (std::string ((const char*) after.getData(), after.getSize()), bytes);
    }

    // Valid text with characters outside ASCII loads and saves byte for byte.
    const std::string text = "// caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\n";
    // Text with multi-byte UTF-8 sequences; after a load, an edit and a save, the file holds the
    // same bytes with x;\n added.
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    Code::Source source;
    ASSERT_TRUE (source.open (file));
    edit (source, "x;\n");
    ASSERT_TRUE (source.save());
    EXPECT_EQ (str (readText (file)), text + "x;\n");
}

// Both texts are 12 bytes and the modification time is set back, so neither size nor time shows
// the change. save refuses because the fingerprint of the new bytes differs from the one taken at
// open.
TEST_F (SourceFiles, AnOutsideEditOfTheSameSizeAndTimeIsCaughtByTheFingerprint)
{
    writeBytes (file, "gain = 0.5;\n");
    Code::Source source;
    ASSERT_TRUE (source.open (file));
    const auto time = file.getLastModificationTime();

    writeBytes (file, "gain = 0.7;\n");
    file.setLastModificationTime (time);
    edit (source, "// mine\n");

    EXPECT_FALSE (source.save());
    EXPECT_EQ (readText (file), "gain = 0.7;\n");
    EXPECT_EQ (source.getDocument().getAllContent(), "gain = 0.5;\n// mine\n");
}

// The file is given mode 0640, which save must carry over to the file it writes. The added line
// uses the new-line characters taken from the file, and the fingerprint covers the 8 bytes of
// a;\r\nb;\r\n.
TEST_F (SourceFiles, SavingKeepsTheModeLineBreaksAndTheFingerprintOfWhatWasWritten)
{
    writeBytes (file, "a;\r\n");
    std::filesystem::permissions (file.getFullPathName().toStdString(), std::filesystem::perms (0640));

    Code::Source source;
    ASSERT_TRUE (source.open (file));
    source.getDocument().insertText (source.getDocument().getNumCharacters(),
                                     "b;" + source.getDocument().getNewLineCharacters());
    ASSERT_TRUE (source.save());

    EXPECT_EQ (modeOf (file), std::filesystem::perms (0640));
    EXPECT_EQ (readText (file), "a;\r\nb;\r\n");
    EXPECT_EQ (source.getDiskHash(), Code::fnv1a64 ("a;\r\nb;\r\n", 8));
}

// A source opened on a missing file saves successfully while empty, and creates the file only once
// it has text.
TEST_F (SourceFiles, ANewSourceIsWrittenOnItsFirstSaveOnlyWhenItHasText)
{
    Code::Source source;
    EXPECT_FALSE (source.open (file));
    EXPECT_TRUE (source.save());
    EXPECT_FALSE (file.exists()) << "an empty source creates no file";

    edit (source, "new text");
    EXPECT_TRUE (source.save());
    EXPECT_EQ (readText (file), "new text");
}

// file becomes a symbolic link to Real.cpp; save must write into Real.cpp and leave the link in
// place.
TEST_F (SourceFiles, SavingThroughASymbolicLinkReplacesTheFileItNamesAndKeepsTheLink)
{
    const auto real = folder.getChildFile ("Real.cpp");
    writeBytes (real, "x;\n");
    ASSERT_TRUE (real.createSymbolicLink (file, true));

    Code::Source source;
    ASSERT_TRUE (source.open (file));
    edit (source, "y;\n");
    ASSERT_TRUE (source.save());

    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (readText (real), "x;\ny;\n");
}

// A failed write must not touch the old file or mark the document saved.
TEST_F (SourceFiles, AFailedWriteLeavesTheOldFileAndReportsNothingSaved)
{
    writeBytes (file, "old\n");
    Code::Source source;
    ASSERT_TRUE (source.open (file));
    // 100 lines of 22 bytes make 2200 bytes, far over the 64-byte file size limit set below.
    edit (source, juce::String::repeatedString ("long line of new text\n", 100));

    // A file size limit makes the temporary file's write fall short, as a full disk would.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // The limit is on file size in bytes and applies to the whole process until it is restored.
    limited.rlim_cur = 64;
    ::setrlimit (RLIMIT_FSIZE, &limited);
    // SIGXFSZ is ignored, so writing past the limit fails with an error rather than ending the
    // process; the limit and the handler are restored right after.
    const bool saved = source.save();
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (readText (file), "old\n");
    EXPECT_TRUE (source.getDocument().hasChangedSinceSavePoint());
    EXPECT_EQ (filesIn (folder), 1) << "no temporary file is left";

    // A source in a folder that does not exist fails the same way.
    Code::Source orphan;
    // open returns false for a file in a missing folder, but the source still takes that path for
    // its save.
    orphan.open (folder.getChildFile ("missing/Orphan.cpp"));
    edit (orphan, "text");
    EXPECT_FALSE (orphan.save());
    EXPECT_TRUE (orphan.getDocument().hasChangedSinceSavePoint());
}

// The include tests also need a temporary home, into which SetUp copies the SDK headers, plus a
// Voice.h in the sources folder.
class SourceIncludes : public SourceFiles
{
protected:
    TestSupport::TemporaryHome home;

    void SetUp() override
    {
        // The data folder holds the SDK's real headers.
        const auto sdkInclude = Toolchain::getSdkIncludeFolder();
        ASSERT_TRUE (juce::File (VEMRA_TEST_SDK_INCLUDE).copyDirectoryTo (sdkInclude));
        writeBytes (folder.getChildFile ("Voice.h"), "#pragma once\n");
    }
};

// The expected list is in order of first appearance. A quoted name is looked up next to the source
// first, then in the SDK folder. Angle-bracket includes and names found in neither place are left
// out, a repeat is listed once, and an include line inside a comment still counts.
TEST_F (SourceIncludes, QuotedIncludesAreListedFromTheSourcesFolderThenTheDataFolder)
{
    writeBytes (file,
                "#include \"vemra.h\"\n"
                "#include <cmath>\n"
                "#include \"Voice.h\" // the voice\n"
                "// #include \"plugin.h\" still counts\n"
                "#include \"Missing.h\"\n"
                "#include \"Voice.h\"\n"
                "struct MySound : vemra::Sound {};\n");
    Code::Source source;
    ASSERT_TRUE (source.open (file));

    const juce::Array<juce::File> expected { Toolchain::getSdkIncludeFolder().getChildFile ("vemra.h"),
                                             folder.getChildFile ("Voice.h"),
                                             Toolchain::getSdkIncludeFolder().getChildFile ("plugin.h") };
    EXPECT_EQ (source.getIncludes(), expected);
    // scanIncludes returns true here, with includes present, and false at the end of the next
    // test, with none.
    EXPECT_TRUE (source.scanIncludes());
}

// Edits to an include line update the list straight away, and deleting the line empties it again.
TEST_F (SourceIncludes, EditsThatTouchAnIncludeLineRescanTheList)
{
    writeBytes (file, "float x;\n");
    Code::Source source;
    ASSERT_TRUE (source.open (file));
    EXPECT_TRUE (source.getIncludes().isEmpty());
    auto& document = source.getDocument();

    // Typed one character at a time: the list follows once the line names an existing file.
    const juce::String line = "#include \"Voice.h\"\n";
    // Each character is a separate insert, so the list is checked after the whole line has been
    // typed one character at a time.
    for (int i = 0; i < line.length(); ++i)
        document.insertText (i, line.substring (i, i + 1));
    EXPECT_EQ (source.getIncludes(), juce::Array<juce::File> { folder.getChildFile ("Voice.h") });

    document.deleteSection (0, line.length());
    EXPECT_TRUE (source.getIncludes().isEmpty());
    EXPECT_FALSE (source.scanIncludes());
}
} // namespace WorkspaceTest
