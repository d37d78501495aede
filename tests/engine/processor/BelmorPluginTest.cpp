// Loads the two built plug-ins through the VST2 test host the way a host does, and checks
// what a host sees: identity (also of an exported copy that carries its own record), the
// vendor answers, channels, and the effect's signal path with no mini-plugin.
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/Vst2TestHost.h"
#include "ClassIdFromText.h"
#include "EmptyUserFolders.h"

#include <PluginIdentity.h>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

using TestSupport::AudioChannels;
using TestSupport::Vst2TestHost;

namespace
{
// Each built plug-in is looked up by its file name in the binary folder's plugins directory, with
// ".so" appended, so "Effect Belmor" resolves to "plugins/Effect Belmor.so".
std::filesystem::path pluginFile (const std::string& name)
{
    return TestSupport::binaryFolder() / "plugins" / (name + ".so");
}

// Packs the first four characters into one 32-bit value, with the first character in the highest
// byte: "ABCD" gives 0x41424344. The argument must have at least four characters, and the all-NUL
// code used below packs to 0.
constexpr Vst2::VstInt32 fourCharacters (const char* code)
{
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Gives every test a fresh set of empty user folders, so a plug-in that looks for the user's
// mini-plugins starts from a known state.
class BelmorPluginTest : public testing::Test
{
protected:
    EmptyUserFolders userFolders;
};

// One built plug-in. The file is found by name, while the host is shown presentedName, which
// differs for the synth ("Synth Belmor" on disk, "Synth Plugin" to the host).
struct Build
{
    std::string name;
    const char* code;
    bool isSynth;
    Vst2::VstIntPtr category;
    std::string presentedName;
};

// Every test that loops over builds checks both plug-ins with the same expectations; only isSynth,
// category and presentedName tell them apart.
const Build builds[] = {
    { "Effect Belmor", "EFPL", false, Vst2::kPlugCategEffect, "Effect Belmor" },
    { "Synth Belmor", "SYPL", true, Vst2::kPlugCategSynth, "Synth Plugin" },
};

/** The 16 bytes the plug-in writes for a class-id request, or nothing when it answers 0
    (then the buffer must stay as it was). */
std::optional<std::array<std::uint8_t, 16>> classIdAnswer (Vst2TestHost& host, const char* index, const char* value)
{
    // One byte more than a class id, filled with a marker: the seventeenth byte shows any write
    // past 16 bytes, and the rest show a write when the plug-in refuses.
    std::array<std::uint8_t, 17> buffer;
    buffer.fill (0xA5);
    const auto answer = host.dispatch (Vst2::effVendorSpecific, fourCharacters (index), fourCharacters (value),
                                       buffer.data());
    // A refusal must leave all 17 marker bytes as they were, so a plug-in that writes and then
    // answers 0 fails here.
    if (answer == 0)
    {
        for (auto byte : buffer)
            EXPECT_EQ (byte, 0xA5) << "written although refused";
        return std::nullopt;
    }
    // An accepted request must answer exactly 1, and only the first 16 bytes are returned, so two
    // answers compare as whole ids.
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (buffer[16], 0xA5) << "written past 16 bytes";
    std::array<std::uint8_t, 16> classId;
    std::copy_n (buffer.begin(), 16, classId.begin());
    return classId;
}

/** The bytes a name request writes into a buffer of 80 marked bytes. */
std::string nameAnswer (Vst2TestHost& host, Vst2::VstInt32 opcode, std::string* untouchedAfter = nullptr)
{
    // Marker bytes let the caller see both the name's end and any write past its terminator.
    char buffer[80];
    std::memset (buffer, 0x7f, sizeof (buffer));
    EXPECT_EQ (host.dispatch (opcode, 0, 0, buffer), 1);
    // strnlen is bounded by the buffer, so a name left without a terminator reads as all 80 bytes
    // rather than running on.
    const auto length = ::strnlen (buffer, sizeof (buffer));
    if (untouchedAfter != nullptr)
        *untouchedAfter = std::string (buffer + std::min (length + 1, sizeof (buffer)), buffer + sizeof (buffer));
    return std::string (buffer, length);
}

std::vector<char> modeMessage (int mode)
{
    // Wraps the mode in an XML message and serialises it with JUCE's binary XML format, which the
    // test hands to the plug-in as a chunk, the way a host restores a state.
    juce::MemoryBlock blob;
    juce::XmlElement message ("VEMRABELMORMODE");
    message.setAttribute ("belmorMode", mode);
    juce::AudioProcessor::copyXmlToBinary (message, blob);
    return { (const char*) blob.getData(), (const char*) blob.getData() + blob.getSize() };
}

TEST_F (BelmorPluginTest, EachBuildTellsTheHostItsIdentityThroughEitherEntry)
{
    for (auto& build : builds)
    {
        // Both entry points must give the same record, so each build is checked once through each.
        for (auto entry : { Vst2TestHost::Entry::vstPluginMain, Vst2TestHost::Entry::main })
        {
            SCOPED_TRACE (build.name + (entry == Vst2TestHost::Entry::main ? " via main" : " via VSTPluginMain"));
            Vst2TestHost::Options options;
            options.entry = entry;
            Vst2TestHost host (pluginFile (build.name), options);
            ASSERT_TRUE (host.hasEffect());
            host.open();

            EXPECT_EQ (host.uniqueId(), fourCharacters (build.code));
            EXPECT_EQ (host.record().version, 100);
            EXPECT_EQ (host.numInputs(), 2);
            EXPECT_EQ (host.numOutputs(), 2);
            EXPECT_EQ ((host.flags() & Vst2::effFlagsIsSynth) != 0, build.isSynth);
            // Asserts the flag is clear, so a host keeps calling the plug-in while the transport
            // is stopped.
            EXPECT_EQ (host.flags() & Vst2::effFlagsNoSoundInStop, 0) << "a host would stop calling it";
            EXPECT_NE (host.flags() & Vst2::effFlagsCanReplacing, 0);
            EXPECT_NE (host.flags() & Vst2::effFlagsHasEditor, 0);
            EXPECT_NE (host.flags() & Vst2::effFlagsProgramChunks, 0);
            EXPECT_EQ (host.effectName(), build.presentedName);
            EXPECT_EQ (host.productString(), build.presentedName);
            EXPECT_EQ (host.vendorString(), "Vemra Works");
            EXPECT_EQ (host.dispatch (Vst2::effGetVendorVersion), 100);
            EXPECT_EQ (host.dispatch (Vst2::effGetPlugCategory), build.category);
            EXPECT_EQ (host.dispatch (Vst2::effGetVstVersion), 2400);
        }
    }
}

TEST_F (BelmorPluginTest, AHostThatGivesNoVersionGetsNoPlugin)
{
    for (auto& build : builds)
    {
        SCOPED_TRACE (build.name);
        Vst2TestHost::Options options;
        // The test host answers the plug-in's version query with 0, and each build must then
        // decline to create its effect.
        options.versionAnswer = 0;
        Vst2TestHost host (pluginFile (build.name), options);

        EXPECT_FALSE (host.hasEffect());
    }
}

TEST_F (BelmorPluginTest, TheEffectPassesStereoThroughUnchangedWithNoMiniPlugin)
{
    constexpr int hostBlockSize = 256;
    Vst2TestHost host (pluginFile ("Effect Belmor"));
    ASSERT_TRUE (host.hasEffect());
    ASSERT_EQ (host.numInputs(), 2);
    ASSERT_EQ (host.numOutputs(), 2);

    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (hostBlockSize);
    host.resume();

    // Hosts may send shorter blocks than announced and, against the rules, longer ones.
    long position = 0;
    // The sizes cover the announced size, a single frame, a short block, and one of 4 * 256 + 3 =
    // 1027 frames, longer than announced.
    for (int numFrames : { hostBlockSize, 1, 100, hostBlockSize * 4 + 3, hostBlockSize })
    {
        SCOPED_TRACE ("block of " + std::to_string (numFrames));
        AudioChannels input (2, std::vector<float> ((size_t) numFrames));
        for (int i = 0; i < numFrames; ++i, ++position)
        {
            input[0][(size_t) i] = std::sin (0.01f * (float) position);
            input[1][(size_t) i] = 0.5f * std::cos (0.03f * (float) position);
        }

        auto output = host.process (input, numFrames);

        // With no mini-plugin loaded the effect must return every sample bit for bit.
        ASSERT_EQ (output, input);
    }

    host.suspend();
}
TEST_F (BelmorPluginTest, AMyEffectWhoseLoadingFaultsLeavesTheHostRunningAndTheEffectPassingAudioThrough)
{
    // The user's MyEffect.so in the build folder: its global constructor writes through a
    // null pointer, and the plug-in loads it as it is created.
    const auto buildFolder = userFolders.home() / "Documents" / "Vemra Projects" / "build";
    std::filesystem::create_directories (buildFolder);
    const auto built = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "ProbeEffect.cpp" },
          {},
          { "-DLOAD_FAULT=1" },
          buildFolder / "MyEffect.so" });
    ASSERT_EQ (built.exitCode, 0) << built.output;

    // stderr is captured around the host's construction only, because that is when the plug-in
    // loads MyEffect.so and reports its failure.
    testing::internal::CaptureStderr();
    Vst2TestHost host (pluginFile ("Effect Belmor"));
    const auto written = testing::internal::GetCapturedStderr();
    ASSERT_TRUE (host.hasEffect());
    EXPECT_NE (written.find ("failed to initialise"), std::string::npos) << written;

    host.open();
    host.setSampleRate (48000.0f);
    host.setBlockSize (64);
    host.resume();

    AudioChannels input (2, std::vector<float> (64));
    for (int i = 0; i < 64; ++i)
        input[0][(size_t) i] = input[1][(size_t) i] = std::sin (0.05f * (float) i);
    // After the failed load the effect still behaves as a pass-through, as in the test above.
    EXPECT_EQ (host.process (input, 64), input);

    host.suspend();
}
} // namespace

