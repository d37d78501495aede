// Exports loaded where a user's host loads them: by a VST2 host program of its own
// (vemra-vst2-host, which carries nothing of the product), in a child process whose HOME and
// XDG folders are fresh and hold no projects or data folder, from a copy placed elsewhere
// under another name. What the host is told, what it hears and what it keeps must all come
// from the file alone.
#include "PluginIdentity.h"
#include "ExportBytes.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "workspace/build/PluginExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>

// Checks that an exported plug-in works on its own: a separate VST2 host program loads it in a
// child process as a fresh user, and the test reads what that host reports, plays and saves. The
// fixture compiles each fixture sound once and builds an export from shell bytes, sound bytes and
// an identity record. It copies the export elsewhere under a new name and deletes the first file.
// runHost then starts the host with a list of commands in the environment of a FreshUser. It
// captures stdout and stderr into files, and HostRun splits them into tab-separated fields by key.
// environ is read by FreshUser::environment to pass on a few of this process's variables.
extern char** environ;

#if defined(VEMRA_EFFECT_SHELL) && defined(VEMRA_SYNTH_SHELL) && defined(VEMRA_VST2_HOST_PROGRAM)

namespace
{
namespace fs = std::filesystem;
using ExportBytes::readBytes;
using ExportBytes::recordBytes;
using Samples = std::vector<float>;

// Result of one host run: status is the child's exit code, or 128 plus the signal number when a
// signal ended it. output and errors hold the child's captured stdout and stderr.
struct HostRun
{
    // Stays -1 only when posix_spawn failed, because runHost then returns before waiting.
    int status = -1;
    std::string output, errors;

    // The fields of the printed lines whose first field is key, one vector per line.
    std::vector<std::vector<std::string>> lines (const std::string& key) const
    {
        std::vector<std::vector<std::string>> found;
        std::istringstream in (output);
        for (std::string line; std::getline (in, line);)
        {
            std::vector<std::string> fields;
            std::istringstream split (line);
            for (std::string field; std::getline (split, field, '\t');)
                fields.push_back (field);
            // For example, the line "parameter\t0\tGain\t0.5" under key "parameter" gives {"0",
            // "Gain", "0.5"}, so callers index the fields after the key. Blank lines give no
            // fields and are skipped.
            if (! fields.empty() && fields[0] == key)
                found.emplace_back (fields.begin() + 1, fields.end());
        }
        return found;
    }

    std::string value (const std::string& key) const
    {
        const auto found = lines (key);
        // A key printed twice, never, or with several fields gives a marker text instead of a
        // guess. An EXPECT_EQ on it then fails and shows which key was wrong.
        return found.size() == 1 && found[0].size() == 1 ? found[0][0] : "<" + key + " not printed once>";
    }
};

// A user account as a freshly made one looks: a HOME and XDG folders of its own, nothing in
// them, so no projects folder and no data folder of ours.
class FreshUser
{
public:
    FreshUser()
    {
        fs::create_directories (home());
        for (const char* name : { "config", "data", "cache", "state", "runtime" })
            fs::create_directories (root.path() / "xdg" / name);
        // XDG_RUNTIME_DIR must be owned by the user and reachable by no one else, so it is
        // narrowed to owner-only permissions.
        fs::permissions (root.path() / "xdg" / "runtime", fs::perms::owner_all);
    }

