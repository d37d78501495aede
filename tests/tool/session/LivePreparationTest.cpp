// prepare: the proxy source written for a target, the workspace and session record laid out
// beside it, the two builds, and every refusal; then the whole round trip with a game that
// plays the proxy (prepare, install, play, restore).
#include "tool/files/FileHelpers.h"
#include "tool/json/JsonFile.h"
#include "tool/json/SortedJson.h"
#include "tool/session/ProxySource.h"

#include "../ToolTestHelpers.h"
#include "../build/LiveWorkspace.h"
#include "support/DecimalCommaLocale.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using LiveWorkspace::text;

// Fixed head of every generated proxy source. Each helper pair relies on overload ranking: calls
// pass a literal 0, so the int overload wins while its decltype expression compiles. When the
// SDK's controls lack markInput, setMetadata or bindAlias, substitution fails and the long
// overload, which does nothing, is chosen instead. The same proxy text therefore builds against
// SDKs with or without those members.
const char* const prelude = R"(#include <vemra.h>
#include <vemra/tarpo.h>

template<class C> auto markTarpoInput(C& controls, int index, int) -> decltype(controls.markInput(index), void()) { controls.markInput(index); }
template<class C> void markTarpoInput(C&, int, long) {}
template<class C> auto setTarpoMetadata(C& controls, int index, const char* key, const char* scope, int start, int length, bool input, int) -> decltype(controls.setMetadata(index, key, scope, start, length, input), void()) { controls.setMetadata(index, key, scope, start, length, input); }
template<class C> void setTarpoMetadata(C&, int, const char*, const char*, int, int, bool, long) {}
template<class C> auto bindTarpoAlias(C& controls, int index, int canonical, int) -> decltype(controls.bindAlias(index, canonical), void()) { controls.bindAlias(index, canonical); }
template<class C> void bindTarpoAlias(C&, int, int, long) {}

)";

// Fixed tail of every proxy source. Audio goes to link.process with the sample rate cast to float,
// and control and preset events are forwarded to link. The %KIND%, %REF% and %BUFFERS%
// placeholders are filled by closingFor.
const char* const closing = "\t}\n"
                            "\tvoid process(vemra::%KIND%::buffer%REF% buffer) override {\n"
                            "\t\tlink.process(%BUFFERS%, static_cast<float>(vemra::fs), controls);\n"
                            "\t}\n"
                            "\tvoid onControl(int index, float value) override { link.event(index, value); }\n"
                            "\tvoid onPreset(int preset) override { link.preset(preset); }\n"
                            "};\n";

// Mono takes the buffer by reference and passes nullptr as the second channel with buffer.size as
// the length. Stereo passes the left and right data, with the left size as the length.
std::string closingFor (bool mono)
{
    // Each replace substitutes every occurrence of its placeholder. For mono, %KIND% and %REF%
    // together give "vemra::mono::buffer& buffer".
    return juce::String (closing)
        .replace ("%KIND%", mono ? "mono" : "stereo")
        .replace ("%REF%", mono ? "&" : "")
        .replace ("%BUFFERS%",
                  mono ? "buffer.data(), nullptr, buffer.size"
                       : "buffer.left.data(), buffer.right.data(), buffer.left.size")
        .toStdString();
}