namespace
{
TEST_F (BelmorPluginTest, EachBuildAnswersItsClassIdFromTheIdItPresentsEvenAfterASwitchToSoundMode)
{
    for (auto& build : builds)
    {
        SCOPED_TRACE (build.name);
        Vst2TestHost host (pluginFile (build.name));
        ASSERT_TRUE (host.hasEffect());
        host.open();

        // The expected class id is derived from the four-character id and the presented name, so
        // the synth's id is built from "Synth Plugin", not its file name.
        const auto expected = classIdFromText (false, (std::uint32_t) fourCharacters (build.code), build.presentedName);
        // Both spellings of the index must be accepted with the same answer.
        for (const char* index : { "stCA", "stCa" })
        {
            SCOPED_TRACE (index);
            EXPECT_EQ (classIdAnswer (host, index, "FUID"), expected);
        }

        if (! build.isSynth)
        {
            // Only the effect build is switched: a chunk with mode 4 must change neither the
            // unique id nor the class id.
            host.setChunk (modeMessage (4));
            EXPECT_EQ (host.uniqueId(), fourCharacters (build.code));
            EXPECT_EQ (classIdAnswer (host, "stCA", "FUID"), expected) << "in Sound mode";
        }
    }
}

TEST_F (BelmorPluginTest, OtherVendorRequestsAnswerZeroAndWriteNothing)
{
    Vst2TestHost host (pluginFile ("Effect Belmor"));
    ASSERT_TRUE (host.hasEffect());
    host.open();

    const struct
    {
        const char* what;
        const char* index;
        const char* value;
    } refused[] = {
        { "the class id asked with another value", "stCA", "FUIX" },
        { "another index with the class id's value", "stCB", "FUID" },
        { "a content scale", "PreS", "AeCs" },
        { "nothing", "\0\0\0\0", "\0\0\0\0" },
    };
    for (auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        EXPECT_EQ (classIdAnswer (host, r.index, r.value), std::nullopt);
    }

    // With a null buffer the plug-in has nowhere to write, so even the accepted request answers 0.
    EXPECT_EQ (host.dispatch (Vst2::effVendorSpecific, fourCharacters ("stCA"), fourCharacters ("FUID"), nullptr), 0)
        << "nowhere to write";

    char text[64];
    std::memset (text, 0x7f, sizeof (text));
    // An ordinary opcode passed as the vendor request's index must be refused, and the marker in
    // the text buffer must survive.
    EXPECT_EQ (host.dispatch (Vst2::effVendorSpecific, Vst2::effGetParamDisplay, 0, text, 0.5f), 0)
        << "a parameter's text asked as a vendor request";
    EXPECT_EQ (text[0], 0x7f);
}

TEST_F (BelmorPluginTest, EachBuildSaysWhatItCanDoAndNothingMore)
{
    const struct
    {
        const char* ability;
        Vst2::VstIntPtr answer;
    } abilities[] = {
        { "receiveVstEvents", 1 },
        { "receiveVstMidiEvent", 1 },
        { "receiveVstMidiEvents", 1 },
        { "sendVstEvents", 1 },
        { "sendVstMidiEvent", 1 },
        { "sendVstMidiEvents", 1 },
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "bypass", 1 },
        { "openCloseAnyThread", -1 },
        { "MPE", 0 },
        { "supportsViewDpiScaling", 0 },
        { "hasCockosExtensions", 0 },
        { "hasCockosViewAsConfig", 0 },
        { "sizeWindow", 0 },
        { "receiveVstEvent", 0 },
        { "", 0 },
    };
    for (auto& build : builds)
    {
        SCOPED_TRACE (build.name);
        Vst2TestHost host (pluginFile (build.name));
        ASSERT_TRUE (host.hasEffect());
        host.open();

        // The answers cover all three values: 1 for supported, -1 for explicitly unsupported, 0
        // for unknown, including the empty string.
        for (auto& a : abilities)
        {
            SCOPED_TRACE (a.ability);
            EXPECT_EQ (host.dispatch (Vst2::effCanDo, 0, 0, const_cast<char*> (a.ability)), a.answer);
        }
        // A null ability string must also answer 0.
        EXPECT_EQ (host.dispatch (Vst2::effCanDo, 0, 0, nullptr), 0);
    }
}

