// The identity record an exported plug-in carries at the end of its file: its layout, its
// hash against the published FNV-1a vectors, what makes one valid and what the reader finds
// in real files; then a real shared object, built by clang++-14 with the header, that reads
// the record appended to its own file once loaded.
#include "support/Fnv1aReference.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <PluginIdentity.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
namespace fs = std::filesystem;
namespace Identity = VemraPluginIdentity;
using Identity::Footer;

// Uses the 32-bit FNV-1a offset basis and prime, so the test can hash any text independently of
// the library and compare ids against it.
std::uint32_t referenceFnv1a32 (std::string_view bytes)
{
    return TestSupport::referenceFnv1a<std::uint32_t> (bytes, 2166136261u, 16777619u);
}

// Puts together a 32-bit value from four bytes, least significant first, whatever the host's byte
// order; for example the bytes 98 00 00 00 give 152.
std::uint32_t littleEndianAt (const std::vector<unsigned char>& bytes, size_t offset)
{
    return std::uint32_t (bytes[offset]) | std::uint32_t (bytes[offset + 1]) << 8
        | std::uint32_t (bytes[offset + 2]) << 16 | std::uint32_t (bytes[offset + 3]) << 24;
}

// Copies the record's memory as it lies, so the layout tests see exactly the bytes that would be
// appended to a file.
std::vector<unsigned char> bytesOf (const Footer& footer)
{
    std::vector<unsigned char> bytes (sizeof (Footer));
    std::memcpy (bytes.data(), &footer, sizeof (Footer));
    return bytes;
}

std::vector<char> readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeFile (const fs::path& file, const std::vector<char>& bytes)
{
    // Truncates on open, so writing a shorter case over a file a previous case left leaves none of
    // the old tail behind for the reader to find.
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

void append (std::vector<char>& bytes, const Footer& footer)
{
    // Appends the raw record bytes after the content, which is where the reader looks: the last
    // sizeof (Footer) bytes of the file.
    const auto* record = reinterpret_cast<const char*> (&footer);
    bytes.insert (bytes.end(), record, record + sizeof (Footer));
}

TEST (PluginIdentityHash, MatchesThePublishedFnv1aVectors)
{
    const struct
    {
        const char* text;
        std::uint32_t expected;
    } vectors[] = { { "", 0x811c9dc5u }, { "a", 0xe40c292cu }, { "foobar", 0xbf9cf968u } };

    for (auto& vector : vectors)
    {
        SCOPED_TRACE (vector.text);
        EXPECT_EQ (Identity::fnv1a (vector.text), vector.expected);
        EXPECT_EQ (referenceFnv1a32 (vector.text), vector.expected);
    }
    // A null text hashes like the empty one, to the offset basis 0x811c9dc5.
    EXPECT_EQ (Identity::fnv1a (nullptr), 0x811c9dc5u);
}

TEST (PluginIdentityHash, HashesTheCategoryAColonAndTheNameAndNeverAnswersZero)
{
    const struct
    {
        const char* category;
        const char* name;
        std::string_view hashed;
    } cases[] = {
        { "works.vemra.vemra.effect", "Pad", "works.vemra.vemra.effect:Pad" },
        { nullptr, "Pad", ":Pad" },
        { "works.vemra.vemra.synth", nullptr, "works.vemra.vemra.synth:" },
        { nullptr, nullptr, ":" },
        { "", "", ":" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.hashed));
        // A null category or name is hashed as if empty, and the colon is always there: both nulls
        // and both empties hash ":".
        EXPECT_EQ (Identity::hash (c.category, c.name), referenceFnv1a32 (c.hashed));
    }

    // Found by a search: the one text of these whose hash is 0, which is no VST2 id.
    ASSERT_EQ (referenceFnv1a32 (":1qXVamta"), 0u);
    // The name was picked because its hash with an empty category is 0; both a null and an empty
    // category must answer the same non-zero substitute instead.
    EXPECT_EQ (Identity::hash (nullptr, "1qXVamta"), 0x564D5241u) << "'VMRA'";
    EXPECT_EQ (Identity::hash ("", "1qXVamta"), 0x564D5241u);
}

