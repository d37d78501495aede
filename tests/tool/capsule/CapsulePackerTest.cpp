// Packing real projects into capsules and reading them back; the archive and its hashes
// checked by Python's own ZIP and SHA-256 code; the paths and sizes packing refuses.
#include "tool/capsule/CapsulePacker.h"
#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/json/JsonFile.h"

#include "CapsuleTestHelpers.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

using namespace CapsuleTests;
using ToolTests::asFile;
using ToolTests::failureOf;

namespace
{
// One Python script has two modes: it verifies our capsules and it packs capsules of its own.
const std::string checkScript = VEMRA_TEST_SOURCE_DIR "/tests/tool/capsule/check_capsule.py";

const std::string mySound = R"(// A plucked string with a one-pole brightness control.
#include "helpers/VSoundUtils.h"

struct MySound : public Sound
{
    Parameter brightness { "Brightness", 0.0, 1.0, 0.5 };
    void process() { out = pluck (brightness); }
};
)";

// 60 kB of varied text, on which every deflate level gives different bytes.
std::string presetNotes()
{
    // A fixed linear congruential step from x = 1 keeps x below 2^31 and makes the same text on
    // every run. Each word is picked by x % 10 and given a number from 0 to 96.
    static const char* words[] { "gain", "pluck", "filter", "delay", "osc", "voice", "note", "sample", "rate", "env" };
    std::string text;
    std::uint32_t x = 1;
    for (int i = 0; i < 8000; ++i)
    {
        x = (x * 1103515245u + 12345u) % 0x80000000u;
        text += std::string (words[x % 10]) + std::to_string (x % 97) + " ";
    }
    return text;
}

// The project the plug-in's template starts from, grown the ways users grow it.
// Bytes that do not compress, as a recorded sample or a picture would be.
std::string noise (size_t size)
{
    // The fixed seed 7 repeats the bytes across runs; each byte keeps the low eight bits of a
    // 32-bit draw.
    std::mt19937 random (7);
    std::string bytes (size, '\0');
    for (auto& byte : bytes)
        byte = (char) random();
    return bytes;
}

// Mixes names the packer must keep (spaces, non-ASCII, dot-files such as .vemra-project-id, an
// empty file, binary data) with .git, .cache and .vs folders and SDK adapter files, which the
// first packing test shows are left out. VSound.cpp is kept because it is in the project, and
// VSoundUtils.h because only real adapter names are dropped.
void addRichProject (const SourceTree& tree)
{
    tree.addProjectFile ("MySound.v", mySound);
    tree.addProjectFile (".vemra-project-id", "0123456789abcdef0123456789abcdef\n");
    tree.addProjectFile ("helpers/VSoundUtils.h", "#pragma once\ninline float pluck (float b) { return b; }\n");
    tree.addProjectFile ("VSound.cpp", "// the user's own file of an adapter's name\n");
    tree.addProjectFile ("dsp/filters/one pole.h", "struct OnePole {};\n");
    tree.addProjectFile ("notes/empty.txt", "");
    tree.addProjectFile ("Kl\xc3\xa4nge/Gr\xc3\xbc\xc3\x9f"
                         "e_\xe2\x99\xab.h",
                         "// non-ASCII names\n");
    tree.addProjectFile ("presets/notes.txt", presetNotes());
    tree.addProjectFile ("wave/table.bin", std::string ("\0\x01\x02\xff\xfe", 5) + std::string (70000, '\x7f'));
    tree.addProjectFile ("wave/noise.raw", noise (100000));
    tree.addProjectFile (".git/config", "[core]\n");
    tree.addProjectFile ("sub/.cache/index", "cached");
    tree.addProjectFile (".vs/state", "x");

    tree.addSdkFile ("vemra.h", "#pragma once\nnamespace vemra {}\n");
    tree.addSdkFile ("VSoundUtils.h", "// a helper whose name begins like an adapter's\n");
    tree.addSdkFile ("VEffectHelpers.h", "// another\n");
    tree.addSdkFile ("stk/Stk.h", "// STK\n");
    tree.addSdkFile (".git/HEAD", "ref: main\n");
    for (auto& adapter : Tarpo::getSdkAdapterFiles())
        tree.addSdkFile (adapter.toStdString(), "// adapter " + adapter.toStdString() + "\n");
}

// Keying by name lets two capsules be compared whatever their entry order.
std::map<std::string, std::string> entriesOf (const Tarpo::CapsuleContents& contents)
{
    std::map<std::string, std::string> entries;
    for (auto& entry : contents.entries)
        entries[entry.name.toStdString()] = textOf (entry.bytes);
    return entries;
}