std::string contents (const fs::path& file)
{
    // Binary mode keeps the bytes exactly as stored, so SDK copies and restored targets compare
    // byte for byte.
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

/** The proxy source of a mono sound with one slider "Level" (0 to 1, initially 0.5), no
    presets and no groups, its channel files in instances, with the given reference lines. */
std::string levelProxySource (const std::string& instances, const std::string& metadataLines)
{
    // The parts are concatenated in the order the generator emits them: prelude, struct head with
    // the link to the instances folder, control fields, empty presets and groups, then the
    // reference lines, then the mono tail. The instances path is pasted between quotes as given.
    return std::string (prelude) + "struct Level : vemra::mono::Sound {\n" + "\tvemra::Tarpo link { \"" + instances
        + "\" };\n"
        + "\tLevel() {\n"
          "\t\tcontrols.count = 1;\n"
          "\t\tcontrols[0].name = \"Level\";\n"
          "\t\tcontrols[0].type = static_cast<vemra::Control::Type>(4);\n"
          "\t\tcontrols[0].min = 0.0f;\n"
          "\t\tcontrols[0].max = 1.0f;\n"
          "\t\tcontrols[0].initial = 0.5f;\n"
          "\t\tcontrols[0].value = controls[0].initial;\n"
          "\t\tcontrols[0].size = { -1, -1, -1, -1 };\n"
          "\t\tcontrols[0].options.count = 0;\n"
          "\t\tpresets = {\n"
          "\t\t};\n"
          "\t\tcontrols.groups.count = 0;\n"
        + metadataLines + closingFor (true);
}

// Reads JSON text into the juce::var form that generateProxySource and the record checks take.
juce::var parsed (const std::string& json) { return juce::JSON::parse (juce::String (json)); }

// The expected texts follow one rule: nine significant digits, enough to carry any float exactly,
// so 0.1f reads 0.100000001f and 123456789.0f reads 123456792.0f. ".0" is added only when the
// digits would otherwise read as an integer, as in 20000.0f. An exponent form such as 1e+10f gets
// no ".0", and the sign of -0.0 is kept.
TEST (ProxySource, WritesControlMetadataAsFloatLiteralsInAnyLocale)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = { { 0.5f, "0.5f" },
                  { 1.0f, "1.0f" },
                  { -3.0f, "-3.0f" },
                  { 0.1f, "0.100000001f" },
                  { 1e10f, "1e+10f" },
                  { 0.0f, "0.0f" },
                  { -0.0f, "-0.0f" },
                  { 20000.0f, "20000.0f" },
                  { 123456789.0f, "123456792.0f" },
                  { 1e-7f, "1.00000001e-07f" } };
    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::checkControlMetadata (c.value), c.text) << c.text;

    // The C library's locale (what printf and strtod follow) and the C++ global locale
    // (what a stream takes unless told otherwise), both with a decimal comma.
    const TestSupport::DecimalCommaLocale comma;
    // Without the de_DE.UTF-8 locale the decimal-comma half cannot run. The results under the
    // default locale have already been checked above.
    if (! comma.isInEffect())
        GTEST_SKIP() << "no de_DE.UTF-8 locale: " << comma.getProblem();
    // A numpunct facet with a comma decimal point and '.' grouping every three digits. Any
    // formatting that took the global C++ locale would print 20000.0 as "20.000,0" and fail the
    // comparison.
    struct DecimalComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // std::locale::global returns the locale it replaces. The new locale owns the facet allocated
    // here and deletes it when the last copy goes.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new DecimalComma));
    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::checkControlMetadata (c.value), c.text) << c.text << " under de_DE.UTF-8";
    // EXPECT_EQ never returns early, so this restore is always reached once the facet is set.
    std::locale::global (previous);
}

// Infinity in either sign and NaN have no float literal. The message is checked inside the catch
// and then rethrown, so EXPECT_THROW still sees a std::runtime_error.
TEST (ProxySource, RefusesNonFiniteControlMetadata)
{
    for (const float value : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN() })
        EXPECT_THROW (
            {
                try
                {
                    Tarpo::checkControlMetadata (value);
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_STREQ (error.what(), "Non-finite control metadata");
                    throw;
                }
            },
            std::runtime_error);
}

