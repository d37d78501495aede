// The bundle verb: which files a job carries into the capsule and which it leaves out, how
// the project's identity is found or made, and that a job which is malformed, names a path
// outside the project and SDK, or meets a source saved during the compile fails with its
// sentence and leaves nothing behind. EmbeddedBuildTest.cpp builds and loads a real sound.
#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/jobs/SourceEmbeddingJob.h"
#include "tool/json/SortedJson.h"

#include "CapsuleTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace CapsuleTests;
using ToolTests::asFile;
using ToolTests::failureOf;
namespace fs = std::filesystem;

namespace
{
// The contents of the two adapter files. The bundle must hash them, never carry them, and
// adapterHashOf rebuilds that hash from these same texts.
const std::string vsoundCpp = "// the Sound adapter\n", vsoundH = "// the Sound adapter's header\n";

juce::var pathText (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

// A make-style dependency file as the compiler writes it: blanks in paths escaped.
std::string dependencyText (const std::vector<std::string>& paths)
{
    std::string text = "MySound.o:";
    for (auto path : paths)
    {
        for (size_t at = path.find (' '); at != std::string::npos; at = path.find (' ', at + 2))
            path.insert (at, "\\");
        // Every path goes on its own continuation line after the target.
        text += " \\\n  " + path;
    }
    return text + "\n";
}

// A project, an SDK and a capsule workspace, and a job over them as the plug-in writes it
// after compiling MySound.v through the SDK's Sound adapter.
class Job
{
public:
    // The SDK also holds a .git folder, a .pdb, an upper-case .DLL and a .o. The first test's
    // expected entries leave all four out.
    Job()
    {
        folder.write ("project/MySound.v", "#include \"helpers/gain shape.h\"\nstruct MySound : Sound {};\n");
        folder.write ("project/helpers/gain shape.h", "#pragma once\n");
        folder.write ("project/Background", "picture bytes");
        folder.write ("project/notes.txt", "listed in files\n");
        folder.write ("project/unlisted.h", "neither compiled nor listed\n");
        folder.write ("sdk/vemra.h", "#pragma once\n#include \"vemra/units.h\"\n");
        folder.write ("sdk/vemra/units.h", "#pragma once\n");
        folder.write ("sdk/docs/help.md", "carried with the SDK\n");
        folder.write ("sdk/VSound.cpp", vsoundCpp);
        folder.write ("sdk/VSound.h", vsoundH);
        folder.write ("sdk/.git/config", "never carried\n");
        folder.write ("sdk/x.pdb", "never carried\n");
        folder.write ("sdk/Y.DLL", "never carried\n");
        folder.write ("sdk/include.o", "never carried\n");
        fs::create_directories (build());
        // The dependency file names the SDK files by absolute path, and the entry and its helper
        // by paths relative to the project. The first test's expected entries show those are read
        // from the project folder. The adapter's .cpp and .h are listed as well.
        writeDependencies ("0.d",
                           { (sdk() / "VSound.cpp").string(), (sdk() / "vemra.h").string(),
                             (sdk() / "vemra" / "units.h").string(), "./MySound.v", "helpers/gain shape.h",
                             (sdk() / "VSound.h").string() });

        json = new juce::DynamicObject();
        set ("root", pathText (project()));
        set ("sdk", pathText (sdk()));
        set ("name", "MySound");
        set ("kind", "sound");
        set ("mode", "vemra");
        set ("entry", "MySound.v");
        set ("files", juce::Array<juce::var> { "notes.txt", "Background" });
        set ("dependencies", juce::Array<juce::var> { pathText (build() / "0.d") });
        set ("output", pathText (output()));
        set ("optimisation", "-O2");
    }

    fs::path project() const { return folder.path() / "project"; }
    fs::path sdk() const { return folder.path() / "sdk"; }
    fs::path build() const { return folder.path() / "capsule workspace"; }
    fs::path output() const { return build() / "source.cpp"; }
    fs::path jobFile() const { return build() / "bundle.json"; }
    // The identity file's name takes the job's name, which is why the malformed-job test feeds a
    // name holding .. parts.
    fs::path identityFile() const { return project() / ".MySound.vemra-project-id"; }
    const TestSupport::TemporaryFolder& files() const { return folder; }

    void set (const char* key, const juce::var& value) { json->setProperty (key, value); }
    void remove (const char* key) { json->removeProperty (key); }

    fs::path writeDependencies (const std::string& name, const std::vector<std::string>& paths) const
    {
        return folder.write ("capsule workspace/" + name, dependencyText (paths));
    }

    /** Writes bundle.json and runs the job; the failure's text, or "<no error>". */
    std::string run() const
    {
        // bundle.json is written anew on each run, so changes made through set and remove take
        // effect at the next run.
        std::ofstream (jobFile(), std::ios::binary) << juce::JSON::toString (juce::var (json.get())).toStdString();
        return failureOf ([this] { Tarpo::runBundleJob (asFile (jobFile())); });
    }

    /** The capsule the last job wrote: its manifest and every entry's bytes by name. */
    std::pair<juce::var, std::map<std::string, std::string>> capsule() const
    {
        // The capsule's data lives beside the output with .bin in place of .cpp, here source.bin.
        const auto bytes = Tarpo::readSourceCapsule (asFile (fs::path (output()).replace_extension (".bin")));
        auto contents = Tarpo::unpackSourceCapsule (Tarpo::viewOf (bytes));
        std::map<std::string, std::string> entries;
        for (auto& entry : contents.entries)
            entries[entry.name.toStdString()] = textOf (entry.bytes);
        return { contents.manifest, entries };
    }

    /** The names of everything in the capsule workspace and the project folder. */
    std::set<std::string> namesOnDisk() const
    {
        std::set<std::string> names;
        // Covers the whole temporary folder: project, SDK and capsule workspace alike. Any file a
        // failed job leaves anywhere therefore shows up as a new name.
        for (auto& item : fs::recursive_directory_iterator (folder.path()))
            names.insert (item.path().lexically_relative (folder.path()).generic_string());
        return names;
    }

private:
    TestSupport::TemporaryFolder folder { "tarpo-bundle" };
    juce::DynamicObject::Ptr json;
};

// Joins each adapter's name, a NUL and its bytes, in the given order, and hashes the result with
// SHA-256 into hex text. The NUL keeps each name apart from its bytes.
std::string adapterHashOf (const std::vector<std::pair<std::string, std::string>>& adapters)
{
    std::string stream;
    for (auto& [name, bytes] : adapters)
        stream += name + '\0' + bytes;
    return Tarpo::sha256Hex (stream.data(), stream.size()).toStdString();
}

std::set<std::string> namesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (auto& item : fs::directory_iterator (folder))
        names.insert (item.path().filename().string());
    return names;
}

std::string readIdentity (const Job& job) { return readFile (job.identityFile()); }

// Converts through the file clock's from_sys, so the time set on disk is the same instant as the
// system-clock time the job is given.
void setModificationTime (const fs::path& file, std::chrono::system_clock::time_point time)
{
    fs::last_write_time (file, fs::file_time_type::clock::from_sys (time));
}

// Milliseconds since the system clock's epoch, the unit the job's sourceTime takes.
juce::int64 millisecondsOf (std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (time.time_since_epoch()).count();
}
} // namespace