std::vector<std::string> namesOf (const Tarpo::CapsuleContents& contents)
{
    std::vector<std::string> names;
    for (auto& entry : contents.entries)
        names.push_back (entry.name.toStdString());
    return names;
}

Tarpo::CapsuleContents unpacked (const juce::MemoryBlock& capsule)
{
    // The capsule is verified before it is unpacked, so every test that unpacks also runs it
    // through verification.
    return Tarpo::unpackSourceCapsule (Tarpo::verifySourceCapsule (Tarpo::viewOf (capsule)));
}

// Writes the capsule under the tree root and runs the script's verify mode against the project and
// SDK folders; exit code 0 means it was accepted.
TestSupport::ToolResult checkWithPython (const SourceTree& tree, const juce::MemoryBlock& capsule)
{
    const auto file = tree.root() / "capsule.vsrc";
    std::ofstream (file, std::ios::binary).write ((const char*) capsule.getData(), (std::streamsize) capsule.getSize());
    return TestSupport::runTool (
        { "python3", checkScript, "verify", file.string(), tree.project().string(), tree.sdk().string() });
}
} // namespace

TEST (TarpoCapsulePacker, PacksARichProjectInPathOrderAndReadsItBackByteForByte)
{
    SourceTree tree;
    addRichProject (tree);

    const auto contents = unpacked (tree.pack());

    // Project entries come first, then SDK entries, each in path order ignoring case. That is why
    // presets sorts before VSound and vemra.h before VSoundUtils.h. The manifest comes last.
    const std::vector<std::string> expected { "project/.vemra-project-id",
                                              "project/dsp/filters/one pole.h",
                                              "project/helpers/VSoundUtils.h",
                                              "project/Kl\xc3\xa4nge/Gr\xc3\xbc\xc3\x9f"
                                              "e_\xe2\x99\xab.h",
                                              "project/MySound.v",
                                              "project/notes/empty.txt",
                                              "project/presets/notes.txt",
                                              "project/VSound.cpp",
                                              "project/wave/noise.raw",
                                              "project/wave/table.bin",
                                              "sdk/stk/Stk.h",
                                              "sdk/VEffectHelpers.h",
                                              "sdk/vemra.h",
                                              "sdk/VSoundUtils.h",
                                              "manifest.json" };
    EXPECT_EQ (namesOf (contents), expected);

    for (auto& [name, bytes] : entriesOf (contents))
    {
        if (name == "manifest.json")
            continue;
        SCOPED_TRACE (name);
        // Strips sdk/ (4 characters) or project/ (8) to find the file each entry came from.
        const auto onDisk = name.rfind ("sdk/", 0) == 0 ? tree.sdk() / name.substr (4)
                                                        : tree.project() / name.substr (8);
        EXPECT_EQ (bytes, readFile (onDisk));
    }
}

TEST (TarpoCapsulePacker, CompletesTheManifestAndStagesItBesideTheSources)
{
    SourceTree tree;
    addRichProject (tree);
    // The stale revision and live set to true must both be replaced. The manifest passed in is
    // updated in place.
    auto manifest = jobManifest();
    manifest.getDynamicObject()->setProperty ("revision", "stale");
    manifest.getDynamicObject()->setProperty ("live", true);

    const auto contents = unpacked (tree.pack (manifest));

    auto& files = *manifest["files"].getDynamicObject();
    // 14 hashes cover every entry except manifest.json itself.
    EXPECT_EQ (files.getProperties().size(), 14);
    EXPECT_EQ (files.getProperty ("project/MySound.v"), juce::var (Tarpo::sha256Hex (mySound.data(), mySound.size())));
    EXPECT_EQ (files.getProperty ("project/notes/empty.txt"), juce::var (Tarpo::sha256Hex ("", 0)));
    EXPECT_EQ (manifest["live"], juce::var (false));
    // liveRuntime is present and holds a void value, not missing.
    EXPECT_TRUE (manifest["liveRuntime"].isVoid() && manifest.getDynamicObject()->hasProperty ("liveRuntime"));
    EXPECT_EQ (manifest["entry"], juce::var ("MySound.v"));

    const auto text = Tarpo::toSortedJson (manifest);
    auto withoutRevision = juce::JSON::parse (text);
    withoutRevision.getDynamicObject()->removeProperty ("revision");
    const auto revisionText = Tarpo::toSortedJson (withoutRevision);
    // revision is the SHA-256 of the sorted JSON with revision itself taken out.
    EXPECT_EQ (manifest["revision"],
               juce::var (Tarpo::sha256Hex (revisionText.toRawUTF8(), revisionText.getNumBytesAsUTF8())));

    // The same sorted text is the last entry, the file updated-manifest.json in the tree root, and
    // the manifest read back.
    EXPECT_EQ (textOf (contents.entries.back().bytes), text.toStdString());
    EXPECT_EQ (readFile (tree.root() / "updated-manifest.json"), text.toStdString());
    EXPECT_EQ (Tarpo::toSortedJson (contents.manifest), text);
}