    std::vector<std::string> environment() const
    {
        const auto xdg = root.path() / "xdg";
        // PATH is fixed to the system folders, and no other variable of the test's environment
        // passes except those matched below. The Documents folder is named but never created.
        std::vector<std::string> variables { "PATH=/usr/bin:/bin",
                                             "HOME=" + home().string(),
                                             "XDG_CONFIG_HOME=" + (xdg / "config").string(),
                                             "XDG_DATA_HOME=" + (xdg / "data").string(),
                                             "XDG_CACHE_HOME=" + (xdg / "cache").string(),
                                             "XDG_STATE_HOME=" + (xdg / "state").string(),
                                             "XDG_RUNTIME_DIR=" + (xdg / "runtime").string(),
                                             "XDG_DOCUMENTS_DIR=" + (home() / "Documents").string() };
        // A sanitizer's settings (its suppressions among them) follow the test's, and so does
        // the display, as a user's session has one: without it JUCE in the export falls back to
        // ":0.0", which here may be another test's display, gone before the host ends.
        for (char** variable = environ; *variable != nullptr; ++variable)
            for (const char* prefix :
                 { "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS=", "DISPLAY=" })
                if (std::strncmp (*variable, prefix, std::strlen (prefix)) == 0)
                    variables.emplace_back (*variable);
        return variables;
    }

    // Every folder or file below the account whose name is one of ours.
    std::vector<fs::path> oursBelow() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator (root.path()))
        {
            const auto name = entry.path().filename().string();
            // Matching goes by name only and is case-sensitive: the two exact names, or any name
            // containing lowercase "vemra". The walk covers both home and the XDG folders.
            if (name == "Vemra Projects" || name == "Vemra Works" || name.find ("vemra") != std::string::npos)
                found.push_back (entry.path());
        }
        return found;
    }

    fs::path home() const { return root.path() / "home"; }

private:
    TestSupport::TemporaryFolder root { "fresh-user" };
};

class IndependentHostTest : public ::testing::Test
{
protected:
    // Function statics keep one build folder and one byte cache per test program, so every test
    // naming the same fixture reuses a single compile. An empty entry counts as not built, so a
    // failed build is tried again on the next call.
    static const std::string& built (const std::string& fixture)
    {
        static TestSupport::TemporaryFolder buildFolder { "independent-host-sounds" };
        static std::map<std::string, std::string> sounds;
        auto& bytes = sounds[fixture];
        if (bytes.empty())
        {
            // "plugin/fixtures/HalfGain.cpp" becomes "HalfGain.so" in the shared build folder.
            const auto output = buildFolder.path() / (fs::path (fixture).stem().string() + ".so");
            const auto result = TestSupport::buildSound (
                { { TestSupport::sourceFolder() / "tests" / fixture }, {}, {}, output });
            EXPECT_EQ (result.exitCode, 0) << result.output;
            bytes = readBytes (output);
        }
        return bytes;
    }