// The carried files are the ones the compile used, the listed files, the identity and the whole
// SDK except its adapter and the build leftovers. manifest.json is taken from the capsule itself
// and checked key by key below.
TEST (TarpoBundle, CarriesTheCompiledSourcesTheListedFilesTheEntryAndTheSdkButNoAdapter)
{
    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    const auto [manifest, entries] = job.capsule();

    std::map<std::string, std::string> expected {
        { "project/MySound.v", readFile (job.project() / "MySound.v") },
        { "project/helpers/gain shape.h", "#pragma once\n" },
        { "project/Background", "picture bytes" },
        { "project/notes.txt", "listed in files\n" },
        { "project/.vemra-project-id", readIdentity (job) },
        { "sdk/vemra.h", readFile (job.sdk() / "vemra.h") },
        { "sdk/vemra/units.h", "#pragma once\n" },
        { "sdk/docs/help.md", "carried with the SDK\n" },
    };
    expected["manifest.json"] = entries.at ("manifest.json");
    EXPECT_EQ (entries, expected);

    // A fresh identity is 32 lowercase hex digits and a newline; the manifest holds it without the
    // newline.
    EXPECT_THAT (readIdentity (job), testing::MatchesRegex ("[0-9a-f]{32}\n"));
    EXPECT_EQ (manifest["projectId"].toString().toStdString() + "\n", readIdentity (job));
    EXPECT_EQ (manifest["format"], juce::var (1));
    EXPECT_EQ (manifest["name"], juce::var ("MySound"));
    EXPECT_EQ (manifest["entry"], juce::var ("MySound.v"));
    EXPECT_EQ (manifest["kind"], juce::var ("sound"));
    EXPECT_EQ (manifest["mode"], juce::var ("vemra"));
    EXPECT_EQ (manifest["compilerOptions"], juce::var (juce::Array<juce::var> { "-O2" }));
    // The adapter hash covers VSound.cpp first and then VSound.h.
    EXPECT_EQ (manifest["adapter"].toString().toStdString(),
               adapterHashOf ({ { "VSound.cpp", vsoundCpp }, { "VSound.h", vsoundH } }));

    // Only the output and its data file stay; the staging folder is gone.
    EXPECT_EQ (namesIn (job.build()), (std::set<std::string> { "0.d", "bundle.json", "source.bin", "source.cpp" }));
}

