// The probe of built Sound mini-plugins through the real Vemra Tarpo program: each sound of
// the table, built by clang++-14, gives its metadata JSON (read back by Python's json) or
// its exact error, the program survives every one and prints nothing on standard output.
#include "tool/probe/MiniPluginProbe.h"

#include "support/DecimalCommaLocale.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"
#include "ProbedSounds.h"
#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

// Opens in binary mode so the bytes come back untranslated, which the byte-identical comparison in
// the decimal-comma test depends on; a file that cannot be opened gives an empty string.
std::string readWhole (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

/** "same" when Python's json reads the file and the expected text as equal values (compared
    in its own canonical text, so that false and 0 differ), else what it read. */
std::string comparedByPython (const fs::path& file, const std::string& expected)
{
    // Both sides are parsed and dumped again with sorted keys, so key order and line breaks in the
    // table's JSON do not matter, while json.dumps still writes false and 0 differently and floats
    // by their shortest repr, so 0.10000000149011612 must match the float the tool wrote.
    const char* script = "import json, sys\n"
                         "a = json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), sort_keys=True)\n"
                         "b = json.dumps(json.loads(sys.argv[2]), sort_keys=True)\n"
                         "print('same' if a == b else a, end='')\n";
    // The file path and the expected text travel as arguments rather than inside the script, so
    // the quotes in the JSON need no escaping; print uses end='' so a match is exactly "same".
    return TestSupport::runTool ({ "python3", "-c", script, file.string(), expected }).output;
}

// The adapters give every control its key, scope and canonical index.
const std::string levelDial = R"({"canonical":0,"initial":0.5,"input":false,"key":"root/Level/0","max":1,"min":0,
    "name":"Level","options":[],"scope":"root","scopeSize":1,"scopeStart":0,"size":[-1,-1,-1,-1],"type":1})";

// In the metadata-version-0 case these controls come back verbatim, with real sizes and no key,
// scope or canonical index.
const std::string handControls =
    R"([{"initial":0.5,"max":1,"min":0,"name":"Level","options":[],"size":[10,20,30,40],"type":1},
    {"initial":0,"max":2,"min":0,"name":"Wave","options":["Sine","Saw","Square"],"size":[10,20,30,40],"type":5}])";
// A single group covering both hand controls: it starts at control 0 and is 2 long.
const std::string handGroups = R"([{"length":2,"name":"Tone","size":[1,2,3,4],"start":0}])";

// Exactly one of json and error is filled in for each case; the test picks its branch by whether
// error is empty.
struct Case
{
    const char* what;
    ProbedSounds::Recipe recipe;
    std::string json;  // the metadata, when the probe succeeds
    std::string error; // the exact error, when it fails
};