/** A copy of Effect Belmor.so under another name, with an identity record appended. */
class ExportedCopyTest : public BelmorPluginTest
{
protected:
    // Reads the whole built effect and appends the record's raw bytes at the end of the copy,
    // where the plug-in looks for its identity.
    std::filesystem::path exportedCopy (const std::string& fileName, const VemraPluginIdentity::Footer& record)
    {
        std::ifstream in (pluginFile ("Effect Belmor"), std::ios::binary);
        std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        const auto* recordBytes = reinterpret_cast<const char*> (&record);
        bytes.insert (bytes.end(), recordBytes, recordBytes + sizeof (record));

        const auto file = copies.path() / fileName;
        std::ofstream out (file, std::ios::binary);
        // The stream closes when out leaves scope, before the path is returned and loaded.
        out.write (bytes.data(), (std::streamsize) bytes.size());
        return file;
    }

    // Holds the copies for the fixture's lifetime, so each file still exists while its host has it
    // loaded.
    TestSupport::TemporaryFolder copies { "vemra-exported-copies" };
};

TEST_F (ExportedCopyTest, AnExportedCopyPresentsItsRecordsNameUnderTheEffectsId)
{
    Vst2TestHost host (exportedCopy ("Pad.so", VemraPluginIdentity::makeEffect ("Pad")));
    ASSERT_TRUE (host.hasEffect());
    host.open();

    EXPECT_EQ (host.uniqueId(), fourCharacters ("EFPL")) << "the effect host's id comes first";
    EXPECT_EQ (host.effectName(), "Pad");
    EXPECT_EQ (host.productString(), "Pad");
    EXPECT_EQ (host.vendorString(), "Vemra Works");
    EXPECT_EQ (classIdAnswer (host, "stCA", "FUID"), classIdFromText (false, 0x4546504Cu, "Effect Belmor"))
        << "the class id keeps the fixed name";

    auto invalid = VemraPluginIdentity::makeEffect ("Invalid");
    // A record with version 2 is not honoured: the copy keeps the effect's id and falls back to
    // the fixed name "Effect Belmor".
    invalid.version = 2;
    Vst2TestHost unnamed (exportedCopy ("Invalid.so", invalid));
    ASSERT_TRUE (unnamed.hasEffect());
    EXPECT_EQ (unnamed.uniqueId(), fourCharacters ("EFPL"));
    EXPECT_EQ (unnamed.effectName(), "Effect Belmor");
}

