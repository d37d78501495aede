// The export shells, built, with a real built sound and identity record appended and loaded
// through the VST2 test host: the record gives the id and the name, the sound's controls
// and presets become parameters and programs, and the output is the sound's own. A shell
// that carries no whole sound and record gives the host no plug-in and says why in one line.
#include "PluginIdentity.h"
#include "engine/hosts/EffectPlugin.h"
#include "platform/ElfExtent.h"
#include "platform/ElfSymbolTable.h"
#include "platform/RegularFile.h"
#include "ExportBytes.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/Vst2TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here because childEnd copies the parent's environment into the spawned child's.
extern char** environ;

#if defined(VEMRA_EFFECT_SHELL) && defined(VEMRA_SYNTH_SHELL)

namespace
{
using ExportBytes::readBytes;
using ExportBytes::recordBytes;

// Two channels of repeating ramps in [-scale, scale] with periods 97 and 31, the right one
// inverted: at frame 0 the left is -scale and the right +scale, and at frame 96 the left reaches
// +scale. The different periods make a swapped or shifted channel show.
TestSupport::AudioChannels ramp (int frames, float scale)
{
    TestSupport::AudioChannels channels (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        channels[0][(size_t) i] = scale * (float) ((i % 97) - 48) / 48.0f;
        channels[1][(size_t) i] = -scale * (float) ((i % 31) - 15) / 15.0f;
    }
    return channels;
}

// Requires exact equality, not closeness: each frame of both channels must be exactly gain times
// its input. An ASSERT here returns only from this helper, after naming gain, block, channel and
// frame.
void expectScaled (TestSupport::Vst2TestHost& host, float gain, int frames)
{
    const auto input = ramp (frames, 0.9f);
    const auto output = host.process (input, frames);
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < (size_t) frames; ++i)
            ASSERT_EQ (output[channel][i], gain * input[channel][i])
                << "gain " << gain << ", block " << frames << ", channel " << channel << ", frame " << i;
}

class ExportShellTest : public ::testing::Test
{
protected:
    // The fixtures built once by clang++-14 as the user's builds are.
    static const std::string& built (const std::string& fixture, std::vector<std::string> flags = {})
    {
        // The cache is keyed by fixture path plus flags, so each pair builds at most once per
        // process: "plugin/fixtures/HalfGain.cpp -DFAULTS" is an entry apart from the plain
        // fixture.
        static TestSupport::TemporaryFolder buildFolder { "export-shell-sounds" };
        static std::map<std::string, std::string> sounds;
        std::string key = fixture;
        for (const auto& flag : flags)
            key += " " + flag;
        auto& bytes = sounds[key];
        // An empty entry means not yet built, so a build whose output read back empty is tried
        // again on the next call.
        if (bytes.empty())
        {
            // The map's size after the insert numbers the file, so two keys with the same stem get
            // distinct outputs, such as HalfGain1.so and HalfGain2.so.
            const auto output = buildFolder.path()
                / (std::filesystem::path (fixture).stem().string() + std::to_string (sounds.size()) + ".so");
            const auto result = TestSupport::buildSound (
                { { TestSupport::sourceFolder() / "tests" / fixture }, {}, flags, output });
            EXPECT_EQ (result.exitCode, 0) << result.output;
            bytes = readBytes (output);
        }
        // std::map keeps references to its values valid across later inserts, so the reference
        // returned here stays usable.
        return bytes;
    }

    static const std::string& halfGain() { return built ("plugin/fixtures/HalfGain.cpp"); }
    static const std::string& knownSynth() { return built ("engine/fixtures/KnownSynth.cpp"); }