// Quotes and backslashes get a backslash, and control bytes become three-digit octal escapes (tab
// \011, newline \012). An octal escape stops after three digits, so "\0017" is \001 then '7',
// whereas a hex escape would swallow the digit. Characters beyond U+FFFF pass through as their
// UTF-8 bytes. An empty text gives "\"\"".
TEST (ProxySource, EscapesTextsAsCppLiteralsOfItsOwn)
{
    const struct
    {
        juce::String text;
        const char* literal;
    } cases[] = {
        { "Level", "\"Level\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\sounds", "\"C:\\\\sounds\"" },
        { "tab\tline\nend", "\"tab\\011line\\012end\"" },
        // A control byte followed by a digit: octal escapes never take it along.
        { juce::String ("a\x01") + "7", "\"a\\0017\"" },
        // Beyond U+FFFF: the UTF-8 bytes, not a JSON surrogate pair.
        { juce::String::fromUTF8 ("Note \xf0\x9f\x8e\xb5"), "\"Note \xf0\x9f\x8e\xb5\"" },
        { "", "\"\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tarpo::cppStringLiteral (c.text).toStdString(), c.literal) << c.literal;
}

// This metadata holds only the control fields, so the expected source carries no reference lines.
// The source prepared from a built Level target, by contrast, carries one setTarpoMetadata line.
TEST (ProxySource, ForAMonoSliderIsTheSoundWithOneControlAndNothingElse)
{
    const auto metadata = parsed (R"({"channels":1,"controls":[{"name":"Level","type":4,"min":0,"max":1,"initial":0.5,
        "size":[-1,-1,-1,-1],"options":[]}],"presets":[],"groups":[]})");
    // The instances folder becomes the literal argument of the link member, which is where the
    // proxy's channel files go.
    const auto source = Tarpo::generateProxySource (metadata, "Level", juce::File ("/work/live/Level/instances"));
    EXPECT_EQ (source.toStdString(), levelProxySource ("/work/live/Level/instances", ""));
}

// Control 1 may alias only a control before it. Canonical 0 emits the bind line, and canonical 1
// (itself) emits none. Canonical 2 lies past the two controls and -1 lies before the first, so
// both are refused with the same message.
TEST (ProxySource, BindsAliasesToEarlierControlsAndRefusesAnyOther)
{
    const auto withCanonical = [] (int canonical) {
        return parsed (R"({"channels":2,"controls":[{"name":"A","type":1,"min":0,"max":1,"initial":0},
            {"name":"B","type":1,"min":0,"max":1,"initial":0,"canonical":)"
                       + std::to_string (canonical) + "}],\"presets\":[],\"groups\":[]}");
    };
    const juce::File instances ("/i");
    EXPECT_TRUE (Tarpo::generateProxySource (withCanonical (0), "S", instances)
                     .contains ("\t\tbindTarpoAlias(controls, 1, 0, 0);\n"));
    EXPECT_FALSE (
        Tarpo::generateProxySource (withCanonical (1), "S", instances).contains ("bindTarpoAlias(controls, 1"));
    // ADD_FAILURE marks a call that returned instead of throwing. The catch then checks the exact
    // message for each refused index.
    for (const int canonical : { 2, -1 })
    {
        try
        {
            Tarpo::generateProxySource (withCanonical (canonical), "S", instances);
            ADD_FAILURE() << canonical;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Invalid canonical control index") << canonical;
        }
    }

    // JSON text cannot hold an infinity, so the parsed object is patched afterwards. A non-finite
    // min must make the generator throw, as checkControlMetadata does.
    const auto infinite = parsed (R"({"channels":1,"controls":[{"name":"A","type":1,"min":0,"max":1,"initial":0}],
        "presets":[],"groups":[]})");
    infinite["controls"][0].getDynamicObject()->setProperty ("min", -std::numeric_limits<double>::infinity());
    EXPECT_THROW (Tarpo::generateProxySource (infinite, "S", instances), std::runtime_error);
}

// A mono Vemra-mode sound whose output is its one slider's value. It is built into the Level
// target.
const std::string levelSource = R"(#include <vemra.h>

using namespace vemra::basic;

struct Level : Sound
{
    Level() { controls = { Slider ("Level", 0, 1, 0.5f) }; }

    void process() override { out = static_cast<float> (controls[0]); }
};
)";

// A stereo sound with five controls, two groups (the second with a size), an input mark on control
// 2, an alias of control 3 to control 0, and two presets. The emoji bytes are spliced between
// raw-string pieces because a raw string cannot hold escapes.
const std::string richSource = R"(#include <vemra.h>

using namespace vemra::basic;