// Cases run in order and each is built into its own library. Float metadata comes through widened
// to double, so 0.1f reads 0.10000000149011612. In the alias case the sixth control repeats
// canonical 2 under key "control/Shared@1" with scopeStart 5. "11 control groups and 4 channels"
// expects the channel error, so the channel count is checked before the group count. The TROUBLE=4
// case expects the same metadata as "mono" and an empty standard output.
const Case cases[] = {
    { "mono",
      { "VSound", "Troubled", {} },
      R"({"channels":1,"controls":[)" + levelDial + R"(],"groups":[],"presets":[]})" },
    { "stereo with a menu of three options",
      { "VSound", "Menus", {} },
      R"({"channels":2,"groups":[],"presets":[],"controls":[
          {"canonical":0,"initial":0.10000000149011612,"input":false,"key":"root/Level/0","max":1,"min":0,"name":"Level",
           "options":[],"scope":"root","scopeSize":2,"scopeStart":0,"size":[-1,-1,-1,-1],"type":1},
          {"canonical":1,"initial":0,"input":false,"key":"root/Wave/0","max":2,"min":0,"name":"Wave",
           "options":["Sine","Saw","Square"],"scope":"root","scopeSize":2,"scopeStart":0,"size":[-1,-1,-1,-1],"type":5}]})" },
    { "presets, keys, scopes and an alias",
      { "VSound", "Level", {} },
      R"({"channels":1,"groups":[],"controls":[
          {"canonical":0,"initial":0.5,"input":false,"key":"root/Level/0","max":1,"min":0,"name":"Level","options":[],
           "scope":"root","scopeSize":6,"scopeStart":0,"size":[-1,-1,-1,-1],"type":1},
          {"canonical":1,"initial":0,"input":false,"key":"root/Heard/0","max":100,"min":-100,"name":"Heard","options":[],
           "scope":"root","scopeSize":6,"scopeStart":0,"size":[-1,-1,-1,-1],"type":6},
          {"canonical":2,"initial":0.25,"input":false,"key":"control/Shared","max":1,"min":0,"name":"Shared","options":[],
           "scope":"control/Shared","scopeSize":1,"scopeStart":2,"size":[-1,-1,-1,-1],"type":1},
          {"canonical":3,"initial":0,"input":false,"key":"root/Preset/0","max":1000,"min":-1000,"name":"Preset",
           "options":[],"scope":"root","scopeSize":6,"scopeStart":0,"size":[-1,-1,-1,-1],"type":6},
          {"canonical":4,"initial":0.125,"input":true,"key":"root/Input/0","max":1,"min":0,"name":"Input","options":[],
           "scope":"root","scopeSize":6,"scopeStart":0,"size":[-1,-1,-1,-1],"type":1},
          {"canonical":2,"initial":0.25,"input":false,"key":"control/Shared@1","max":1,"min":0,"name":"Shared",
           "options":[],"scope":"control/Shared@1","scopeSize":1,"scopeStart":5,"size":[-1,-1,-1,-1],"type":1}],
        "presets":[{"name":"Loud","values":[1,0,0.75,0,0.8999999761581421,0.75]},{"name":"Quiet","values":[0.125]}]})" },
    { "metadata version 0",
      { "", "", { "-DMETADATA_VERSION=0" } },
      R"({"channels":1,"controls":)" + handControls + R"(,"groups":)" + handGroups
          + R"(,"presets":[{"name":"Only","values":[0.25,1]}]})" },
    { "a preset count without preset names",
      { "", "", { "-DNO_PRESET_NAMES" } },
      R"({"channels":1,"groups":)" + handGroups + R"(,"presets":[],"controls":[
          {"initial":0.5,"max":1,"min":0,"name":"Level","options":[],"size":[10,20,30,40],"type":1,
           "key":"level","scope":"root","scopeStart":0,"scopeSize":2},
          {"initial":0,"max":2,"min":0,"name":"Wave","options":["Sine","Saw","Square"],"size":[10,20,30,40],"type":5,
           "key":"","scope":"root","scopeStart":0,"scopeSize":2}]})" },
    { "one that prints while it is created",
      { "VSound", "Troubled", { "-DTROUBLE=4" } },
      R"({"channels":1,"controls":[)" + levelDial + R"(],"groups":[],"presets":[]})" },
    { "4 channels", { "", "", { "-DCHANNELS=4" } }, {}, "Unsupported Sound channel count: it has 4 channels" },
    { "200 controls",
      { "", "", { "-DCONTROLS=200" } },
      {},
      "Invalid original controls: it declares 200 controls (at most 128)" },
    { "129 options",
      { "", "", { "-DOPTIONS=129" } },
      {},
      "Invalid menu options: control 1 has 129 options (at most 128)" },
    { "a minimum of minus infinity",
      { "", "", { "-DMINIMUM=(-std::numeric_limits<float>::infinity())" } },
      {},
      "Non-finite control metadata: control 0 has a range or initial value that is not finite" },
    { "11 control groups and 4 channels",
      { "", "", { "-DGROUPS=11", "-DCHANNELS=4" } },
      {},
      "Unsupported Sound channel count: it has 4 channels" },
    { "11 control groups",
      { "", "", { "-DGROUPS=11" } },
      {},
      "Invalid control groups: it declares 11 control groups (at most 10)" },
    { "an effect", { "VEffect", "Gain", {} }, {}, "Missing Sound ABI function: soundCreate" },
    { "creation that faults",
      { "VSound", "Troubled", { "-DTROUBLE=1" } },
      {},
      "Could not instantiate original Sound: it ended with signal 11 (Segmentation fault)" },
    { "creation that calls exit(0)",
      { "VSound", "Troubled", { "-DTROUBLE=3" } },
      {},
      "Could not instantiate original Sound: it exited with code 0" },
};

// Each test gets a fresh temporary folder that holds every library it builds and every file it
// writes.
class MiniPluginProbeTest : public testing::Test
{
protected:
    // A failed build is reported with EXPECT, not ASSERT, so the test continues with an empty path
    // and the probe then fails on that case with its own message; the compiler's output is
    // attached to the failure.
    fs::path build (const ProbedSounds::Recipe& recipe, const std::string& name)
    {
        std::string printed;
        const auto built = ProbedSounds::build (recipe, folder.path(), name, &printed);
        EXPECT_FALSE (built.empty()) << printed;
        return built;
    }