    // Same as the payload test's writer, but it returns the path itself, as Vst2TestHost and
    // dlopen use it.
    std::filesystem::path write (const std::string& name, const std::string& bytes) const
    {
        const auto path = folder.path() / name;
        std::ofstream (path, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
        return path;
    }

    // Runs this program again, with home as its HOME from its start (before any thread), to
    // do one of ExportShellChild's cases with argument; true when the case ran and passed.
    bool runChild (const std::string& childCase, const std::filesystem::path& home, const std::string& argument) const
    {
        // Both checks are needed: a child whose filter matches no test also exits 0, so only the
        // mark shows that the case ran and passed.
        return childEnd (childCase, home, argument) == 0 && std::filesystem::exists (passedMark (childCase));
    }

    std::filesystem::path passedMark (const std::string& childCase) const
    {
        // The mark sits in the parent's per-test folder, one per case, and the child learns its
        // path from VEMRA_SHELL_CHILD_PASSED.
        return folder.path() / ("passed " + childCase);
    }

    // The same run; its exit code, or 128 + the signal that ended it, or -1 when it did not start.
    int childEnd (const std::string& childCase, const std::filesystem::path& home, const std::string& argument) const
    {
        // The child gets the chosen HOME, the argument and the mark path. Then the parent's
        // variables follow, except the ones replaced here and gtest's sharding ones.
        const auto passed = passedMark (childCase);
        std::vector<std::string> variables { "HOME=" + home.string(), "VEMRA_SHELL_CHILD_ARGUMENT=" + argument,
                                             "VEMRA_SHELL_CHILD_PASSED=" + passed.string() };
        // A shard's own sharding would leave the child's one test out of its share.
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "HOME=", 5) != 0 && std::strncmp (*variable, "VEMRA_SHELL_CHILD_", 18) != 0
                && std::strncmp (*variable, "GTEST_TOTAL_SHARDS=", 19) != 0
                && std::strncmp (*variable, "GTEST_SHARD_INDEX=", 18) != 0
                && std::strncmp (*variable, "GTEST_SHARD_STATUS_FILE=", 24) != 0)
                variables.emplace_back (*variable);
        // The filter names just the one case, and --gtest_also_run_disabled_tests lets its
        // DISABLED_ prefix run, which keeps it out of ordinary runs.
        const std::vector<std::string> arguments { "plugin_tests", "--gtest_also_run_disabled_tests",
                                                   "--gtest_filter=ExportShellChild.DISABLED_" + childCase };

        // Builds the null-terminated char* arrays that posix_spawn takes, pointing into the
        // strings. The returned vectors are temporaries that last until the spawn call completes.
        const auto pointers = [] (const std::vector<std::string>& strings) {
            std::vector<char*> list;
            for (const auto& text : strings)
                list.push_back (const_cast<char*> (text.c_str()));
            list.push_back (nullptr);
            return list;
        };
        pid_t child = 0;
        // Spawning /proc/self/exe starts this same test program afresh, so HOME is set from the
        // process's start, before any thread can read it.
        if (::posix_spawn (&child, "/proc/self/exe", nullptr, nullptr, pointers (arguments).data(),
                           pointers (variables).data())
            != 0)
            return -1;
        int status = 0;
        // waitpid is retried on EINTR so that a signal does not lose the child's status.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {}
        // A child killed by SIGSEGV, signal 11, gives 139; a normal exit gives its code.
        return WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    }

    // A host callback that answers only the version query, with 2400, and 0 to everything else:
    // enough to call VSTPluginMain directly without the test host.
    static Vst2::VstIntPtr answerVersionOnly (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr,
                                              void*, float)
    {
        return opcode == Vst2::audioMasterVersion ? 2400 : 0;
    }

    // The shells' paths come from build definitions; this whole file compiles only when both are
    // defined.
    const std::string effectShell = readBytes (VEMRA_EFFECT_SHELL);
    const std::string synthShell = readBytes (VEMRA_SYNTH_SHELL);
    TestSupport::TemporaryFolder folder { "export-shell" };
};