    // The export as the export writes it, then copied into another folder under another
    // name, the first file gone: a host has only the copy.
    fs::path exportElsewhere (const std::string& shell, const std::string& sound,
                              const VemraPluginIdentity::Footer& record, const std::string& newName) const
    {
        const auto made = folder.path() / "build" / "Exported.so";
        fs::create_directories (made.parent_path());
        // The export is the shell, then the sound, then the record, in that order, so the record
        // ends the file.
        const auto bytes = shell + sound + recordBytes (record);
        std::ofstream (made, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
        const auto copy = folder.path() / "elsewhere" / "plug-ins" / newName;
        fs::create_directories (copy.parent_path());
        fs::copy_file (made, copy);
        // Removing the first file means nothing the host does can rely on the first path or name.
        fs::remove (made);
        return copy;
    }

    // The export as the product makes it: the installer delivers the shells into a projects
    // folder of this process's own, and the export joins the stripped shell to the build.
    // Then copied elsewhere, as exportElsewhere() does.
    fs::path exportFromTheInstalledShell (const std::string& sound, const juce::String& name,
                                          const std::string& newName) const
    {
        // Lives until the function returns, so both installToolchain and getProjectsFolder run
        // while it exists. The copied export returned below does not depend on it.
        TestSupport::TemporaryHome home;
        const auto installed = Toolchain::installToolchain();
        EXPECT_TRUE (installed.succeeded()) << installed.error;

        const auto build = folder.path() / "build" / "Sound.so";
        fs::create_directories (build.parent_path());
        std::ofstream (build, std::ios::binary).write (sound.data(), (std::streamsize) sound.size());

        Code::PluginExport::Request request;
        request.kind = Code::PluginExport::Kind::effect;
        request.name = name;
        request.build = juce::File (build.string());
        request.shell = Toolchain::getProjectsFolder().getChildFile ("build").getChildFile ("Effect Plugin.so");
        // Written at the same path exportElsewhere uses, then moved out by the same
        // copy-and-remove steps.
        request.destination = juce::File ((folder.path() / "build" / "Exported.so").string());
        // Delivered without the built shell's debug information.
        EXPECT_LT (request.shell.getSize(), (juce::int64) effectShell.size());
        const auto outcome = Code::PluginExport::write (request);
        EXPECT_TRUE (outcome.written) << outcome.message;

        const auto copy = folder.path() / "elsewhere" / "plug-ins" / newName;
        fs::create_directories (copy.parent_path());
        // Copied before removal, so the returned file is the only export left.
        fs::copy_file (folder.path() / "build" / "Exported.so", copy);
        fs::remove (folder.path() / "build" / "Exported.so");
        return copy;
    }

    // Runs vemra-vst2-host with the commands as the user, with only the user's environment.
    HostRun runHost (const FreshUser& user, const std::vector<std::string>& commands) const
    {
        // Counts runs across the whole test program, so several runs within one test never
        // overwrite each other's captured output files.
        static int runs = 0;
        const auto outputFile = folder.path() / ("run" + std::to_string (++runs) + ".out");
        const auto errorFile = folder.path() / ("run" + std::to_string (runs) + ".err");

        std::vector<std::string> arguments { VEMRA_VST2_HOST_PROGRAM };
        arguments.insert (arguments.end(), commands.begin(), commands.end());
        const auto variables = user.environment();
        // Builds a null-terminated pointer list into the strings, as posix_spawn needs for argv
        // and envp. The strings must outlive the call; arguments and variables are locals, so they
        // do.
        const auto pointers = [] (const std::vector<std::string>& strings) {
            std::vector<char*> list;
            for (const auto& text : strings)
                list.push_back (const_cast<char*> (text.c_str()));
            list.push_back (nullptr);
            return list;
        };

        // stdin comes from /dev/null, so the host cannot block on input. stdout and stderr go to
        // the run's files, and the working directory becomes the user's home. addchdir_np is a
        // glibc extension.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen (&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addchdir_np (&actions, user.home().c_str());
        pid_t child = 0;
        // The program path is used as given, with no PATH search. posix_spawn returns an error
        // number instead of setting errno, which is why strerror takes spawned.
        const int spawned = ::posix_spawn (&child, arguments[0].c_str(), &actions, nullptr, pointers (arguments).data(),
                                           pointers (variables).data());
        ::posix_spawn_file_actions_destroy (&actions);

        HostRun run;
        if (spawned != 0)
        {
            run.errors = std::string ("cannot start the host: ") + std::strerror (spawned);
            return run;
        }
        int status = 0;
        // waitpid is retried only when a signal interrupted it; any other failure leaves status at
        // 0.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {}
        // A host killed by SIGSEGV (11) reports 139, as shells do; an exit code of 2 stays 2.
        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.output = readBytes (outputFile);
        run.errors = readBytes (errorFile);
        return run;
    }

    // A block of noise, the same for the same seed, in [-1, 1).
    static Samples noise (size_t samples, std::uint32_t seed)
    {
        Samples values (samples);
        for (auto& value : values)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the 32-bit state, 0 to 16777215, divided by 2^23 give 0 to just
            // under 2, and minus 1 gives [-1, 1). For example, state 0x80000000 gives 8388608 /
            // 8388608 - 1 = 0. Each result is (v - 2^23) / 2^23 with at most 24 significant bits,
            // so it is exact in float.
            value = (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
        }
        return values;
    }

    fs::path writeSamples (const std::string& name, const Samples& samples) const
    {
        const auto path = folder.path() / name;
        // Raw native float bytes with no header, two channels one after the other.
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (samples.data()),
                    (std::streamsize) (samples.size() * sizeof (float)));
        return path;
    }