// Changing only the adapter header changes the adapter hash but not the manifest's sdk value, and
// the header never enters the capsule.
TEST (TarpoBundle, AnAdapterHeaderListedByTheCompileIsHashedNotCarried)
{
    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    const auto [before, beforeEntries] = job.capsule();

    job.files().write ("sdk/VSound.h", vsoundH + "// changed\n");
    ASSERT_EQ (job.run(), "<no error>");
    const auto [after, afterEntries] = job.capsule();

    EXPECT_NE (after["adapter"], before["adapter"]);
    EXPECT_EQ (after["sdk"], before["sdk"]);
    EXPECT_EQ (afterEntries.count ("sdk/VSound.h"), 0u);
}

// The helper is named relatively by 0.d, absolutely by 1.d, and again in files, yet it must appear
// once.
TEST (TarpoBundle, AHeaderListedByTwoDependencyFilesAndInFilesIsCarriedOnce)
{
    Job job;
    job.writeDependencies ("1.d",
                           { (job.project() / "helpers" / "gain shape.h").string(), (job.sdk() / "vemra.h").string() });
    job.set ("dependencies", juce::Array<juce::var> { pathText (job.build() / "0.d"), pathText (job.build() / "1.d") });
    job.set ("files", juce::Array<juce::var> { "helpers/gain shape.h", "notes.txt" });

    ASSERT_EQ (job.run(), "<no error>");
    EXPECT_EQ (job.capsule().second.count ("project/helpers/gain shape.h"), 1u);
}

// Kind is carried as given even when it is not sound, and a missing mode stays missing. An
// optimisation such as -O9 is dropped, leaving compilerOptions empty, and the job still succeeds.
TEST (TarpoBundle, KeepsKindAndModeAsGivenAndOnlyAValidOptimisation)
{
    Job job;
    job.set ("kind", "effect");
    job.remove ("mode");
    job.set ("optimisation", "-O9");
    ASSERT_EQ (job.run(), "<no error>");

    const auto manifest = job.capsule().first;
    EXPECT_EQ (manifest["kind"], juce::var ("effect"));
    EXPECT_TRUE (manifest["mode"].isVoid());
    EXPECT_EQ (manifest["compilerOptions"], juce::var (juce::Array<juce::var>()));
}