// Each shell's size measured from its ELF headers must equal its file size, so appended bytes
// begin where the measure ends. Only VSTPluginMain and main may be exported.
TEST_F (ExportShellTest, TheShellsAreWholeImagesThatExportOnlyTheirEntries)
{
    for (const char* shell : { VEMRA_EFFECT_SHELL, VEMRA_SYNTH_SHELL })
    {
        const auto measured = Platform::ElfExtent::measure (shell);
        ASSERT_TRUE (measured) << measured.error();
        EXPECT_EQ (measured.value(), std::filesystem::file_size (shell));

        const auto opened = Platform::openRegularFile (shell);
        ASSERT_TRUE (opened) << opened.error();
        std::vector<std::string> names;
        EXPECT_TRUE (Platform::ElfSymbolTable::readExportedFunctions (opened.value(), names));
        ::close (opened.value());
        std::sort (names.begin(), names.end());
        EXPECT_EQ (names, (std::vector<std::string> { "VSTPluginMain", "main" })) << shell;
    }
}

TEST_F (ExportShellTest, AnEffectExportPresentsItsRecordControlsAndPresetsAndPlaysItsSoundExactly)
{
    const auto record = VemraPluginIdentity::makeEffect ("Half Gain");
    // The file name differs from the record's name, so each name the host reads below must come
    // from the record.
    const auto path = write ("Renamed elsewhere.so", effectShell + halfGain() + recordBytes (record));

    TestSupport::Vst2TestHost host (path);
    ASSERT_TRUE (host.hasEffect());
    EXPECT_EQ ((std::uint32_t) host.uniqueId(), record.id);
    EXPECT_EQ (host.effectName(), "Half Gain");
    EXPECT_EQ (host.productString(), "Half Gain");
    EXPECT_EQ (host.vendorString(), "Vemra Works");

    // The fixture's controls become parameters in order and its presets become programs, with
    // names taken from the sound.
    ASSERT_EQ (host.numParams(), 2);
    EXPECT_EQ (host.parameterName (0), "Gain");
    EXPECT_EQ (host.parameterName (1), "Unused (Hz)");
    ASSERT_EQ (host.numPrograms(), 3);
    std::vector<std::string> programs;
    for (int index = 0; index < 3; ++index)
    {
        // The buffer is one longer than the VST limit and zeroed, so the name stays terminated.
        char name[Vst2::kVstMaxProgNameLen + 1] = {};
        host.dispatch (Vst2::effGetProgramNameIndexed, index, 0, name);
        programs.emplace_back (name);
    }
    EXPECT_EQ (programs, (std::vector<std::string> { "Half", "Quarter", "Unity" }));

    host.open();
    host.setSampleRate (44100.0f);
    host.setBlockSize (512);
    host.resume();
    // Blocks shorter and longer than the prepared size.
    for (const int frames : { 1, 17, 512, 513, 4096 })
        expectScaled (host, 0.5f, frames);

    // Here parameter 0's value is the gain itself: 0.25 scales by 0.25. Program 2 ("Unity") then
    // plays at 1.0, and parameter 0 reads back 1.0.
    host.setParameter (0, 0.25f);
    expectScaled (host, 0.25f, 300);
    host.dispatch (Vst2::effSetProgram, 0, 2);
    expectScaled (host, 1.0f, 300);
    EXPECT_EQ (host.getParameter (0), 1.0f);

    // A state from this instance restores its values in another.
    host.dispatch (Vst2::effSetProgram, 0, 1);
    // Taken after program 1 ("Quarter"), so the new instance must play at 0.25 without any
    // parameter set on it.
    const auto chunk = host.getChunk();
    ASSERT_FALSE (chunk.empty());
    TestSupport::Vst2TestHost other (path);
    ASSERT_TRUE (other.hasEffect());
    other.open();
    other.setChunk (chunk);
    other.resume();
    expectScaled (other, 0.25f, 256);
}