    Samples readSamples (const fs::path& path) const
    {
        const auto bytes = readBytes (path);
        // Trailing bytes that do not make a whole float are dropped; an empty file gives no
        // samples.
        Samples samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
        return samples;
    }

    // Each output sample is gain times its input exactly (both channels, one after the other).
    static void expectScaled (const Samples& output, const Samples& input, float gain, const std::string& what)
    {
        // ASSERT here returns only from this helper. It stops at the first mismatch, so a bad
        // block reports once rather than once per sample. The comparison is exact against the
        // float product computed here.
        ASSERT_EQ (output.size(), input.size()) << what;
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (output[i], gain * input[i]) << what << ", sample " << i;
    }

    // Read again for each test, since gtest makes a new fixture object per test.
    const std::string effectShell = readBytes (VEMRA_EFFECT_SHELL);
    const std::string synthShell = readBytes (VEMRA_SYNTH_SHELL);
    // Its id is what the host must report for the Half Gain exports.
    const VemraPluginIdentity::Footer halfGainRecord = VemraPluginIdentity::makeEffect ("Half Gain");
    TestSupport::TemporaryFolder folder { "independent-host" };
};

TEST_F (IndependentHostTest, CarriesNothingOfTheProduct)
{
    FreshUser user;
    // The "modules" command makes the host list its loaded shared objects without loading any
    // export.
    const auto run = runHost (user, { "modules" });
    ASSERT_EQ (run.status, 0) << run.errors;

    const auto modules = run.lines ("module");
    EXPECT_FALSE (modules.empty()) << "no shared object listed: " << run.output;
    for (const auto& module : modules)
    {
        ASSERT_EQ (module.size(), 1u);
        const auto name = fs::path (module[0]).filename().string();
        EXPECT_TRUE (
            name.starts_with ("libc.so") || name.starts_with ("libm.so") || name.starts_with ("libdl.so")
            || name.starts_with ("libstdc++.so") || name.starts_with ("libgcc_s.so") || name.starts_with ("ld-linux")
            || name.starts_with ("linux-vdso") || name.starts_with ("libpthread.so") || name.starts_with ("libasan.so")
            || name.starts_with ("libubsan.so") || name.starts_with ("libtsan.so") || name.starts_with ("librt.so"))
            << module[0] << " is loaded into the host";
    }

    // Nothing of ours linked in statically either: no symbol of a product namespace.
    const auto program = readBytes (VEMRA_VST2_HOST_PROGRAM);
    // Itanium mangling writes a nested name's namespace as its length and name, so "N4juce" starts
    // any symbol inside juce. The search runs over the raw file bytes, so any occurrence fails the
    // test.
    for (const char* mangled : { "N4juce", "N6Engine", "N8Platform", "N5vemra", "N10MiniPlugin", "N9Toolchain" })
        EXPECT_EQ (program.find (mangled), std::string::npos) << "the host carries symbols of " << mangled;
}

