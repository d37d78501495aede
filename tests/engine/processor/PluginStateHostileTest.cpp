// States a host or a file may hand the processor that we never write: hostile blobs, and
// states nested deeper or holding more attributes than any of ours.
#include "PluginStateFixture.h"

#include "engine/processor/PluginState.h"

#include <random>

namespace
{
namespace fs = std::filesystem;

// Each hostile blob is restored into one processor whose state was set beforehand. After each
// restore, the state must be unchanged and the default library still loaded. Only the four plug-in
// names that reach outside the build folder set statusLoadFailed; every other blob is ignored with
// statusOk.
TEST_F (ProcessorState, HostileBlobsRestoreSafely)
{
    StateUser user;
    const auto outside = user.folders.home() / "evil";
    const auto marker = user.folders.home() / "opened";
    // Building under the name ../../evil puts the library two levels above the build folder, in
    // Documents. MARKER_FILE makes that library leave the marker file, which the last check of
    // each case looks for.
    user.build ("../../evil", "StateEffect.cpp", { "-DMARKER_FILE=\"" + marker.string() + "\"" });
    ASSERT_TRUE (fs::exists (user.folders.home() / "Documents" / "evil.so"));
    // A second copy at home/evil.so, the target of the absolute-path case.
    fs::copy_file (user.folders.home() / "Documents" / "evil.so", outside.string() + ".so");
    // Removed so that only a marker made during the restores below counts.
    fs::remove (marker);

    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    // Values that differ from the processor's defaults, so a blob that applied even partly would
    // change before.
    processor.setParameter (0, 0.25f);
    processor.uiWidth = 500;
    const auto before = stateOf (processor);

    juce::MemoryBlock truncated = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"MyEffect\" Gain=\"1\"/>");
    // Cutting 5 bytes drops the terminator and the end of the text, so the length in the header no
    // longer fits the blob.
    truncated.setSize (truncated.getSize() - 5);
    juce::MemoryBlock padded = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"MyEffect\"/>");
    // Four zero bytes after the terminator make the blob longer than its header says.
    padded.append ("\0\0\0\0", 4);
    juce::MemoryBlock hugeLength = blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\"/>");
    // The second 32-bit word is the text length; 0x7fffffff claims about 2 GB, far past the blob's
    // end.
    static_cast<std::uint32_t*> (hugeLength.getData())[1] = 0x7fffffff;

    // Framed as text: JUCE's own parser takes minutes over so many attributes.
    std::string manyAttributes = "<MYPLUGINSETTINGS plugin=\"MyEffect\"";
    // 60,000 attributes, far above the 4096 that PluginState::read is expected to report as its
    // limit.
    for (int i = 0; i < 60000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"0.5\"";
    manyAttributes += "/>";

    // A fixed seed gives the same noise on every run, so a failure can be replayed.
    std::mt19937 random (40);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random();
    juce::MemoryBlock noiseWithHeader = noise;
    // The magic number from framedBlob goes in the first word. The second word gets 4096 - 9 =
    // 4087, leaving 8 header bytes and 1 terminator, and the last byte is zeroed. The noise
    // therefore passes the framing checks and reaches the XML parser.
    static_cast<std::uint32_t*> (noiseWithHeader.getData())[0] = 0x21324356;
    static_cast<std::uint32_t*> (noiseWithHeader.getData())[1] = (std::uint32_t) noise.getSize() - 9;
    noiseWithHeader[noise.getSize() - 1] = 0;

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool refusesName;
    };
    // refusesName marks blobs whose plugin attribute tries to leave the build folder.
    const Case cases[] = {
        { "a relative escape", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"../../evil\"/>"), true },
        { "an absolute path",
          blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"" + juce::String (outside.string()) + "\"/>"), true },
        { "a home path", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"~/evil\"/>"), true },
        { "a subfolder", blobOf ("<MYPLUGINSETTINGS uiWidth=\"9\" plugin=\"x/../../../evil\"/>"), true },
        { "a size that is no number", blobOf ("<MYPLUGINSETTINGS uiWidth=\"wide\" Gain=\"1\"/>"), false },
        { "a huge size", blobOf ("<MYPLUGINSETTINGS uiWidth=\"99999999\" Gain=\"1\"/>"), false },
        { "a mode that is no number", blobOf ("<MYPLUGINSETTINGS belmorMode=\"4x\" Gain=\"1\"/>"), false },
        { "a mode message with a mode that is no number", blobOf ("<VEMRABELMORMODE belmorMode=\"nan\"/>"), false },
        { "a huge attribute count", framedBlob (manyAttributes), false },
        { "a cut blob", truncated, false },
        { "a padded blob", padded, false },
        { "a claimed length of 2 GB", hugeLength, false },
        { "2 MB", juce::MemoryBlock (2 << 20, true), false },
        { "random bytes", noise, false },
        { "random bytes behind a header", noiseWithHeader, false },
        { "another element", blobOf ("<OTHER uiWidth=\"9\" plugin=\"Other\"/>"), false },
        { "nothing", juce::MemoryBlock(), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared before each restore so a status left by the previous case cannot pass for this
        // one's.
        processor.clearPluginStatus();
        restore (processor, c.blob);

        // A size or mode that is not a number drops the whole blob, so the Gain="1" in those cases
        // must not reach the state either.
        EXPECT_EQ (stateOf (processor), before);
        // The processor starts with its default library loaded, and a refused blob must not unload
        // it.
        EXPECT_TRUE (processor.getPlugin()->isLoaded());
        EXPECT_EQ (processor.getPluginStatusCode(), c.refusesName ? Engine::statusLoadFailed : Engine::statusOk);
        EXPECT_FALSE (fs::exists (marker)) << "the library outside the build folder was opened";
    }

    // Values that are no finite number keep the control's value; the rest is restored.
    restore (processor,
             blobOf ("<MYPLUGINSETTINGS uiWidth=\"600\" plugin=\"MyEffect\" Gain=\"nan\" CutoffHz=\"inf\"/>"));
    EXPECT_EQ (processor.uiWidth, 600);
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    // inf also leaves control 1 at its 1000 Hz.
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 1000.0f);
    // 1e999 overflows to infinity, so Gain stays 0.25. -3 is finite and is clamped to 0, the
    // bottom of control 1's 20 Hz range.
    restore (processor, blobOf ("<MYPLUGINSETTINGS plugin=\"MyEffect\" Gain=\"1e999\" CutoffHz=\"-3\"/>"));
    EXPECT_FLOAT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (processor.getControlValue (1, false), 20.0f) << "held to [0, 1]";
}