TEST_F (ExportShellTest, ASynthExportPlaysItsNotesUnderItsOwnIdAtTheHostsRate)
{
    const auto record = VemraPluginIdentity::makeSynth ("Known Synth");
    const auto path = write ("Known Synth.so", synthShell + knownSynth() + recordBytes (record));
    // The same name as a synth and as an effect gives two different ids.
    EXPECT_NE (record.id, VemraPluginIdentity::makeEffect ("Known Synth").id);

    for (const float rate : { 44100.0f, 96000.0f })
    {
        TestSupport::Vst2TestHost host (path);
        ASSERT_TRUE (host.hasEffect());
        EXPECT_EQ ((std::uint32_t) host.uniqueId(), record.id);
        EXPECT_EQ (host.effectName(), "Known Synth");

        host.open();
        host.setSampleRate (rate);
        host.setBlockSize (256);
        host.resume();
        // A ramp with scale 0 is all silence, so with no note the left channel's largest sample
        // must be 0.
        const auto silence = ramp (1024, 0.0f);
        const auto quiet = host.process (silence, 1024);
        EXPECT_EQ (*std::max_element (quiet[0].begin(), quiet[0].end()), 0.0f) << rate;

        // A longer block than prepared, with the note in its second piece: a sine of A4 at
        // the note's velocity, at this rate, from the note's frame on.
        const auto played = host.process (silence, 1024, { TestSupport::MidiEvent::noteOn (300, 69, 100) });
        for (size_t i = 0; i < 1024; ++i)
        {
            const double since = (double) i - 300.0;
            // The velocity scales the amplitude to 100/127, about 0.787. At 44100 Hz a 440 Hz
            // period is about 100.2 frames, and the sine starts at 0 on frame 300.
            const double expected = i < 300 ? 0.0 : 100.0 / 127.0 * std::sin (2.0 * M_PI * 440.0 * since / rate);
            ASSERT_NEAR (played[0][i], expected, 1.0e-4) << "rate " << rate << ", frame " << i;
        }
    }
}

TEST_F (ExportShellTest, ScanningAnExportRunsNoOtherBuildOfTheUsers)
{
    // The user's default effect, which the carried plug-ins load as they are created.
    const auto home = folder.path() / "home";
    // Built with MARKER_FILE, the fixture leaves this marker when it runs, and it is placed where
    // the default effect is looked up under the child's home.
    const auto marker = folder.path() / "default effect ran";
    const auto defaultEffect = home / "Documents" / "Vemra Projects" / "build" / "MyEffect.so";
    std::filesystem::create_directories (defaultEffect.parent_path());
    const auto build = TestSupport::buildSound (
        { { TestSupport::sourceFolder() / "tests/plugin/fixtures/HalfGain.cpp" },
          {},
          { "-DMARKER_FILE=\"" + marker.string() + "\"" },
          defaultEffect });
    ASSERT_EQ (build.exitCode, 0) << build.output;

    // The marker is no dead letter: under this home an effect host of the default name runs it.
    ASSERT_TRUE (runChild ("CreatesTheDefaultEffect", home, {}));
    ASSERT_TRUE (std::filesystem::exists (marker));
    // Removed so that only the scan below could make it again.
    std::filesystem::remove (marker);

    const auto path = write ("Half Gain.so",
                             effectShell + halfGain() + recordBytes (VemraPluginIdentity::makeEffect ("Half Gain")));
    // The scan runs in a child with the same HOME; no marker afterwards means loading the export
    // did not run the default effect.
    ASSERT_TRUE (runChild ("ScansTheExport", home, path));
    EXPECT_FALSE (std::filesystem::exists (marker));
}