TEST_F (IndependentHostTest, AnEffectExportAnswersItsProjectsNameIdControlsAndPresets)
{
    FreshUser user;
    // Precondition: the fresh account starts with nothing of ours, so the final check shows what
    // loading added.
    ASSERT_EQ (user.oursBelow(), std::vector<fs::path> {});
    // Renamed to "Another Name.so", yet the host must still report "Half Gain": the name has to
    // come from inside the file.
    const auto plugin = exportFromTheInstalledShell (built ("plugin/fixtures/HalfGain.cpp"), "Half Gain",
                                                     "Another Name.so");

    const auto run = runHost (user, { "load", plugin.string(), "describe" });
    ASSERT_EQ (run.status, 0) << run.errors << run.output;

    EXPECT_EQ (run.value ("name"), "Half Gain");
    EXPECT_EQ (run.value ("product"), "Half Gain");
    EXPECT_EQ (run.value ("vendor"), "Vemra Works");
    // The export made through the installer and PluginExport must carry the same id that
    // makeEffect gives for the name.
    EXPECT_EQ (run.value ("id"), std::to_string (halfGainRecord.id));
    EXPECT_EQ (run.value ("inputs"), "2");
    EXPECT_EQ (run.value ("outputs"), "2");
    EXPECT_EQ (run.value ("synth"), "0");
    EXPECT_EQ (run.value ("parameters"), "2");
    // Describe lines hold index, name and value, so the name is at(1) and the value at(2).
    const auto parameters = run.lines ("parameter");
    ASSERT_EQ (parameters.size(), 2u);
    EXPECT_EQ (parameters[0].at (1), "Gain");
    EXPECT_EQ (parameters[1].at (1), "Unused (Hz)");
    // The sound's default, 0.5 of 0 to 1, as the host reads it.
    EXPECT_EQ (std::strtof (parameters[0].at (2).c_str(), nullptr), 0.5f);
    EXPECT_EQ (run.value ("programs"), "3");
    EXPECT_EQ (run.lines ("program"),
               (std::vector<std::vector<std::string>> { { "0", "Half" }, { "1", "Quarter" }, { "2", "Unity" } }));

    // Loading, opening and scanning an export makes no folder of ours for the user.
    EXPECT_EQ (user.oursBelow(), std::vector<fs::path> {});
}

TEST_F (IndependentHostTest, AnEffectExportPlaysHalfItsInputExactlyAtEveryRateAndBlockLength)
{
    const auto plugin = exportElsewhere (effectShell, built ("plugin/fixtures/HalfGain.cpp"), halfGainRecord,
                                         "Half Gain Copy.so");
    // Blocks from one frame to 4096, around the prepared length of 512 and past it.
    const int blocks[] = { 1, 2, 3, 17, 64, 511, 512, 513, 1000, 2048, 4096 };

    for (const char* rate : { "44100", "96000" })
    {
        FreshUser user;
        // Each rate gets its own fresh user and its own host process; within one process the
        // blocks run in order.
        std::vector<std::string> commands { "load", plugin.string(), "open", "rate", rate, "block", "512", "resume" };
        std::vector<Samples> inputs;
        for (const int frames : blocks)
        {
            const auto name = std::string (rate) + "-" + std::to_string (frames);
            // Seeded by the frame count so each block's input differs, with two channels of
            // samples: 17 frames give 34 samples.
            inputs.push_back (noise (2 * (size_t) frames, (std::uint32_t) frames));
            commands.insert (commands.end(),
                             { "process", std::to_string (frames), writeSamples (name + ".in", inputs.back()).string(),
                               (folder.path() / (name + ".out")).string() });
        }

        const auto run = runHost (user, commands);
        ASSERT_EQ (run.status, 0) << run.errors;
        for (size_t block = 0; block < std::size (blocks); ++block)
        {
            const auto name = std::string (rate) + "-" + std::to_string (blocks[block]);
            expectScaled (readSamples (folder.path() / (name + ".out")), inputs[block], 0.5f,
                          std::string ("rate ") + rate + ", block of " + std::to_string (blocks[block]));
        }
    }
}