// Each change breaks one rule of the job. Each case gives the sentence the job must fail with,
// built from the job itself where the sentence names a path.
TEST (TarpoBundle, AMalformedOrUnsafeJobFailsWithItsSentenceAndWritesNothing)
{
    const struct
    {
        const char* what;
        std::function<void (Job&)> change;
        std::function<std::string (const Job&)> failure;
    } cases[] = {
        { "files is a text, checked before the folders", [] (Job& j) { j.set ("files", "notes.txt"); j.remove ("root"); },
          [] (const Job&) { return "Invalid source embedding job"; } },
        { "a dependency that is not a text", [] (Job& j) { j.set ("dependencies", juce::Array<juce::var> { 5 }); },
          [] (const Job&) { return "Invalid source embedding job"; } },
        { "a relative dependency file", [] (Job& j) { j.set ("dependencies", juce::Array<juce::var> { "0.d" }); },
          [] (const Job&) { return "Invalid source embedding job"; } },
        { "no root", [] (Job& j) { j.remove ("root"); }, [] (const Job&) { return "Missing source root / Vemra SDK"; } },
        { "a relative root", [] (Job& j) { j.set ("root", "project"); }, [] (const Job&) { return "Missing source root / Vemra SDK"; } },
        { "an SDK without vemra.h", [] (Job& j) { j.set ("sdk", pathText (j.project())); },
          [] (const Job&) { return "Missing source root / Vemra SDK"; } },
        { "an entry that leaves the project", [] (Job& j) { j.set ("entry", "../sdk/vemra.h"); },
          [] (const Job&) { return "Missing project entry source"; } },
        { "a missing entry", [] (Job& j) { j.set ("entry", "Other.v"); }, [] (const Job&) { return "Missing project entry source"; } },
        { "a name that would place the identity file elsewhere", [] (Job& j) { j.set ("name", "x/../../capsule workspace/y"); },
          [] (const Job&) { return "Invalid source class name"; } },
        { "a relative output", [] (Job& j) { j.set ("output", "source.cpp"); },
          [] (const Job&) { return "Invalid source embedding job: \"output\" is not an absolute path"; } },
        { "an output inside the SDK", [] (Job& j) { j.set ("output", pathText (j.sdk() / "source.cpp")); },
          [] (const Job&) { return "Invalid source embedding job: \"output\" lies inside the SDK"; } },
        { "an output named like its data file", [] (Job& j) { j.set ("output", pathText (j.build() / "source.bin")); },
          [] (const Job&) { return "Invalid source embedding job: \"output\" ends in .bin, the name of the capsule's data file"; } },
        { "a source time that is a text", [] (Job& j) { j.set ("sourceTime", "1700000000000"); },
          [] (const Job&) { return "Invalid source embedding job: \"sourceTime\" is not an integer"; } },
        { "an output folder that does not exist", [] (Job& j) { j.set ("output", pathText (j.build() / "gone" / "source.cpp")); },
          [] (const Job&) { return "Could not stage embedded sources"; } },
        { "a missing dependency file", [] (Job& j) { j.set ("dependencies", juce::Array<juce::var> { pathText (j.build() / "9.d") }); },
          [] (const Job&) { return "Missing compiler dependency file"; } },
        { "a dependency file without a target", [] (Job& j) { j.files().write ("capsule workspace/0.d", "MySound.v\n"); },
          [] (const Job&) { return "Invalid compiler dependency file"; } },
        { "a dependency outside the project and SDK", [] (Job& j) { j.writeDependencies ("0.d", { "../capsule workspace/../outside.h" }); },
          [] (const Job& j) { return "Cannot embed dependency outside the project / SDK: " + (j.files().path() / "outside.h").string(); } },
        { "a listed file that leaves the project", [] (Job& j) { j.set ("files", juce::Array<juce::var> { "helpers/../../sdk/vemra.h" }); },
          [] (const Job&) { return "Invalid project source path"; } },
        { "a listed file that is missing", [] (Job& j) { j.set ("files", juce::Array<juce::var> { "gone.txt" }); },
          [] (const Job& j) { return "Could not snapshot " + (j.project() / "gone.txt").string(); } },
    };

    // Each case starts from a job that has run once, then removes the output, its data file and
    // the identity. The changed run must then leave the names on disk exactly as they were.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Job job;
        job.run(); // bundle.json written once, so the names on disk include it
        fs::remove (job.output());
        fs::remove (fs::path (job.output()).replace_extension (".bin"));
        fs::remove (job.identityFile());
        c.change (job);
        const auto before = job.namesOnDisk();

        // For the outside dependency, ../capsule workspace/../outside.h is read from the project
        // folder and reduces to outside.h in the temporary folder, the path the sentence names.
        EXPECT_EQ (job.run(), c.failure (job));
        EXPECT_EQ (job.namesOnDisk(), before);
    }
}