// Writes open levels times, then close levels times; nested (2, "<a>", "</a>") gives
// <a><a></a></a>. An empty close leaves every element open.
std::string nested (int levels, const std::string& open, const std::string& close)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += open;
    for (int i = 0; i < levels; ++i)
        xml += close;
    return xml;
}

// PluginState::read must refuse these before building any XML tree and report why through problem.
// The blobs are framed by hand because blobOf would first need JUCE's parser to read the text.
TEST (PluginState, AStateThatCouldNestDeeperOrHoldMoreAttributesThanAnyWeWriteIsRefusedBeforeItsXmlIsParsed)
{
    // 30,000 levels in 210 KB: under the size cap, and deep enough to overflow the stack of
    // a recursive parser.
    const auto deep = nested (30000, "<a>", "</a>");
    // The 9 framing bytes are added so the whole blob stays under the size cap, and the refusal
    // must come from the nesting limit.
    ASSERT_LT (deep.size() + 9, (size_t) Engine::PluginState::maxStateBytes);

    struct Case
    {
        const char* what;
        std::string xml;
        const char* reason = "more than 64 elements";
    };
    // Each case would fool a count that only looks for "<" and "/>". Quoted values hide "/>",
    // comments and CDATA hide tags, unclosed tags never close, and a recursive entity could expand
    // without end, which is why any document type is refused outright.
    const Case cases[] = {
        { "plain nesting", deep },
        { "nesting under our own element", "<MYPLUGINSETTINGS>" + deep + "</MYPLUGINSETTINGS>" },
        { "nesting whose closing marks hide in attribute values", nested (30000, "<a b=\"/>\" c='/>'>", "</a>") },
        { "nesting between comments and character data", nested (10000, "<!-- <x/> --><a><![CDATA[</a>]]>", "</a>") },
        { "unclosed nesting", nested (30000, "<a>", "") },
        { "nesting that a document type's entity would expand",
          "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><MYPLUGINSETTINGS>&e;</MYPLUGINSETTINGS>", "document type" },
        // JUCE's parser walks the attributes before each one it adds: this one would take minutes.
        { "60,000 attributes", [] {
             std::string xml = "<MYPLUGINSETTINGS";
             for (int i = 0; i < 60000; ++i)
                 xml += " a" + std::to_string (i) + "=\"0.5\"";
             return xml + "/>";
         }(),
          "more than 4096 attributes" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = framedBlob (c.xml);
        juce::String problem;
        EXPECT_EQ (Engine::PluginState::read (blob.getData(), (int) blob.getSize(), problem), nullptr);
        // problem must name the limit that was hit, not merely be non-empty.
        EXPECT_TRUE (problem.contains (c.reason)) << problem;
    }

    // What we write, and a little nesting, still reads.
    for (const auto& xml : { std::string ("<MYPLUGINSETTINGS uiWidth=\"9\" a=\"&lt;b&gt;\"/>"),
                             "<MYPLUGINSETTINGS>" + nested (20, "<a x=\"1\">", "</a>") + "</MYPLUGINSETTINGS>" })
    {
        // An escaped attribute value and 20 levels of nesting, both well inside the limits, must
        // still read.
        const auto blob = framedBlob (xml);
        juce::String problem;
        EXPECT_NE (Engine::PluginState::read (blob.getData(), (int) blob.getSize(), problem), nullptr)
            << xml << problem;
    }
}

TEST_F (ProcessorState, ADeeplyNestedStateIsIgnoredWithTheUsualLine)
{
    Engine::PluginAudioProcessor processor (Engine::PluginAudioProcessor::modeEffect);
    processor.uiWidth = 500;
    const auto before = stateOf (processor);

    const auto blob = framedBlob ("<MYPLUGINSETTINGS uiWidth=\"9\">" + nested (30000, "<a>", "</a>")
                                  + "</MYPLUGINSETTINGS>");
    // Capture starts before the restore so that the line it prints is caught.
    testing::internal::CaptureStdout();
    restore (processor, blob);
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_NE (printed.find ("Ignored a saved state: it holds more than 64 elements"), std::string::npos) << printed;
    EXPECT_EQ (stateOf (processor), before);
}
} // namespace