struct Rich : stereo::Sound
{
    Rich()
    {
        controls = { Dial ("Level )"
                               "\xf0\x9f\x8e\xb5"
                               R"(", 0, 1, 0.1f), Menu ("Wave", "Sine", "Saw \"bright\"", "Square"),
                     Slider ("Drive", -3, 1e10f, 1), Dial ("Level copy", 0, 1, 0.1f), Meter ("Peak", 0, 1, 0) };
        controls.group ("Tone", 0, 2);
        controls.group ("Out", 2, 3, { 10, 20, 300, 40 });
        controls.markInput (2);
        controls.bindAlias (3, 0);
        presets = { { "Warm )"
                               "\xf0\x9f\x8e\xb5"
                               R"(", { 0.5f, 1, 2, 0.5f, 0 } }, { "Cold", { 0.25f, 2, -3, 0.25f, 0 } } };
    }

    void process() override
    {
        out.l = static_cast<float> (controls[0]);
        out.r = -static_cast<float> (controls[0]);
    }
};
)";

// Built in "cpp" mode, this sound exists only to be refused by prepare.
const std::string cppSource = R"(#pragma once

#include <vemra.h>

using namespace vemra::basic;

struct Plain : Sound
{
    Plain() { controls = { Dial ("Level", 0, 1, 0.5f) }; }
    void process() override { out = static_cast<float> (controls[0]); }
};
)";

/** The targets, built the plug-in's way once per program. */
struct Targets
{
    // Each buildSound compiles its source into the root folder and returns the built file's path.
    Targets()
    {
        level = LiveWorkspace::buildSound (root.path(), { "Level", "vemra", levelSource, {} });
        rich = LiveWorkspace::buildSound (root.path(), { "Rich", "vemra", richSource, {} });
    }

    // The function-local static builds both targets on first use and shares them across every test
    // of the program. Tests that install over a target therefore work on a copy.
    static Targets& get()
    {
        static Targets targets;
        return targets;
    }

    // Declared before level and rich and kept alive by the static, so the built files stay in
    // place until the program ends.
    TestSupport::TemporaryFolder root { "prepare-targets" };
    fs::path level, rich;
};

// The channel header that prepare must copy into the workspace SDK unchanged.
fs::path channelHeader() { return TestSupport::sdkIncludeFolder() / "vemra" / "tarpo.h"; }

// The buffered argument is passed as text, "1" or "0", and ends up as the record's boolean.
// Adapters defaults to the SDK include folder; the refusal test points it at a folder that lacks
// an adapter.
ToolTests::TarpoRun prepare (const fs::path& target, const fs::path& workspace, const std::string& buffered = "1",
                             const fs::path& adapters = TestSupport::sdkIncludeFolder())
{
    return ToolTests::runTarpo ({ "prepare", target.string(), workspace.string(), VEMRA_DRIVER_PROGRAM,
                                  adapters.string(), channelHeader().string(), buffered });
}

// Runs inspect into a temporary file and reads the result back before the folder is removed on
// return. A failed run is reported without stopping the caller.
juce::var metadataOf (const fs::path& binary)
{
    TestSupport::TemporaryFolder folder ("prepare-inspect");
    const auto output = folder.path() / "metadata.json";
    const auto run = ToolTests::runTarpo ({ "inspect", binary.string(), output.string() });
    EXPECT_EQ (run.exitCode, 0) << run.standardError;
    return Tarpo::readJsonFile (ToolTests::asFile (output));
}