// The sentence names the file whose text is not JSON; this one is cut off after its first key.
TEST (TarpoBundle, AJobFileThatIsNotJsonNamesItself)
{
    TestSupport::TemporaryFolder folder ("tarpo-bundle");
    const auto file = folder.write ("bundle.json", "{\"root\": ");
    EXPECT_EQ (failureOf ([&] { Tarpo::runBundleJob (asFile (file)); }), "Invalid JSON: " + file.string());
}

// Every file is dated 60 s before the compile start and only the header 400 ms after it, within
// the same second, so the check must compare milliseconds.
TEST (TarpoBundle, ASourceSavedAfterTheCompileStartedFailsToTheMillisecond)
{
    Job job;
    const auto header = job.project() / "helpers" / "gain shape.h";
    const auto compileStart = std::chrono::system_clock::time_point (std::chrono::seconds (1700000000))
        + std::chrono::milliseconds (100);
    for (auto& item : fs::recursive_directory_iterator (job.files().path()))
        if (item.is_regular_file())
            setModificationTime (item.path(), compileStart - std::chrono::seconds (60));

    // Saved 400 ms after the compile started, within the same second.
    setModificationTime (header, compileStart + std::chrono::milliseconds (400));
    job.set ("sourceTime", millisecondsOf (compileStart));
    EXPECT_EQ (job.run(), "Source changed during compilation; build again: " + header.string());

    // Without sourceTime, no file's time is checked.
    job.remove ("sourceTime");
    EXPECT_EQ (job.run(), "<no error>");

    // A file saved at exactly the source time passes; only a later save fails.
    job.set ("sourceTime", millisecondsOf (compileStart + std::chrono::milliseconds (400)));
    EXPECT_EQ (job.run(), "<no error>");
}

// A symbolic link to a file outside fails the job, and the sentence names the link's own path. In
// the project the link is reached through files; in the SDK it is reached by the walk over the
// whole SDK.
TEST (TarpoBundle, ALinkThatLeavesTheProjectOrTheSdkFails)
{
    for (const auto* folder : { "project", "sdk" })
    {
        SCOPED_TRACE (folder);
        Job job;
        const auto outside = job.files().write ("outside/secret.h", "not part of the project\n");
        const auto link = job.files().path() / folder / "linked.h";
        fs::create_symlink (outside, link);

        if (std::string (folder) == "project")
            job.set ("files", juce::Array<juce::var> { "linked.h" });

        EXPECT_EQ (job.run(), "Source dependency leaves project / SDK: " + link.string());
        EXPECT_FALSE (fs::exists (job.output()));
    }
}

// A folder link to / fails like a file link. A link to its own folder is skipped with a note on
// standard error, and the capsule's file list stays as it was without the link.
TEST (TarpoBundle, AFolderLinkInTheSdkIsNeverFollowedOutOfItNorRoundALoop)
{
    {
        // This job sits in a block of its own, so its temporary folder is gone before the second
        // job is made.
        Job job;
        const auto link = job.files().path() / "sdk" / "system";
        fs::create_directory_symlink ("/", link);
        EXPECT_EQ (job.run(), "Source dependency leaves project / SDK: " + link.string());
        EXPECT_FALSE (fs::exists (job.output()));
    }

    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    const auto before = job.capsule().first["files"];
    fs::remove (job.output());
    const auto loop = job.files().path() / "sdk" / "again";
    fs::create_directory_symlink (".", loop);

    // The job runs through the tool here so that the note on standard error can be checked.
    const auto run = ToolTests::runTarpo ({ "bundle", job.jobFile().string() });
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "Skipped linked folder " + loop.string() + ": its files are listed already\n");
    // Both file lists are turned into sorted JSON before they are compared.
    EXPECT_EQ (Tarpo::toSortedJson (job.capsule().first["files"]), Tarpo::toSortedJson (before));
}