TEST_F (ExportedCopyTest, ALongNameIsCutWithinEachRequestsBufferOnACharacterBoundary)
{
    // é ends at byte 32 and € at byte 64: with the terminator, the 32-byte buffer holds the
    // name only before é and the 64-byte ones only before €.
    const std::string name = std::string (30, 'n') + "\xC3\xA9" + std::string (29, 'm') + "\xE2\x82\xAC" + "tail";
    Vst2TestHost host (exportedCopy ("Long.so", VemraPluginIdentity::makeEffect (name.c_str())));
    ASSERT_TRUE (host.hasEffect());
    host.open();

    std::string after;
    // The 32-byte name buffer holds 30 bytes of name plus the terminator, because the 2-byte é
    // would not fit before it.
    EXPECT_EQ (nameAnswer (host, Vst2::effGetEffectName, &after), name.substr (0, 30));
    EXPECT_EQ (after, std::string (80 - 31, 0x7f)) << "nothing past the terminator";
    // The 64-byte product buffer stops after 61 bytes, before the 3-byte €.
    EXPECT_EQ (nameAnswer (host, Vst2::effGetProductString, &after), name.substr (0, 61));
    EXPECT_EQ (after, std::string (80 - 62, 0x7f));
    EXPECT_EQ (nameAnswer (host, Vst2::effGetVendorString), "Vemra Works");
    // Without a buffer the name request answers 0, as the vendor request does above.
    EXPECT_EQ (host.dispatch (Vst2::effGetEffectName, 0, 0, nullptr), 0) << "nowhere to write";
}
} // namespace