TEST_F (IndependentHostTest, TheHostsParametersAndProgramsReachTheSound)
{
    FreshUser user;
    const auto plugin = exportElsewhere (effectShell, built ("plugin/fixtures/HalfGain.cpp"), halfGainRecord,
                                         "Controlled.so");
    // Each step's change commands run first, then "get 0" prints the parameter and a block is
    // processed. The expected gain therefore covers both what the host reads back and what it
    // hears.
    const struct
    {
        std::vector<std::string> change;
        float gain;
    } steps[] = {
        { {}, 0.5f },
        { { "set", "0", "0.25" }, 0.25f },
        { { "program", "2" }, 1.0f }, // Unity
        { { "set", "0", "0.125" }, 0.125f },
        { { "program", "1" }, 0.25f }, // Quarter
        { { "program", "0" }, 0.5f },  // Half
        { { "set", "0", "0" }, 0.0f },
    };

    const auto input = writeSamples ("controlled.in", noise (2 * 300, 7));
    std::vector<std::string> commands { "load", plugin.string(), "open", "rate", "48000", "block", "256", "resume" };
    for (size_t step = 0; step < std::size (steps); ++step)
    {
        // The first step has no change, so it checks the sound's default of 0.5.
        commands.insert (commands.end(), steps[step].change.begin(), steps[step].change.end());
        commands.insert (commands.end(),
                         { "get", "0", "process", "300", input.string(),
                           (folder.path() / ("controlled" + std::to_string (step))).string() });
    }
    const auto run = runHost (user, commands);
    ASSERT_EQ (run.status, 0) << run.errors;

    const auto values = run.lines ("parameter");
    // Only the get commands print "parameter" lines here; these carry index then value, so the
    // value is at(1).
    ASSERT_EQ (values.size(), std::size (steps));
    for (size_t step = 0; step < std::size (steps); ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));
        EXPECT_EQ (std::strtof (values[step].at (1).c_str(), nullptr), steps[step].gain);
        expectScaled (readSamples (folder.path() / ("controlled" + std::to_string (step))), readSamples (input),
                      steps[step].gain, "after the change");
    }
}

TEST_F (IndependentHostTest, AChunkFromOneProcessRestoresIdenticalOutputInAnother)
{
    const auto plugin = exportElsewhere (effectShell, built ("plugin/fixtures/HalfGain.cpp"), halfGainRecord,
                                         "Stateful.so");
    const auto input = writeSamples ("state.in", noise (2 * 777, 11));
    const auto chunk = folder.path() / "state.chunk";
    const auto first = folder.path() / "first.out";
    const auto second = folder.path() / "second.out";

    // A value no preset has, after a program change, so only the whole state restores it.
    FreshUser saving;
    // The chunk is saved after processing, so it holds the state the first output was made with.
    const auto saved = runHost (saving,
                                { "load", plugin.string(), "open", "program", "1", "set", "0", "0.375", "resume",
                                  "process", "777", input.string(), first.string(), "save-chunk", chunk.string() });
    ASSERT_EQ (saved.status, 0) << saved.errors;

    FreshUser restoring;
    const auto restored = runHost (restoring,
                                   { "load", plugin.string(), "open", "load-chunk", chunk.string(), "resume", "process",
                                     "777", input.string(), second.string() });
    ASSERT_EQ (restored.status, 0) << restored.errors;

    // Byte-identical output across two processes, each with a fresh user.
    EXPECT_EQ (readBytes (second), readBytes (first));
    // 0.375 differs from program 1's 0.25, so it proves the chunk holds the changed value.
    expectScaled (readSamples (second), readSamples (input), 0.375f, "restored");
}

// The strongest frequency of one channel: the bin of the largest magnitude of a plain
// discrete Fourier transform of the Hann-windowed samples, in Hz.
double peakFrequency (const Samples& samples, double rate)
{
    // Cost is n squared: 4096 frames take about 8 million products per bin sweep. An empty input
    // returns 0.
    const size_t n = samples.size();
    std::vector<double> windowed (n), cosines (n), sines (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The Hann window tapers the ends, so a tone that is not a whole number of cycles spreads
        // less into neighbouring bins.
        windowed[i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n));
        cosines[i] = std::cos (2.0 * M_PI * (double) i / (double) n);
        sines[i] = std::sin (2.0 * M_PI * (double) i / (double) n);
    }

    size_t peak = 0;
    double largest = -1.0;
    // Bin 0 (the DC offset) and bins from n/2 upward are skipped; only frequencies below Nyquist
    // count.
    for (size_t bin = 1; bin < n / 2; ++bin)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // cos(2π·bin·i/n) repeats every n, so one table of n angles serves every bin.
            const size_t turn = (bin * i) % n;
            re += windowed[i] * cosines[turn];
            im -= windowed[i] * sines[turn];
        }
        if (const double power = re * re + im * im; power > largest)
        {
            largest = power;
            peak = bin;
        }
    }
    // For n = 4096 at 44100 Hz, a 440 Hz tone sits at bin 40.87. The peak is bin 41, reported as
    // 441.43 Hz.
    return (double) peak * rate / (double) n;
}