// Only a name ending in .vemra-part after other text is left out. A file named just vemra-part,
// the word inside a name or as a folder, and .vemra-parts are all carried.
TEST (TarpoBundle, FilesBeingWrittenIntoTheSdkAreLeftOutAndNamesThatOnlyMentionThemAreCarried)
{
    const struct
    {
        const char* path;
        bool carried;
    } cases[] = {
        { "VSound.h.vemra-part", false },    { "vemra/units.h.vemra-part", false }, { "docs/vemra-part", true },
        { "docs/help.vemra-part.md", true }, { "vemra-part/notes.txt", true },      { "docs/old.vemra-parts", true },
    };

    Job job;
    for (const auto& c : cases)
        job.files().write ("sdk/" + std::string (c.path), "a file\n");

    ASSERT_EQ (job.run(), "<no error>");
    const auto entries = job.capsule().second;

    for (const auto& c : cases)
        EXPECT_EQ (entries.count ("sdk/" + std::string (c.path)), c.carried ? 1u : 0u) << c.path;
}

TEST (TarpoBundle, AnSdkHeaderReplacedAgainAndAgainByAnotherWriterNeverFailsTheJob)
{
    // The way the installer replaces a file: its bytes go to the part file, which is then
    // renamed over it; the part file comes and goes all the time the jobs run.
    Job job;
    const auto header = job.sdk() / "VSound.h", part = job.sdk() / "VSound.h.vemra-part";
    std::atomic<bool> stop { false };
    // The writer keeps writing the part file and renaming it over the header until stop is set. A
    // failed rename only sets error, so the loop goes on.
    std::thread writer ([&] {
        std::error_code error;
        while (! stop)
        {
            std::ofstream (part, std::ios::binary) << vsoundH;
            fs::rename (part, header, error);
        }
    });

    std::vector<std::string> failures;
    // A hundred jobs run while the header keeps being replaced; every failure sentence is
    // collected, and none is allowed.
    for (int i = 0; i < 100; ++i)
        if (const auto failure = job.run(); failure != "<no error>")
            failures.push_back (failure);

    stop = true;
    writer.join();
    EXPECT_THAT (failures, testing::IsEmpty());
    // The part file, which appears in the SDK from time to time, must never be caught into the
    // capsule.
    EXPECT_EQ (job.capsule().second.count ("sdk/VSound.h.vemra-part"), 0u);
}

// One listed file is one byte more than 0x10000000 bytes, and the job must fail with the limits
// sentence rather than copy it.
TEST (TarpoBundle, ContentAboveTheLimitFailsBeforeItIsCopied)
{
    Job job;
    const auto large = job.files().write ("project/large.bin", "");
    fs::resize_file (large, 0x10000000 + 1); // sparse: nothing is really written
    job.set ("files", juce::Array<juce::var> { "large.bin" });

    EXPECT_EQ (job.run(), "Source capsule exceeds project limits");
}

TEST (TarpoBundle, AtMost8189FilesAreCarried)
{
    // Carried besides the listed files: the entry, the compiled header, vemra.h, units.h
    // and help.md; the identity file comes on top.
    Job job;
    juce::Array<juce::var> files;
    fs::create_directories (job.project() / "many");
    // 8189 - 5 + 1 = 8185 listed files plus the five others makes 8190 carried, one too many.
    // After one is removed, 8189 are carried, and the capsule's 8191 entries add the identity file
    // and manifest.json.
    for (int i = 0; i < 8189 - 5 + 1; ++i)
    {
        const auto name = "many/" + std::to_string (i) + ".txt";
        std::ofstream (job.project() / name) << i;
        files.add (juce::String (name));
    }

    job.set ("files", files);
    EXPECT_EQ (job.run(), "Source capsule exceeds project limits");

    files.removeLast();
    job.set ("files", files);
    ASSERT_EQ (job.run(), "<no error>");
    EXPECT_EQ (job.capsule().second.size(), 8189u + 2);
}