// Checks the session record and workspace layout that a successful prepare leaves. Both builds
// land in build/, and both are expected to offer the host the target's metadata.
void expectPrepared (const fs::path& target, const fs::path& workspace, const std::string& name, bool buffered)
{
    const auto record = Tarpo::readJsonFile (ToolTests::asFile (workspace / "session.json"));
    EXPECT_EQ (record["version"], juce::var (1));
    EXPECT_EQ (record["phase"].toString(), "prepared");
    EXPECT_EQ (record["target"].toString(), text (target));
    EXPECT_EQ (record["originalHash"].toString(), Tarpo::hashFile (ToolTests::asFile (target)));
    EXPECT_EQ (record["buffered"], juce::var (buffered));
    EXPECT_EQ (record["workspace"].toString(), text (workspace));
    EXPECT_EQ (record["compiler"].toString(), VEMRA_DRIVER_PROGRAM);
    EXPECT_EQ (record["name"].toString(), juce::String (name));
    EXPECT_EQ (record["entry"].toString(), text (workspace / "project" / (name + ".v")));
    EXPECT_FALSE (record.hasProperty ("optimisation"));
    // createdAt is in milliseconds. It must fall within the last 600000 ms (ten minutes) and not
    // lie in the future.
    const auto createdAt = static_cast<juce::int64> (record["createdAt"]);
    EXPECT_GT (createdAt, juce::Time::currentTimeMillis() - 600000);
    EXPECT_LE (createdAt, juce::Time::currentTimeMillis());

    const auto metadata = metadataOf (target);
    EXPECT_EQ (Tarpo::toSortedJson (record["metadata"]), Tarpo::toSortedJson (metadata));
    const fs::path editable (record["editable"].toString().toStdString()),
        proxy (record["proxy"].toString().toStdString());
    EXPECT_EQ (editable.parent_path(), workspace / "build");
    EXPECT_EQ (proxy.parent_path(), workspace / "build");
    EXPECT_EQ (record["proxyHash"].toString(), Tarpo::hashFile (ToolTests::asFile (proxy)));
    EXPECT_EQ (Tarpo::toSortedJson (record["editableMetadata"]), Tarpo::toSortedJson (metadata));
    // The proxy offers the host exactly what the target did.
    EXPECT_EQ (Tarpo::toSortedJson (metadataOf (proxy)), Tarpo::toSortedJson (metadata));

    // The workspace SDK holds byte-identical copies of these SDK files.
    for (const auto* file : { "plugin.h", "miniplugin.h", "VSound.h", "VSound.cpp" })
        EXPECT_EQ (contents (workspace / "sdk" / file), contents (TestSupport::sdkIncludeFolder() / file)) << file;
    EXPECT_EQ (contents (workspace / "sdk" / "vemra" / "tarpo.h"), contents (channelHeader()));
    // The instances folder must exist but be empty, so no proxy run during preparation left a
    // channel file behind.
    EXPECT_TRUE (fs::is_directory (workspace / "instances"));
    // The probes' proxies came and went: no channel file stays behind.
    EXPECT_TRUE (fs::is_empty (workspace / "instances"));
    EXPECT_TRUE (fs::is_regular_file (workspace / "manifest.json"));
    EXPECT_TRUE (fs::is_regular_file (workspace / "project" / (name + ".v")));
}

// Every stdout line must begin with "TARPO_PROGRESS "; rfind at position 0 matches only a prefix.
// With no output at all, first stays empty and the last check fails.
void expectProgress (const ToolTests::TarpoRun& run)
{
    std::istringstream lines (run.standardOutput);
    std::string line, first;
    int count = 0;
    while (std::getline (lines, line))
    {
        EXPECT_EQ (line.rfind ("TARPO_PROGRESS ", 0), 0u) << line;
        if (count++ == 0)
            first = line;
    }
    EXPECT_EQ (first, "TARPO_PROGRESS 10 Recovering embedded project");
}

// Hashing the target before and after shows that prepare only reads it.
TEST (LivePreparation, TurnsAMonoSliderIntoAWorkspaceWithItsProxyAndBothBuilds)
{
    const auto& targets = Targets::get();
    TestSupport::TemporaryFolder folder ("prepare-level");
    const auto workspace = folder.path() / "Live" / "Level";
    const auto before = Tarpo::hashFile (ToolTests::asFile (targets.level));
    const auto run = prepare (targets.level, workspace);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");
    expectProgress (run);

    // The prepared proxy source sits in workspace/tarpo under the sound's name. The instances path
    // is the workspace's own, and the one reference line gives key "root/Level/0", scope "root", 0
    // and 1.
    EXPECT_EQ (contents (workspace / "tarpo" / "Level.v"),
               levelProxySource ((workspace / "instances").string(),
                                 "\t\tsetTarpoMetadata(controls, 0, \"root/Level/0\", \"root\", 0, 1, false, 0);\n"));
    // buffered is true because prepare passed its default "1".
    expectPrepared (targets.level, workspace, "Level", true);
    EXPECT_EQ (Tarpo::hashFile (ToolTests::asFile (targets.level)), before);
}