TEST_F (IndependentHostTest, ASynthExportPlaysTheFrequencyOfItsNote)
{
    const auto record = VemraPluginIdentity::makeSynth ("Known Synth");
    const auto plugin = exportElsewhere (synthShell, built ("engine/fixtures/KnownSynth.cpp"), record,
                                         "Some Instrument.so");
    constexpr int frames = 4096;

    const struct
    {
        int key;
        double rate;
    } notes[] = { { 57, 44100.0 }, { 69, 44100.0 }, { 76, 44100.0 }, { 69, 96000.0 }, { 93, 96000.0 } };

    for (const auto& note : notes)
    {
        FreshUser user;
        const auto output = folder.path() / ("note" + std::to_string (note.key));
        // Each note runs in its own fresh user and host process, so no earlier note can still
        // sound.
        const auto run = runHost (user,
                                  { "load", plugin.string(), "describe", "open", "rate",
                                    std::to_string ((int) note.rate), "block", "512", "resume", "note", "0",
                                    std::to_string (note.key), "100", "process", std::to_string (frames), "-",
                                    output.string() });
        ASSERT_EQ (run.status, 0) << run.errors;
        EXPECT_EQ (run.value ("synth"), "1");
        EXPECT_EQ (run.value ("id"), std::to_string (record.id));
        EXPECT_EQ (run.value ("name"), "Known Synth");

        const auto samples = readSamples (output);
        ASSERT_EQ (samples.size(), 2u * frames);
        // The first frames values are the first channel, since the output holds the channels one
        // after the other.
        const Samples left (samples.begin(), samples.begin() + frames);
        // Equal temperament from A4 = 440 Hz; the peak is the bin nearest to it.
        const double expected = 440.0 * std::pow (2.0, (note.key - 69) / 12.0);
        const double binWidth = note.rate / frames;
        // Half a bin of tolerance: at 96000 Hz a bin is 23.44 Hz, and 440 Hz lands on bin 19 at
        // 445.31 Hz, 5.31 away. The 1.0e-9 absorbs rounding when the distance is exactly half a
        // bin.
        EXPECT_LE (std::abs (peakFrequency (left, note.rate) - expected), binWidth / 2.0 + 1.0e-9)
            << "key " << note.key << " at " << note.rate << " Hz";
    }
}

TEST_F (IndependentHostTest, AShellWithoutItsSoundGivesTheHostNoPluginAndSaysWhy)
{
    FreshUser user;
    const auto bare = folder.path() / "elsewhere" / "Bare.so";
    fs::create_directories (bare.parent_path());
    // Only the shell's bytes, with no sound or record appended.
    fs::copy_file (VEMRA_EFFECT_SHELL, bare);

    const auto run = runHost (user, { "load", bare.string(), "describe" });
    // Exit code 2 together with the message is what the test expects when no plug-in can be made.
    EXPECT_EQ (run.status, 2) << run.output;
    EXPECT_NE (run.errors.find ("Effect Plugin: no plug-in: "), std::string::npos) << run.errors;
    // No describe output at all: the host got no plug-in to describe.
    EXPECT_EQ (run.lines ("name").size(), 0u);
}
} // namespace

#endif