// A dependency outside the project and SDK fails the second run, and the first run's source and
// data file must stay byte for byte.
TEST (TarpoBundle, AFailedJobLeavesThePreviousOutputAsItWas)
{
    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    const auto source = readFile (job.output());
    const auto data = readFile (fs::path (job.output()).replace_extension (".bin"));

    job.writeDependencies ("0.d", { "/usr/include/stdio.h" });
    EXPECT_EQ (job.run(), "Cannot embed dependency outside the project / SDK: /usr/include/stdio.h");
    EXPECT_EQ (readFile (job.output()), source);
    EXPECT_EQ (readFile (fs::path (job.output()).replace_extension (".bin")), data);
}

// The first run makes the identity and the second reads it back unchanged; a job in another
// temporary folder gets a different one.
TEST (TarpoBundle, AFreshProjectGetsANewIdentityThatTheNextJobReuses)
{
    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    const auto identity = readIdentity (job);
    ASSERT_EQ (job.run(), "<no error>");

    EXPECT_EQ (readIdentity (job), identity);
    EXPECT_EQ (job.capsule().first["projectId"].toString().toStdString() + "\n", identity);

    Job other;
    ASSERT_EQ (other.run(), "<no error>");
    EXPECT_NE (readIdentity (other), identity);
}

// A manifest.json in the folder above the project supplies the identity, which the job then writes
// into the project's identity file and into the capsule.
TEST (TarpoBundle, AProjectInALiveWorkspaceTakesTheWorkspacesIdentity)
{
    Job job;
    const auto id = "0123456789abcdef0123456789abcdef";
    job.files().write ("manifest.json", "{\"projectId\":\"" + std::string (id) + "\",\"format\":1}");

    ASSERT_EQ (job.run(), "<no error>");
    EXPECT_EQ (readIdentity (job), std::string (id) + "\n");
    EXPECT_EQ (job.capsule().first["projectId"], juce::var (id));
}

// Upper-case hex fails, and so does a manifest value that is not an id, which is never written
// into the project. Blanks and line ends around a valid id are dropped.
TEST (TarpoBundle, AnInvalidIdentityFailsAndIsNeverWrittenIntoTheProject)
{
    {
        Job job;
        job.files().write ("project/.MySound.vemra-project-id", "0123456789ABCDEF0123456789ABCDEF\n");
        EXPECT_EQ (job.run(), "Invalid project identity");
    }
    {
        Job job;
        job.files().write ("manifest.json", "{\"projectId\":\"not an id\"}");
        EXPECT_EQ (job.run(), "Invalid project identity");
        EXPECT_FALSE (fs::exists (job.identityFile()));
    }
    {
        Job job;
        job.files().write ("project/.MySound.vemra-project-id", "  0123456789abcdef0123456789abcdef \r\n\n");
        EXPECT_EQ (job.run(), "<no error>");
        EXPECT_EQ (job.capsule().first["projectId"], juce::var ("0123456789abcdef0123456789abcdef"));
    }
}

// On success the tool writes nothing and exits with 0. On failure it writes the sentence and a
// newline on standard error and exits with 1.
TEST (TarpoBundle, TheBundleVerbPrintsNothingOnSuccessAndItsSentenceOnFailure)
{
    Job job;
    ASSERT_EQ (job.run(), "<no error>");
    fs::remove (job.output());

    const auto success = ToolTests::runTarpo ({ "bundle", job.jobFile().string() });
    EXPECT_EQ (success.exitCode, 0);
    EXPECT_EQ (success.standardOutput + success.standardError, "");
    EXPECT_TRUE (fs::exists (job.output()));

    // This run only rewrites bundle.json with the broken files value; its own failure is not
    // checked, only the tool's run after it.
    job.set ("files", "notes.txt");
    job.run();
    const auto failure = ToolTests::runTarpo ({ "bundle", job.jobFile().string() });
    EXPECT_EQ (failure.exitCode, 1);
    EXPECT_EQ (failure.standardError, "Invalid source embedding job\n");
    EXPECT_EQ (failure.standardOutput, "");
}