// The stereo target exercises every part of the generator at once.
TEST (LivePreparation, TurnsAStereoSoundWithEverythingIntoAProxyThatOffersTheSame)
{
    const auto& targets = Targets::get();
    TestSupport::TemporaryFolder folder ("prepare-rich");
    const auto workspace = folder.path() / "Rich";
    const auto run = prepare (targets.rich, workspace);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    // Several expectations meet here. Options follow their control, and markTarpoInput follows
    // control 2's value line. Presets and groups come after all controls. Reference keys include
    // the group name (Tone for controls 0 and 1, Out for 2 to 4). Only Drive carries true, and the
    // alias line comes last.
    EXPECT_EQ (contents (workspace / "tarpo" / "Rich.v"),
               std::string (prelude)
                   + "struct Rich : vemra::stereo::Sound {\n"
                     "\tvemra::Tarpo link { \""
                   + (workspace / "instances").string()
                   + "\" };\n"
                     "\tRich() {\n"
                     "\t\tcontrols.count = 5;\n"
                     "\t\tcontrols[0].name = \"Level 🎵\";\n"
                     "\t\tcontrols[0].type = static_cast<vemra::Control::Type>(1);\n"
                     "\t\tcontrols[0].min = 0.0f;\n"
                     "\t\tcontrols[0].max = 1.0f;\n"
                     "\t\tcontrols[0].initial = 0.100000001f;\n"
                     "\t\tcontrols[0].value = controls[0].initial;\n"
                     "\t\tcontrols[0].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols[0].options.count = 0;\n"
                     "\t\tcontrols[1].name = \"Wave\";\n"
                     "\t\tcontrols[1].type = static_cast<vemra::Control::Type>(5);\n"
                     "\t\tcontrols[1].min = 0.0f;\n"
                     "\t\tcontrols[1].max = 2.0f;\n"
                     "\t\tcontrols[1].initial = 0.0f;\n"
                     "\t\tcontrols[1].value = controls[1].initial;\n"
                     "\t\tcontrols[1].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols[1].options.count = 3;\n"
                     "\t\tcontrols[1].options[0] = \"Sine\";\n"
                     "\t\tcontrols[1].options[1] = \"Saw \\\"bright\\\"\";\n"
                     "\t\tcontrols[1].options[2] = \"Square\";\n"
                     "\t\tcontrols[2].name = \"Drive\";\n"
                     "\t\tcontrols[2].type = static_cast<vemra::Control::Type>(4);\n"
                     "\t\tcontrols[2].min = -3.0f;\n"
                     "\t\tcontrols[2].max = 1e+10f;\n"
                     "\t\tcontrols[2].initial = 1.0f;\n"
                     "\t\tcontrols[2].value = controls[2].initial;\n"
                     "\t\tmarkTarpoInput(controls, 2, 0);\n"
                     "\t\tcontrols[2].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols[2].options.count = 0;\n"
                     "\t\tcontrols[3].name = \"Level 🎵\";\n"
                     "\t\tcontrols[3].type = static_cast<vemra::Control::Type>(1);\n"
                     "\t\tcontrols[3].min = 0.0f;\n"
                     "\t\tcontrols[3].max = 1.0f;\n"
                     "\t\tcontrols[3].initial = 0.100000001f;\n"
                     "\t\tcontrols[3].value = controls[3].initial;\n"
                     "\t\tcontrols[3].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols[3].options.count = 0;\n"
                     "\t\tcontrols[4].name = \"Peak\";\n"
                     "\t\tcontrols[4].type = static_cast<vemra::Control::Type>(6);\n"
                     "\t\tcontrols[4].min = 0.0f;\n"
                     "\t\tcontrols[4].max = 1.0f;\n"
                     "\t\tcontrols[4].initial = 0.0f;\n"
                     "\t\tcontrols[4].value = controls[4].initial;\n"
                     "\t\tcontrols[4].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols[4].options.count = 0;\n"
                     "\t\tpresets = {\n"
                     "\t\t\t{ \"Warm 🎵\", { 0.5f, 1.0f, 2.0f, 0.5f, 0.0f } },\n"
                     "\t\t\t{ \"Cold\", { 0.25f, 2.0f, -3.0f, 0.25f, 0.0f } },\n"
                     "\t\t};\n"
                     "\t\tcontrols.groups.count = 2;\n"
                     "\t\tcontrols.groups[0].name = \"Tone\";\n"
                     "\t\tcontrols.groups[0].start = 0;\n"
                     "\t\tcontrols.groups[0].length = 2;\n"
                     "\t\tcontrols.groups[0].size = { -1, -1, -1, -1 };\n"
                     "\t\tcontrols.groups[1].name = \"Out\";\n"
                     "\t\tcontrols.groups[1].start = 2;\n"
                     "\t\tcontrols.groups[1].length = 3;\n"
                     "\t\tcontrols.groups[1].size = { 10, 20, 300, 40 };\n"
                     "\t\tsetTarpoMetadata(controls, 0, \"root/Tone/Level 🎵/0\", \"root\", 0, 5, false, 0);\n"
                     "\t\tsetTarpoMetadata(controls, 1, \"root/Tone/Wave/0\", \"root\", 0, 5, false, 0);\n"
                     "\t\tsetTarpoMetadata(controls, 2, \"root/Out/Drive/0\", \"root\", 0, 5, true, 0);\n"
                     "\t\tsetTarpoMetadata(controls, 3, \"root/Out/Level 🎵/0\", \"root\", 0, 5, false, 0);\n"
                     "\t\tsetTarpoMetadata(controls, 4, \"root/Out/Peak/0\", \"root\", 0, 5, false, 0);\n"
                     "\t\tbindTarpoAlias(controls, 3, 0, 0);\n"
                   + closingFor (false));
    // The prepared record and both builds must match this richer target as well.
    expectPrepared (targets.rich, workspace, "Rich", true);
}