TEST (TarpoCapsulePacker, WritesAnArchiveThatPythonsZipAndHashesConfirm)
{
    SourceTree tree;
    addRichProject (tree);

    const auto check = checkWithPython (tree, tree.pack());
    EXPECT_EQ (check.exitCode, 0) << check.output;
}

TEST (TarpoCapsulePacker, PacksTheRepositorysSdkWithoutItsAdapters)
{
    SourceTree tree;
    tree.addProjectFile ("MySound.v", mySound);
    // Copies the repository's real SDK include folder, adapters included, into the tree.
    std::filesystem::copy (VEMRA_TEST_SDK_INCLUDE, tree.sdk(), std::filesystem::copy_options::recursive);

    const auto capsule = tree.pack();
    const auto entries = entriesOf (unpacked (capsule));

    for (auto& file : std::filesystem::recursive_directory_iterator (VEMRA_TEST_SDK_INCLUDE))
    {
        if (! file.is_regular_file())
            continue;
        const auto name = "sdk/" + std::filesystem::relative (file.path(), VEMRA_TEST_SDK_INCLUDE).string();
        SCOPED_TRACE (name);
        // Adapter files are missing from the capsule, and every other regular file is in it byte
        // for byte.
        if (Tarpo::isSdkAdapterFile (file.path().filename().string()))
            EXPECT_EQ (entries.count (name), 0u);
        else
            EXPECT_EQ (entries.at (name), readFile (file.path()));
    }

    const auto check = checkWithPython (tree, capsule);
    EXPECT_EQ (check.exitCode, 0) << check.output;
}

