// Taking an exported plug-in apart: shell, built sound, identity record. The sound comes out
// only when every part measures exactly, as a copy the loader opens; a bare shell, a stripped
// or cut export, a padded sound or a record of the other kind is refused with its reason.
#include "plugin/ExportPayload.h"
#include "ExportBytes.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>

namespace
{
using ExportBytes::readBytes;
using ExportBytes::recordBytes;

class ExportPayloadTest : public ::testing::Test
{
protected:
    // Two real shared objects built once by clang++-14: one stands for the shell, one for
    // the user's built sound.
    struct Parts
    {
        std::string shell;
        std::string sound;
    };

    // Both parts are function-local statics, so they compile on the first call and every later
    // test reuses the bytes. The build folder is static too, so it outlives every test.
    static const Parts& parts()
    {
        static TestSupport::TemporaryFolder buildFolder { "export-payload-parts" };
        static const Parts built = [] {
            const auto build = [] (const std::string& name, const std::string& code) {
                const auto source = buildFolder.write (name + ".cpp", code);
                const auto output = buildFolder.path() / (name + ".so");
                const auto result = TestSupport::buildSound ({ { source }, {}, {}, output });
                // A failed build is reported but not fatal; the bytes read from a missing output
                // are then empty, and the tests that use them fail.
                EXPECT_EQ (result.exitCode, 0) << result.output;
                return readBytes (output);
            };
            // Each part exports one default-visibility function of its own, so a loaded library
            // shows whether its code came from the shell or the sound.
            return Parts { build ("Shell",
                                  "extern \"C\" __attribute__ ((visibility (\"default\"))) int shellMark() "
                                  "{ return 7; }\n"),
                           build ("Gain",
                                  "extern \"C\" __attribute__ ((visibility (\"default\"))) float gain "
                                  "(float x) { return 0.5f * x; }\n") };
        }();
        return built;
    }

    // Writes the bytes into this test's own folder and returns the path as a string, the form
    // ExportPayload::open takes.
    std::string write (const std::string& name, const std::string& bytes) const
    {
        const auto path = folder.path() / name;
        std::ofstream (path, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
        return path.string();
    }

    // Per-test folder for the assembled exports; the built parts live in the static build folder
    // instead.
    TestSupport::TemporaryFolder folder { "export-payload" };
};

TEST_F (ExportPayloadTest, AnExportGivesItsRecordAndALoadableCopyOfExactlyTheBuiltSound)
{
    const auto effect = VemraPluginIdentity::makeEffect ("Half Gain");
    const auto synth = VemraPluginIdentity::makeSynth ("Half Gain");

    // Each record is opened with the type of its own kind, so a whole export of either kind must
    // open.
    for (const auto& [record, type] :
         { std::pair { effect, VemraPluginIdentity::effectType }, std::pair { synth, VemraPluginIdentity::synthType } })
    {
        // The layout is shell, sound, record, laid end to end; the file name has nothing to do
        // with the record's name, so the name must come from the record.
        const auto path = write ("Somewhere else.so", parts().shell + parts().sound + recordBytes (record));
        auto opened = ExportPayload::open (path, type);
        ASSERT_TRUE (opened) << opened.error();

        const auto& payload = opened.value();
        EXPECT_EQ (payload.record.id, record.id);
        EXPECT_STREQ (payload.record.name, "Half Gain");
        // The extracted copy must equal the built sound byte for byte: nothing of the shell before
        // it and nothing of the record after it.
        EXPECT_EQ (readBytes (payload.sound.getPath()), parts().sound);

        // Loading the copy shows it is a whole library; gain(3) must give 1.5, from the fixture's
        // 0.5 * x.
        void* library = ::dlopen (payload.sound.getPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << ::dlerror();
        const auto gain = reinterpret_cast<float (*) (float)> (::dlsym (library, "gain"));
        ASSERT_NE (gain, nullptr);
        EXPECT_EQ (gain (3.0f), 1.5f);
        // shellMark exists only in the shell, so finding it would mean the copy started too early.
        EXPECT_EQ (::dlsym (library, "shellMark"), nullptr) << "nothing of the shell comes with the sound";
        ::dlclose (library);
    }
    // The same name under the two kinds gives two different ids.
    EXPECT_NE (effect.id, synth.id);
}

TEST_F (ExportPayloadTest, AFileThatIsNotExactlyShellSoundAndRecordIsRefusedWithItsReason)
{
    const auto& shell = parts().shell;
    const auto& sound = parts().sound;
    const auto record = recordBytes (VemraPluginIdentity::makeEffect ("Half Gain"));
    const auto synthRecord = recordBytes (VemraPluginIdentity::makeSynth ("Half Gain"));
    // A record whose version field is 2 must be treated as no record at all, as the case below
    // expects.
    auto badVersion = VemraPluginIdentity::makeEffect ("Half Gain");
    badVersion.version = 2;

    // Each case gives the text its error must contain, and that error must also name the file's
    // path.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        { "a bare shell", shell, "no identity record" },
        { "an export stripped of its record", shell + sound, "no identity record" },
        { "a record of another format", shell + sound + recordBytes (badVersion), "no identity record" },
        { "a synth's record in an effect shell", shell + sound + synthRecord,
          "of a synth, but this shell plays an effect" },
        { "no sound", shell + record, "no built sound" },
        { "a sound missing its last byte", shell + sound.substr (0, sound.size() - 1) + record,
          "lie between the shell and the identity record" },
        { "a sound with a byte behind it", shell + sound + "x" + record,
          "lie between the shell and the identity record" },
        { "text instead of a sound", shell + std::string (4000, 'a') + record, "no ELF signature" },
        { "a shell cut short", shell.substr (0, shell.size() - 100) + sound + record, "is not a whole ELF image" },
        { "no shell at all", sound.substr (0, 100) + record, "truncated" },
        { "less than a record", record.substr (0, 100), "no identity record" },
    };

    // Every case is opened as an effect, so the synth record's case fails on the kind even though
    // its parts measure correctly.
    for (const auto& entry : cases)
    {
        const auto path = write ("Export.so", entry.bytes);
        const auto opened = ExportPayload::open (path, VemraPluginIdentity::effectType);
        ASSERT_FALSE (opened) << entry.what;
        EXPECT_NE (opened.error().find (path), std::string::npos) << entry.what << ": " << opened.error();
        EXPECT_NE (opened.error().find (entry.reason), std::string::npos) << entry.what << ": " << opened.error();
    }
}

TEST_F (ExportPayloadTest, TheOwnFileIsTheModulesRealPathResolvedWhileItLoaded)
{
    // Here the code under test is linked into the test program itself, so its module's real path
    // is the resolved /proc/self/exe. realpath with a null buffer allocates, hence the free.
    char* expected = ::realpath ("/proc/self/exe", nullptr);
    ASSERT_NE (expected, nullptr);
    EXPECT_STREQ (ExportPayload::ownFile(), expected);
    std::free (expected);
}
} // namespace