// For each refused case, the exact message, whether the workspace folder was left, the absence of
// session.json and the target's unchanged hash are all checked.
TEST (LivePreparation, RefusesWhatItCannotServeAndNeverChangesTheTarget)
{
    auto& targets = Targets::get();
    TestSupport::TemporaryFolder folder ("prepare-refusals");
    const auto root = folder.path();

    // A proxy of an earlier session, its workspace, a link, a C++-mode sound.
    const auto earlier = root / "earlier";
    // A successful earlier session supplies a real proxy build to offer back to prepare.
    ASSERT_EQ (prepare (targets.level, earlier).exitCode, 0);
    const fs::path proxy (
        Tarpo::readJsonFile (ToolTests::asFile (earlier / "session.json"))["proxy"].toString().toStdString());
    const auto link = root / "Linked.so";
    // A symbolic link to the Level target, refused even though it resolves to a good target.
    fs::create_symlink (targets.level, link);
    const auto cpp = LiveWorkspace::buildSound (root, { "Plain", "cpp", cppSource, {} });
    // An adapters folder holding only plugin.h, so prepare reports miniplugin.h as missing.
    const auto noAdapters = root / "no-adapters";
    fs::create_directories (noAdapters);
    fs::copy_file (TestSupport::sdkIncludeFolder() / "plugin.h", noAdapters / "plugin.h");

    // workspaceCreated records how far prepare got. A proxy or a link is refused before the
    // workspace exists. A C++-mode sound or a missing adapter is refused after it is made, yet
    // still without session.json.
    const struct
    {
        const char* name;
        fs::path target;
        fs::path adapters;
        const char* error;
        bool workspaceCreated;
    } cases[] = {
        { "a proxy", proxy, TestSupport::sdkIncludeFolder(),
          "This file is already a Tarpo proxy. Restore/resume its recorded session or select the original backup.",
          false },
        { "a link", link, TestSupport::sdkIncludeFolder(), "Target is a symbolic link; choose the file it points to",
          false },
        { "a C++-mode sound", cpp, TestSupport::sdkIncludeFolder(),
          "Live connection currently requires a Vemra (.v) Sound project", true },
        { "a missing adapter", targets.level, noAdapters, "Missing adapter: miniplugin.h", true },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own workspace path, so one refusal's leftovers cannot block the next.
        const auto workspace = root / (std::string ("ws-") + c.name);
        const auto before = Tarpo::hashFile (ToolTests::asFile (c.target));
        const auto run = prepare (c.target, workspace, "1", c.adapters);
        EXPECT_EQ (run.exitCode, 1) << c.name;
        EXPECT_EQ (run.standardError, std::string (c.error) + "\n") << c.name;
        EXPECT_EQ (fs::exists (workspace), c.workspaceCreated) << c.name;
        EXPECT_FALSE (fs::exists (workspace / "session.json")) << c.name;
        EXPECT_EQ (Tarpo::hashFile (ToolTests::asFile (c.target)), before) << c.name;
    }

    // An existing workspace is never prepared over, not even the one it made itself.
    const auto again = prepare (targets.level, earlier);
    // The earlier workspace exists, so a second prepare into it is refused.
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_EQ (again.standardError, "Recovery directory already exists\n");
}