TEST (PluginIdentityRecord, LiesIn152LittleEndianBytesWithTheNameLast)
{
    const auto footer = Identity::makeSynth ("Pad");
    const auto bytes = bytesOf (footer);

    // 8 signature bytes, then version, size, type and id at 4 bytes each (24), then a 128-byte
    // name field: 24 + 128 = 152.
    ASSERT_EQ (bytes.size(), 152u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 8), "VEMRAID1");
    EXPECT_EQ (littleEndianAt (bytes, 8), 1u) << "version";
    EXPECT_EQ (littleEndianAt (bytes, 12), 152u) << "size";
    EXPECT_EQ (littleEndianAt (bytes, 16), 2u) << "type";
    EXPECT_EQ (littleEndianAt (bytes, 20), referenceFnv1a32 ("works.vemra.vemra.synth:Pad")) << "id";
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes.data() + 24)), "Pad");
    // Everything after "Pad", its terminator included, is zero, so the record's bytes depend only
    // on its fields.
    for (size_t i = 24 + 3; i < bytes.size(); ++i)
        ASSERT_EQ (bytes[i], 0) << "at " << i;
}

TEST (PluginIdentityRecord, KeepsTheNameWithinItsFieldAndCutsItOnACharacterBoundary)
{
    // With 127 bytes of room, a 126-byte prefix leaves one byte, a 125-byte prefix two and a
    // 124-byte prefix three, which sets up each multi-byte case to fit exactly or overflow by one
    // byte.
    const std::string a124 (124, 'a'), a125 (125, 'a'), a126 (126, 'a');
    const struct
    {
        const char* what;
        std::string name;
        std::string stored;
    } cases[] = {
        { "a short name", "Pad", "Pad" },
        { "200 characters", std::string (200, 'x'), std::string (127, 'x') },
        { "a two-byte character that would end at 128", a126 + "\xC3\xA9", a126 },
        { "a two-byte character that ends at 127", a125 + "\xC3\xA9", a125 + "\xC3\xA9" },
        { "a three-byte character that would end at 128", a125 + "\xE2\x82\xAC", a125 },
        { "a three-byte character that ends at 127", a124 + "\xE2\x82\xAC", a124 + "\xE2\x82\xAC" },
        { "a four-byte character that would end at 128", a124 + "\xF0\x9F\x98\x80", a124 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The id is checked against the hash of the whole name while the stored name may be cut,
        // so two long names sharing their first 127 bytes still get different ids.
        const auto footer = Identity::make (c.name.c_str(), Identity::effectType, "category");
        EXPECT_EQ (std::string (footer.name), c.stored);
        // Byte 127 stays the terminator in every case, even the 200-character name.
        EXPECT_EQ (footer.name[127], 0);
        EXPECT_EQ (footer.id, referenceFnv1a32 ("category:" + c.name)) << "the id hashes the whole name";
        EXPECT_TRUE (Identity::valid (footer));
    }

    // A null name stores an empty name and is hashed as empty, giving the id of "category:".
    const auto unnamed = Identity::make (nullptr, Identity::synthType, "category");
    EXPECT_EQ (unnamed.name[0], 0);
    EXPECT_EQ (unnamed.type, Identity::synthType);
    EXPECT_EQ (unnamed.id, referenceFnv1a32 ("category:"));
}

TEST (PluginIdentityRecord, AnEffectAndASynthOfOneNameGetTheirOwnTypesAndIds)
{
    const auto effect = Identity::makeEffect ("Pad");
    const auto synth = Identity::makeSynth ("Pad");

    EXPECT_EQ (effect.type, 1u);
    EXPECT_EQ (synth.type, 2u);
    EXPECT_EQ (effect.id, Identity::hash (Identity::effectCategory, "Pad"));
    EXPECT_EQ (synth.id, Identity::hash (Identity::synthCategory, "Pad"));
    EXPECT_NE (effect.id, synth.id);
    EXPECT_TRUE (std::string_view (Identity::effectCategory).ends_with (".vemra.effect"));
    EXPECT_TRUE (std::string_view (Identity::synthCategory).ends_with (".vemra.synth"));
}

TEST (PluginIdentityRecord, IsValidOnlyWithItsMagicVersionSizeAnIdAndATerminatedName)
{
    const struct
    {
        const char* what;
        void (*change) (Footer&);
        bool valid;
    } cases[] = {
        { "as made", [] (Footer&) {}, true },
        { "as constructed", [] (Footer& f) { f = Footer {}; }, false },
        { "id 0", [] (Footer& f) { f.id = 0; }, false },
        { "version 2", [] (Footer& f) { f.version = 2; }, false },
        { "size 151", [] (Footer& f) { f.size = 151; }, false },
        { "a name field of 128 non-zero bytes", [] (Footer& f) { std::memset (f.name, 'n', sizeof (f.name)); }, false },
        { "a name of 127 bytes", [] (Footer& f) { std::memset (f.name, 'n', sizeof (f.name) - 1); }, true },
        { "another signature", [] (Footer& f) { f.signature[7] = '2'; }, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto footer = Identity::makeEffect ("Pad");
        c.change (footer);
        EXPECT_EQ (Identity::valid (footer), c.valid);
    }
}

TEST (PluginIdentityReader, FindsAValidRecordOnlyInTheLast152BytesOfAFile)
{
    TestSupport::TemporaryFolder folder ("vemra-identity-read");
    const auto record = Identity::makeEffect ("Pad");
    // 4096 bytes of one filler value stand in for a module body that holds no record of its own.
    const std::vector<char> content (4096, '\x7f');

    auto withRecord = [&] (std::vector<char> bytes, const Footer& footer) {
        append (bytes, footer);
        return bytes;
    };
    auto zeroId = record;
    zeroId.id = 0;
    // The record followed by one newline shows that a record merely present near the end is not
    // enough: it must be the final 152 bytes.
    auto followed = withRecord (content, record);
    followed.push_back ('\n');

    const struct
    {
        const char* what;
        std::vector<char> bytes;
        bool found;
    } cases[] = {
        { "an empty file", {}, false },
        { "a file shorter than a record", std::vector<char> (151, 'V'), false },
        { "a file that is only the record", withRecord ({}, record), true },
        { "content and the record after it", withRecord (content, record), true },
        { "content without a record", content, false },
        { "a record followed by a byte", followed, false },
        { "a record with id 0", withRecord (content, zeroId), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case overwrites the same file name, which works only because writeFile truncates.
        const auto file = folder.path() / "plugin.so";
        writeFile (file, c.bytes);
        Footer read;
        EXPECT_EQ (Identity::read (file.c_str(), read), c.found);
        if (c.found)
        {
            // Every found case wrote the same record, so the bytes read must match it exactly.
            EXPECT_EQ (std::memcmp (&read, &record, sizeof (Footer)), 0);
        }
    }

    Footer read;
    EXPECT_FALSE (Identity::read (nullptr, read));
    EXPECT_FALSE (Identity::read ("", read));
    EXPECT_FALSE (Identity::read ((folder.path() / "missing.so").c_str(), read));
    // A folder path is refused just like a null, empty or missing path.
    EXPECT_FALSE (Identity::read (folder.path().c_str(), read)) << "a folder";
}

TEST (PluginIdentityReader, CannotNameItsModuleIntoNoRoom)
{
    char buffer[4] = { 'x', 'x', 'x', 'x' };
    EXPECT_FALSE (Identity::currentModulePath (nullptr, 1024));
    EXPECT_FALSE (Identity::currentModulePath (buffer, 0));
    // Four bytes cannot hold a full path and its terminator, so the call must report failure
    // instead of cutting the path.
    EXPECT_FALSE (Identity::currentModulePath (buffer, sizeof (buffer))) << "no path fits in four bytes";

    char path[1024];
    ASSERT_TRUE (Identity::currentModulePath (path, sizeof (path)));
    // The header is compiled into this test program, so the module it names is the program itself.
    EXPECT_EQ (fs::path (path), fs::canonical ("/proc/self/exe")) << "this program, which compiled the header";
}

/** A copy of the identity module under a name of its own, loaded into this process. */
class IdentityModule
{
public:
    // Loading happens in the constructor; a failed dlopen leaves handle null, which isLoaded
    // reports and which dlerror explains.
    explicit IdentityModule (const fs::path& file, int mode = RTLD_NOW | RTLD_LOCAL)
        : handle (dlopen (file.c_str(), mode))
    {}

    ~IdentityModule()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // Copying is deleted so that only one object ever calls dlclose on a given handle.
    IdentityModule (const IdentityModule&) = delete;
    IdentityModule& operator= (const IdentityModule&) = delete;

    bool isLoaded() const { return handle != nullptr; }
    // Each accessor looks its symbol up on every call; through call, a module that isn't loaded or
    // lacks the symbol throws instead of returning a value.
    bool hasIdentity() const { return call<int (*)()> ("identityIsValid")() != 0; }
    std::string name() const { return call<const char* (*) ()> ("identityName")(); }
    std::string moduleName() const { return call<const char* (*) ()> ("identityModuleName")(); }

    fs::path path() const
    {
        char buffer[1024] = {};
        // A nonzero answer means the path fit into the buffer; otherwise an empty path is
        // returned, which never equals a canonical path.
        return call<int (*) (char*, unsigned long)> ("identityModulePath") (buffer, sizeof (buffer)) != 0 ? buffer : "";
    }

    struct Resolved
    {
        std::uint32_t id;
        std::uint32_t cacheAfter;
        std::string fallbackReceived;
    };

    Resolved resolve (std::uint32_t cached) const
    {
        using Resolve = std::uint32_t (*) (std::uint32_t, std::uint32_t*, const char**);
        Resolved resolved {};
        const char* fallbackName = nullptr;
        // The module returns the id and writes the new cache value and the name it passed to its
        // fallback, if it called one, through the two out-pointers.
        resolved.id = call<Resolve> ("identityResolve") (cached, &resolved.cacheAfter, &fallbackName);
        // The tests expect an empty string here whenever the fallback was not asked.
        resolved.fallbackReceived = fallbackName;
        return resolved;
    }

private:
    template <typename Function>
    Function call (const char* symbol) const
    {
        // A null handle skips dlsym, so a failed load surfaces as the missing-symbol exception.
        auto* found = handle != nullptr ? dlsym (handle, symbol) : nullptr;
        if (found == nullptr)
            throw std::runtime_error (std::string ("the identity module lacks ") + symbol);
        return reinterpret_cast<Function> (found);
    }

    void* handle;
};

class PluginIdentityModuleTest : public testing::Test
{
protected:
    // The module is compiled once per suite, and every test works on copies of that one build.
    static void SetUpTestSuite()
    {
        builtFolder = std::make_unique<TestSupport::TemporaryFolder> ("vemra-identity-module");
        built = builtFolder->path() / "IdentityModule.so";
        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "IdentityModule.cpp" };
        // Default visibility exports the entry points that dlsym looks up, and -Werror makes any
        // warning in the header fail the build.
        build.extraFlags = { "-fvisibility=default", "-Werror" };
        build.output = built;
        const auto result = TestSupport::buildSound (build);
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    // Drops the folder holding the build once the whole suite is done, not after each test.
    static void TearDownTestSuite() { builtFolder.reset(); }

    /** A copy of the built module named fileName, with the record appended when given. */
    fs::path copy (const std::string& fileName, const Footer* record = nullptr) const
    {
        auto bytes = readFile (built);
        if (record != nullptr)
            append (bytes, *record);
        const auto file = folder.path() / fileName;
        writeFile (file, bytes);
        return file;
    }

    static inline std::unique_ptr<TestSupport::TemporaryFolder> builtFolder;
    static inline fs::path built;
    // Each test gets its own folder for copies, so file names such as Pad.so never collide between
    // tests.
    TestSupport::TemporaryFolder folder { "vemra-identity-copies" };
};

TEST_F (PluginIdentityModuleTest, AModuleReadsTheNameAndIdAppendedToItsOwnFile)
{
    const auto record = Identity::makeEffect ("Pad");
    const auto file = copy ("Pad.so", &record);
    IdentityModule module (file);
    ASSERT_TRUE (module.isLoaded()) << dlerror();

    // The module finds its own file by its path, and that path must be the canonical one of the
    // copy it was loaded from.
    EXPECT_EQ (module.path(), fs::canonical (file));
    EXPECT_TRUE (module.hasIdentity());
    EXPECT_EQ (module.name(), "Pad");

    const auto resolved = module.resolve (0);
    EXPECT_EQ (resolved.id, record.id);
    EXPECT_EQ (resolved.cacheAfter, record.id);
    EXPECT_EQ (resolved.fallbackReceived, "") << "the fallback is not asked";

    // With a nonzero cache passed in, the record is not consulted: the cached id comes back and
    // the cache is left unchanged.
    const auto cached = module.resolve (0x45464C50u);
    EXPECT_EQ (cached.id, 0x45464C50u) << "a set cache wins over the record";
    EXPECT_EQ (cached.cacheAfter, 0x45464C50u);
    EXPECT_EQ (cached.fallbackReceived, "");
}

TEST_F (PluginIdentityModuleTest, AModuleWhoseFileEndsWithoutAValidRecordHasNoIdentity)
{
    const auto record = Identity::makeEffect ("Pad");
    auto zeroId = record;
    zeroId.id = 0;

    const auto truncated = copy ("Truncated.so", &record);
    auto bytes = readFile (truncated);
    // Cutting 10 bytes moves the record so that the last 152 bytes no longer begin with its
    // signature.
    bytes.resize (bytes.size() - 10);
    writeFile (truncated, bytes);

    // strip rewrites the file from its sections: what follows them goes.
    const auto stripped = copy ("Stripped.so", &record);
    // strip rewrites the file from its sections, so the bytes appended after them are gone.
    const auto strip = TestSupport::runTool ({ "strip", stripped.string() });
    ASSERT_EQ (strip.exitCode, 0) << strip.output;

    const struct
    {
        const char* what;
        fs::path file;
        const char* baseName;
    } cases[] = {
        { "no record", copy ("Plain.so"), "Plain" },
        { "a record cut short", truncated, "Truncated" },
        { "a record stripped away", stripped, "Stripped" },
        { "a record with id 0", copy ("ZeroId.so", &zeroId), "ZeroId" },
        { "a name with two full stops", copy ("Pad.mk2.so"), "Pad.mk2" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IdentityModule module (c.file);
        ASSERT_TRUE (module.isLoaded()) << dlerror();

        EXPECT_FALSE (module.hasIdentity());
        EXPECT_EQ (module.name(), "no record");
        EXPECT_EQ (module.moduleName(), c.baseName);

        const auto resolved = module.resolve (0);
        // Without a valid record the id comes from the fallback, which the test expects to answer
        // 0xF00D, and that answer is cached.
        EXPECT_EQ (resolved.id, 0xF00Du);
        EXPECT_EQ (resolved.cacheAfter, 0xF00Du);
        // The fallback receives the module's base name, which is how each case checks which file
        // was named.
        EXPECT_EQ (resolved.fallbackReceived, c.baseName);
    }
}

TEST_F (PluginIdentityModuleTest, AModuleLoadedThroughALinkReadsTheFileTheLinkNames)
{
    const auto record = Identity::makeSynth ("Strings");
    const auto file = copy ("Strings.so", &record);
    const auto link = folder.path() / "Shortcut.so";
    // The module is loaded through the link, yet its path and name must come from the file the
    // link names.
    fs::create_symlink (file, link);

    IdentityModule module (link);
    ASSERT_TRUE (module.isLoaded()) << dlerror();
    EXPECT_EQ (module.path(), fs::canonical (file));
    // "Strings" comes from the target file's name, not from "Shortcut", the name of the link.
    EXPECT_EQ (module.moduleName(), "Strings");
    EXPECT_EQ (module.name(), "Strings");
}

TEST_F (PluginIdentityModuleTest, TwoExportedModulesSideBySideEachReadTheirOwnRecord)
{
    // Loaded globally, so that symbols of default visibility would bind across them.
    const auto left = Identity::makeEffect ("Left");
    const auto right = Identity::makeEffect ("Right");
    // With RTLD_GLOBAL the second module's lookups could bind to the first one's exported symbols;
    // the checks below show that each still reads the record appended to its own file.
    IdentityModule first (copy ("Left.so", &left), RTLD_NOW | RTLD_GLOBAL);
    IdentityModule second (copy ("Right.so", &right), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_TRUE (first.isLoaded() && second.isLoaded()) << dlerror();

    EXPECT_EQ (first.name(), "Left");
    EXPECT_EQ (second.name(), "Right");
    EXPECT_EQ (first.resolve (0).id, left.id);
    EXPECT_EQ (second.resolve (0).id, right.id);
    // The second module reports its own base name, not the first one's.
    EXPECT_EQ (second.moduleName(), "Right");
}
} // namespace