    TestSupport::TemporaryFolder folder { "probe-test" };
};
} // namespace

// Runs the real program once per case, in a separate process, so a sound that faults or calls exit
// ends only that run.
TEST_F (MiniPluginProbeTest, EachSoundGivesItsMetadataOrItsErrorAndTheToolSurvivesWithNothingOnStandardOutput)
{
    // Pre-incremented, so the first case builds Sound1.so and writes sound1.json; a distinct name
    // per case keeps an earlier output file from deciding a later fs::exists check.
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto library = build (c.recipe, "Sound" + std::to_string (++number));
        const auto output = folder.path() / ("sound" + std::to_string (number) + ".json");

        // The "inspect" verb takes the library and the path of the JSON file to write.
        const auto run = ToolTests::runTarpo ({ "inspect", library.string(), output.string() });
        // Checked in both branches: even a failing sound must not print on standard output.
        EXPECT_EQ (run.standardOutput, "");

        if (c.error.empty())
        {
            EXPECT_EQ (run.exitCode, 0) << run.standardError;
            EXPECT_EQ (run.standardError, "");
            // Compared through Python's json rather than as strings, so formatting differences do
            // not count but value differences do.
            EXPECT_EQ (comparedByPython (output, c.json), "same");
        }
        else
        {
            // A failure is exit code 1 with exactly the error text and one newline on standard
            // error.
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_EQ (run.standardError, c.error + "\n");
            // A failed probe must leave no output file at all.
            EXPECT_FALSE (fs::exists (output)) << "no half-written file";
        }
    }
}

// Calls the probe in-process with a limit of 1500, which the message reports as 1.5 s.
TEST_F (MiniPluginProbeTest, ASoundThatNeverFinishesItsCreationIsGivenUpAfterTheTimeLimit)
{
    const auto library = build ({ "VSound", "Troubled", { "-DTROUBLE=2" } }, "Hangs");
    // failureOf returns the text of the exception the lambda throws.
    EXPECT_EQ (ToolTests::failureOf ([&] { Tarpo::probeMiniPlugin (ToolTests::asFile (library), 1500); }),
               "Could not instantiate original Sound: no answer in 1.5 s");
}

// Two load failures: a file that exists but holds plain text, and a path with no file.
TEST_F (MiniPluginProbeTest, LibrariesThatCannotBeLoadedSayWhyNamingTheFile)
{
    const auto notALibrary = folder.path() / "NotALibrary.so";
    std::ofstream (notALibrary) << "not an ELF file";
    const auto missing = folder.path() / "Missing.so";

    const auto refused = ToolTests::failureOf ([&] { Tarpo::probeMiniPlugin (ToolTests::asFile (notALibrary)); });
    // rfind with position 0 is a starts-with test; everything after the file name, the loader's
    // own reason, is left unchecked.
    EXPECT_EQ (refused.rfind ("Could not load original Sound mini-plugin: " + notALibrary.string(), 0), 0u) << refused;

    const auto absent = ToolTests::failureOf ([&] { Tarpo::probeMiniPlugin (ToolTests::asFile (missing)); });
    // For the missing file only the prefix is fixed, and the path may appear anywhere after it.
    EXPECT_EQ (absent.rfind ("Could not load original Sound mini-plugin: ", 0), 0u) << absent;
    EXPECT_NE (absent.find (missing.string()), std::string::npos) << absent;
}

TEST_F (MiniPluginProbeTest, InspectingTwiceWritesByteIdenticalFilesAlsoUnderADecimalCommaLocale)
{
    const auto library = build ({ "VSound", "Level", {} }, "Level");
    const auto first = folder.path() / "first.json";
    const auto second = folder.path() / "second.json";
    // The first file is written by a separate process before this process switches locale.
    ASSERT_EQ (ToolTests::runTarpo ({ "inspect", library.string(), first.string() }).exitCode, 0);

    // In this process, where a number formatted by the locale would get a comma.
    TestSupport::DecimalCommaLocale locale;
    // ASSERT stops the test here with the reason when no decimal-comma locale can be set, since
    // the comparison would prove nothing.
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();
    // The second file is written in this process, under the comma locale.
    Tarpo::inspectMiniPlugin (ToolTests::asFile (library), ToolTests::asFile (second));

    const auto text = readWhole (first);
    // The alias's preset value 0.9f must appear with all its digits and a dot; the second file
    // must then equal it byte for byte.
    EXPECT_NE (text.find ("0.89999997615814208984"), std::string::npos) << text;
    EXPECT_EQ (readWhole (second), text);
}