TEST (LivePreparation, AProxyPreparedInstalledAndPlayedIsSilentWithoutTheWorkerAndRestoreBringsTheOriginalBack)
{
    auto& targets = Targets::get();
    TestSupport::TemporaryFolder folder ("prepare-round-trip");
    // The host folder name contains a space, which the paths passed to the game must survive.
    const auto game = folder.path() / "Game Sounds";
    fs::create_directories (game);
    const auto target = game / "Level.so";
    // Installing writes over the target, so the shared built file is copied first.
    fs::copy_file (targets.level, target);
    const auto original = contents (target);
    const auto workspace = folder.path() / "workspace";

    // Preparing with buffered "0" must record false; the played mode is checked against it below.
    const auto prepared = prepare (target, workspace, "0");
    ASSERT_EQ (prepared.exitCode, 0) << prepared.standardError;
    EXPECT_EQ (Tarpo::readJsonFile (ToolTests::asFile (workspace / "session.json"))["buffered"], juce::var (false));
    // install puts the proxy in place of the target, so the bytes must now differ.
    const auto installed = ToolTests::runTarpo ({ "install", workspace.string() });
    ASSERT_EQ (installed.exitCode, 0) << installed.standardError;
    EXPECT_NE (contents (target), original);

    const auto played = folder.path() / "played.txt";
    const auto run = TestSupport::runTool ({ GAME_STAND_IN_PROGRAM, "play", target.string(),
                                             (workspace / "instances").string(), played.string(), "40", "128", "48000",
                                             "paced", "control:2:0:0.25" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    std::ifstream stream (played);
    std::string line, channel;
    int frames = 0, loud = 0;
    // mode starts at 9, so if no "counters" line is read the check for 0 below fails.
    unsigned underruns = 0, late = 0, latency = 0, generation = 0, mode = 9;
    // Lines starting "channel" give the channel file path. "counters" gives five numbers. "block"
    // and "done" lines are skipped, and every other line is one frame of two sample texts.
    while (std::getline (stream, line))
    {
        std::istringstream words (line);
        std::string first, second;
        words >> first;
        if (first == "channel")
            words >> channel;
        else if (first == "counters")
            words >> underruns >> late >> latency >> generation >> mode;
        else if (first != "block" && first != "done")
        {
            words >> second;
            ++frames;
            // A frame counts as loud when either channel is nonzero.
            loud += std::strtof (first.c_str(), nullptr) != 0.0f || std::strtof (second.c_str(), nullptr) != 0.0f ? 1
                                                                                                                  : 0;
        }
    }
    EXPECT_EQ (fs::path (channel).parent_path(), workspace / "instances");
    // The expected count is 40 × 128 = 5120 frames.
    EXPECT_EQ (frames, 40 * 128);
    // No worker serves the channel, so every frame must be silent.
    EXPECT_EQ (loud, 0);
    EXPECT_EQ (mode, 0u) << "prepared with buffered 0: RequestReply";
    EXPECT_EQ (latency, 0u);
    // The channel file is gone once the game stops.
    EXPECT_TRUE (fs::is_empty (workspace / "instances"));

    const auto restored = ToolTests::runTarpo ({ "restore", workspace.string() });
    ASSERT_EQ (restored.exitCode, 0) << restored.standardError;
    // restore must put back exactly the bytes copied in before prepare.
    EXPECT_EQ (contents (target), original);
}
} // namespace