TEST_F (ExportShellTest, AnExportLoadedByARelativeNameFindsItselfAfterTheFolderChanges)
{
    const auto path = write ("Relative.so",
                             effectShell + halfGain() + recordBytes (VemraPluginIdentity::makeEffect ("Half Gain")));
    const auto elsewhere = folder.path() / "elsewhere";
    std::filesystem::create_directories (elsewhere);
    const auto before = std::filesystem::current_path();

    // Loaded by a relative name in one folder, then entered from another, so the export must find
    // its own file by more than the name it was loaded by. The folder is put back before any
    // ASSERT can leave the test elsewhere.
    std::filesystem::current_path (folder.path());
    void* module = ::dlopen ("./Relative.so", RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path (elsewhere);
    Vst2::AEffect* effect = nullptr;
    if (module != nullptr)
        if (auto* entry = reinterpret_cast<Vst2::AEffect* (*) (Vst2::audioMasterCallback)> (
                ::dlsym (module, "VSTPluginMain")))
            effect = entry (answerVersionOnly);
    std::filesystem::current_path (before);

    ASSERT_NE (module, nullptr) << ::dlerror();
    EXPECT_NE (effect, nullptr);
    if (effect != nullptr)
    {
        char name[Vst2::kVstMaxEffectNameLen + 1] = {};
        effect->dispatcher (effect, Vst2::effGetEffectName, 0, 0, name, 0.0f);
        EXPECT_STREQ (name, "Half Gain");
        effect->dispatcher (effect, Vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    ::dlclose (module);
}

TEST_F (ExportShellTest, AShellWithoutAWholeSoundAndRecordGivesNoPluginAndSaysWhyInOneLine)
{
    const auto& sound = halfGain();
    const auto effectRecord = recordBytes (VemraPluginIdentity::makeEffect ("Half Gain"));
    const auto synthRecord = recordBytes (VemraPluginIdentity::makeSynth ("Half Gain"));

    const struct
    {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        { "a bare shell", effectShell, "Effect Plugin: no plug-in: " },
        { "a stripped export", effectShell + sound, "carries no identity record" },
        { "a sound missing a byte", effectShell + sound.substr (0, sound.size() - 1) + effectRecord, "lie between" },
        { "no sound", effectShell + effectRecord, "no built sound" },
        { "a synth's record", effectShell + sound + synthRecord, "of a synth, but this shell plays an effect" },
        { "an effect in the synth shell", synthShell + sound + synthRecord, "Synth Plugin: no plug-in: " },
        { "a whole library that is no sound", effectShell + built ("plugin/fixtures/NoSound.cpp") + effectRecord,
          "its built sound could not be loaded: it exports no getVersion" },
    };

    // Numbering gives each case its own file, Export1.so, Export2.so and so on.
    int number = 0;
    for (const auto& entry : cases)
    {
        const auto path = write ("Export" + std::to_string (++number) + ".so", entry.bytes);
        ::testing::internal::CaptureStderr();
        bool created = true;
        {
            // The braces destroy the host before the capture ends, so anything printed on teardown
            // is counted too.
            TestSupport::Vst2TestHost host (path);
            created = host.hasEffect();
        }
        const auto said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE (created) << entry.what;
        EXPECT_NE (said.find (entry.line), std::string::npos) << entry.what << ": " << said;
        // Exactly one newline: the whole refusal must be one line.
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), 1) << entry.what << ": " << said;
    }
}

TEST_F (ExportShellTest, EffectBelmorAndTwoExportsShareAHostEachPlayingItsOwnAndKeepingItsOwnFaults)
{
    // Effect Belmor plays the user's default effect, loaded as it is created.
    const auto home = folder.path() / "home";
    const auto defaultEffect = home / "Documents" / "Vemra Projects" / "build" / "MyEffect.so";
    std::filesystem::create_directories (defaultEffect.parent_path());
    // The built HalfGain becomes the default effect that Effect Belmor loads under this home.
    std::filesystem::copy_file (write ("MyEffect.so", halfGain()), defaultEffect);

    const auto halfPath = write (
        "Half Gain.so", effectShell + halfGain() + recordBytes (VemraPluginIdentity::makeEffect ("Half Gain")));
    // Built with -DFAULTS, which the cache keeps apart from the plain HalfGain, and named in its
    // own record.
    const auto faultingPath = write ("Fault On Demand.so",
                                     effectShell + built ("plugin/fixtures/HalfGain.cpp", { "-DFAULTS" })
                                         + recordBytes (VemraPluginIdentity::makeEffect ("Fault On Demand")));

    // The child ends in the handler its host installed first, from a fault outside every guard.
    const std::string childCase = "SharesAHostWithEffectBelmor";
    // 42 is hostsOwnHandler's exit code, so the child ended in the handler installed first. The
    // mark shows that every check before the final fault passed.
    EXPECT_EQ (childEnd (childCase, home, halfPath.string() + "\n" + faultingPath.string()), 42);
    EXPECT_TRUE (std::filesystem::exists (passedMark (childCase)));
}

TEST_F (ExportShellTest, ASoundTheSystemsLoaderRefusesIsNamedByTheExportsFileNotByItsDescriptor)
{
    // A payload whose library lost the value it reads after it was linked.
    const auto libraries = folder.path() / "libraries";
    std::filesystem::create_directories (libraries);
    const auto stub = libraries / "libvemrastub.so";
    const auto fixtures = TestSupport::sourceFolder() / "tests" / "plugin" / "fixtures";
    // The stub is built with its value and the payload links against it, with an rpath to its
    // folder. The stub is then rebuilt without the value, so loading the payload fails on an
    // undefined symbol.
    const auto withValue = TestSupport::buildSound ({ { fixtures / "StubLibrary.cpp" }, {}, { "-DWITH_VALUE" }, stub });
    ASSERT_EQ (withValue.exitCode, 0) << withValue.output;
    const auto payload = folder.path() / "NeedsStub.so";
    const auto linked = TestSupport::buildSound (
        { { fixtures / "NeedsStub.cpp" },
          {},
          { "-L" + libraries.string(), "-lvemrastub", "-Wl,-rpath," + libraries.string() },
          payload });
    ASSERT_EQ (linked.exitCode, 0) << linked.output;
    std::filesystem::remove (stub);
    const auto withoutValue = TestSupport::buildSound ({ { fixtures / "StubLibrary.cpp" }, {}, {}, stub });
    ASSERT_EQ (withoutValue.exitCode, 0) << withoutValue.output;

    const auto path = write ("Needs Stub.so",
                             effectShell + readBytes (payload)
                                 + recordBytes (VemraPluginIdentity::makeEffect ("Needs Stub")));
    ::testing::internal::CaptureStderr();
    bool created = true;
    {
        TestSupport::Vst2TestHost host (path);
        created = host.hasEffect();
    }
    const auto said = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE (created);
    const std::string refusal = path.string() + ": undefined symbol: vemraStubValue";
    // Every line of the refusal must name the export's file, and no text may contain "/fd/", the
    // form of a path through a descriptor.
    EXPECT_NE (said.find ("Error loading " + path.string() + ": " + refusal), std::string::npos) << said;
    EXPECT_NE (said.find ("Could not load library (" + path.string() + "): Error " + refusal), std::string::npos)
        << said;
    EXPECT_NE (said.find ("Effect Plugin: no plug-in: " + path.string() + ": its built sound could not be loaded"),
               std::string::npos)
        << said;
    EXPECT_EQ (said.find ("/fd/"), std::string::npos) << said;
}

// The cases ExportShellTest runs in a child with its own HOME; each marks that it passed.
void markPassed()
{
    // Writes the mark, one byte, only while the current test has no failure.
    if (! ::testing::Test::HasFailure())
        std::ofstream (std::getenv ("VEMRA_SHELL_CHILD_PASSED")).put ('y');
}

TEST (ExportShellChild, DISABLED_CreatesTheDefaultEffect)
{
    // Constructing the plug-in under the child's HOME loads the default effect, which is what
    // leaves the marker.
    Engine::EffectPlugin effect;
    EXPECT_TRUE (effect.isLoaded());
    markPassed();
}

TEST (ExportShellChild, DISABLED_ScansTheExport)
{
    {
        // The host is opened and resumed inside the braces and destroyed before the mark is
        // written, so teardown is part of what passes.
        TestSupport::Vst2TestHost host (std::getenv ("VEMRA_SHELL_CHILD_ARGUMENT"));
        ASSERT_TRUE (host.hasEffect());
        host.open();
        host.resume();
    }
    markPassed();
}
// Through a volatile pointer, the null store cannot be folded away or moved.
volatile int* volatile nowhere = nullptr;

// Kept out of line and out of every sanitizer, so the store reaches a real SIGSEGV rather than a
// sanitizer's report.
__attribute__ ((noinline, no_sanitize ("address", "thread", "undefined"))) void writeThroughNull() { *nowhere = 1; }

// Uses only write and _exit, both async-signal-safe; 42 is the code the parent expects.
void hostsOwnHandler (int, siginfo_t*, void*)
{
    const char text[] = "the host's handler got the fault\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, sizeof (text) - 1);
    ::_exit (42);
}

TEST (ExportShellChild, DISABLED_SharesAHostWithEffectBelmor)
{
    // The host's crash handler, installed before any plug-in's.
    struct sigaction hosts = {};
    hosts.sa_sigaction = hostsOwnHandler;
    hosts.sa_flags = SA_SIGINFO;
    ::sigaction (SIGSEGV, &hosts, nullptr);

    // The parent passes two paths split by a newline: the half-gain export first, the faulting one
    // second.
    const std::string argument = std::getenv ("VEMRA_SHELL_CHILD_ARGUMENT");
    const auto split = argument.find ('\n');
    ASSERT_NE (split, std::string::npos);

    TestSupport::Vst2TestHost belmor (TestSupport::binaryFolder() / "plugins" / "Effect Belmor.so");
    TestSupport::Vst2TestHost half (argument.substr (0, split));
    TestSupport::Vst2TestHost faulting (argument.substr (split + 1));
    ASSERT_TRUE (belmor.hasEffect() && half.hasEffect() && faulting.hasEffect());
    EXPECT_EQ ((std::uint32_t) belmor.uniqueId(), 0x4546504Cu); // 'EFPL'
    EXPECT_EQ ((std::uint32_t) half.uniqueId(), VemraPluginIdentity::makeEffect ("Half Gain").id);
    EXPECT_EQ ((std::uint32_t) faulting.uniqueId(), VemraPluginIdentity::makeEffect ("Fault On Demand").id);

    // Each is prepared to play, and Effect Belmor once more after the exports, as a host
    // that restarts its engine does: each preparation puts the guards back in front.
    for (auto* host : { &belmor, &half, &faulting })
    {
        host->open();
        host->setSampleRate (44100.0f);
        host->setBlockSize (512);
        host->resume();
    }
    belmor.suspend();
    belmor.resume();

    // Each export gets its own gain: 0.25 for the half-gain export and 1.0 for the faulting one,
    // before it is asked to fault.
    half.setParameter (0, 0.25f);
    faulting.setParameter (0, 1.0f);
    expectScaled (belmor, 0.5f, 256);
    expectScaled (half, 0.25f, 256);
    expectScaled (faulting, 1.0f, 256);

    // The export's own guard takes its sound's fault, whichever plug-in's handler is in front,
    // and its report names it; the others play on.
    ::testing::internal::CaptureStdout();
    // With parameter 1 at 1.0 the FAULTS build faults while processing, as the report checked
    // below requires.
    faulting.setParameter (1, 1.0f);
    faulting.process (ramp (256, 0.9f), 256);
    expectScaled (belmor, 0.5f, 256);
    expectScaled (half, 0.25f, 256);
    // Closed before the capture ends, so the crash report is read whole.
    faulting.close();
    const auto said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE (said.find ("Crash in MyEffect::process() function (Fault On Demand)"), std::string::npos) << said;
    expectScaled (belmor, 0.5f, 256);

    // Marked before the final fault, because the child never returns from it.
    markPassed();
    // This store is outside every guard, so only the host's own handler can end the process, with
    // code 42.
    writeThroughNull();
    // Reached only if the fault did not end the process.
    ADD_FAILURE() << "the fault outside every guard went nowhere";
}
} // namespace

#endif