TEST (TarpoCapsulePacker, ReadsACapsuleThatPythonsZipWrote)
{
    SourceTree tree;
    addRichProject (tree);
    const auto file = tree.root() / "python.vsrc";

    // Python's own ZIP writes this capsule, so its compressed bytes may differ from ours. Only the
    // unpacked entries are compared.
    const auto made = TestSupport::runTool (
        { "python3", checkScript, "pack", tree.project().string(), tree.sdk().string(), file.string() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto fromPython = unpacked (Tarpo::readSourceCapsule (asFile (file)));
    const auto ours = unpacked (tree.pack());
    EXPECT_EQ (entriesOf (fromPython), entriesOf (ours));
}

TEST (TarpoCapsulePacker, PacksTheBytesALinkInsideTheFolderPointsTo)
{
    SourceTree tree;
    tree.addProjectFile ("MySound.v", mySound);
    const auto target = tree.addProjectFile ("shared/Common.h", "// shared\n");
    // A link to a file inside the project is followed, and the target's bytes are packed under the
    // link's name.
    std::filesystem::create_symlink (target, tree.project() / "Common.h");

    const auto entries = entriesOf (unpacked (tree.pack()));
    EXPECT_EQ (entries.at ("project/Common.h"), "// shared\n");
}

TEST (TarpoCapsulePacker, RefusesFilesThatCouldNotBeRecoveredAndLeavesNothingBehind)
{
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        std::string failure;
    } cases[] {
        { "a backslash in a name", { "a\\b.v" }, "Invalid source path: project/a\\b.v" },
        { "a colon", { "c:x.h" }, "Invalid source path: project/c:x.h" },
        { "a reserved device name", { "aux.h" }, "Invalid source path: project/aux.h" },
        { "a name ending in a dot", { "sub/x." }, "Invalid source path: project/sub/x." },
        { "a name ending in a blank", { "x.v " }, "Invalid source path: project/x.v " },
        { "a question mark", { "why?.h" }, "Invalid source path: project/why?.h" },
        { "a name that is not UTF-8", { "cut\xe0" }, "Invalid source path: project/cut" },
        { "names equal ignoring case", { "Kick.v", "kick.v" }, "Unsafe/duplicate source path: project/" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SourceTree tree;
        tree.addProjectFile ("MySound.v", mySound);
        for (auto& file : c.files)
            tree.addProjectFile (file, "x");

        const auto failure = failureOf ([&] { tree.pack(); });
        EXPECT_EQ (failure.substr (0, c.failure.size()), c.failure);
        // After any refusal the tree root is empty: no capsule and no staging file is left.
        EXPECT_TRUE (std::filesystem::is_empty (tree.root()));
    }
}

// Links that leave the project, point at /, cross from the SDK into the project, or dangle are all
// refused with the same text. This shows the SDK and the project are each their own root.
TEST (TarpoCapsulePacker, RefusesLinksThatLeaveTheirFolder)
{
    TestSupport::TemporaryFolder outside ("tarpo-outside");
    const auto secret = outside.write ("secret.h", "// not the user's project\n");

    const struct
    {
        const char* what;
        std::function<void (const SourceTree&)> link;
    } cases[] {
        { "a file link in the project",
          [&] (const SourceTree& t) { std::filesystem::create_symlink (secret, t.project() / "x.h"); } },
        { "a folder link in the project",
          [&] (const SourceTree& t) {
        std::filesystem::create_directory_symlink (outside.path(), t.project() / "lib");
         } },
        { "a link to the root folder",
          [&] (const SourceTree& t) { std::filesystem::create_directory_symlink ("/", t.project() / "lib"); } },
        { "a link from the SDK into the project",
          [&] (const SourceTree& t) { std::filesystem::create_symlink (t.project() / "MySound.v", t.sdk() / "x.h"); } },
        { "a dangling link",
          [&] (const SourceTree& t) {
        std::filesystem::create_symlink (t.project() / "gone.h", t.project() / "x.h");
         } },
        };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SourceTree tree;
        tree.addProjectFile ("MySound.v", mySound);
        tree.addSdkFile ("vemra.h", "");
        c.link (tree);
        const std::string refusal = "Source symlink points outside the frozen source root";
        const auto failure = failureOf ([&] { tree.pack(); });
        EXPECT_EQ (failure.substr (0, refusal.size()), refusal);

        // A linked folder is named; it is never entered.
        if (std::filesystem::is_symlink (tree.project() / "lib"))
        {
            // For a folder link the text ends in exactly the link's path, and nothing inside it is
            // named.
            EXPECT_EQ (failure, refusal + ": " + (tree.project() / "lib").string());
        }
    }
}

TEST (TarpoCapsulePacker, PacksAtMost8191FilesBesideTheManifest)
{
    SourceTree tree;
    for (int i = 0; i < 8191; ++i)
        tree.addProjectFile ("f/" + std::to_string (i), "");

    // 8191 empty files plus the manifest make 8192 entries, the most allowed; one more file is
    // refused.
    EXPECT_EQ (unpacked (tree.pack()).entries.size(), 8192u);

    tree.addProjectFile ("f/one-more", "");
    EXPECT_EQ (failureOf ([&] { tree.pack(); }), "Live project exceeds source capsule limits");
}

TEST (TarpoCapsulePacker, RefusesMoreThan256MiBOfContentWithoutReadingIt)
{
    SourceTree tree;
    tree.addProjectFile ("MySound.v", mySound);
    // 0x10000001 is 256 MiB plus one byte. resize_file makes it sparse, so the limit is checked
    // from the size without reading the data.
    std::filesystem::resize_file (tree.addProjectFile ("huge.bin", ""), 0x10000001); // sparse

    EXPECT_EQ (failureOf ([&] { tree.pack(); }), "Live project exceeds source capsule limits");
    EXPECT_TRUE (std::filesystem::is_empty (tree.root()));
}

TEST (TarpoCapsulePacker, CountsTheManifestTowardsTheContentLimitAsRecoveryDoes)
{
    SourceTree tree;
    // 100 bytes below 256 MiB: only the manifest's own bytes push the total over the limit.
    std::filesystem::resize_file (tree.addProjectFile ("huge.bin", ""), 0x10000000 - 100);

    EXPECT_EQ (failureOf ([&] { tree.pack(); }), "Live project exceeds source capsule limits");
    EXPECT_TRUE (std::filesystem::is_empty (tree.root()));
}

TEST (TarpoCapsulePacker, RefusesAPayloadAbove64MiB)
{
    SourceTree tree;
    // 64 MiB plus 4096 bytes of random words, which deflate cannot shrink, so the compressed
    // payload stays above 64 MiB. The size is a multiple of 4, so every four-byte memcpy stays
    // inside the string.
    std::string noise (0x4000000 + 4096, '\0');
    std::mt19937 random (7);
    for (size_t i = 0; i < noise.size(); i += 4)
    {
        const auto word = random();
        std::memcpy (noise.data() + i, &word, 4);
    }
    tree.addProjectFile ("noise.bin", noise);

    EXPECT_EQ (failureOf ([&] { tree.pack(); }), "Could not pack source / capsule exceeds compressed limit");
}
