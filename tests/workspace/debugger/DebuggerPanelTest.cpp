// The code panel with the step debugger the window gives it: Debug builds the template
// effect for debugging and attaches the real debugger, a breakpoint set in the editor's
// gutter stops the harness while the processor plays, the panel shows where, and its
// buttons resume and stop the run, all on the panel's own ticks.
#include "DebuggerFixture.h"

#include "workspace/console/ConsoleOutput.h"
#include "workspace/panel/Component.h"
#include "workspace/panel/StatusBar.h"
#include "workspace/sourceeditor/Editor.h"
#include "sourceeditor/VariablesDoubleClick.h"

namespace WorkspaceTest
{
namespace
{
class PanelDebugging : public DebuggerFixture
{
protected:
    void TearDown() override
    {
        if (panel != nullptr)
            panel->removeFromDesktop();
        panel.reset();
        project.reset();
    }

    /** One tick of the window's timer; the debugger's console output is kept. */
    void tick()
    {
        panel->update();
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    template <typename Condition>
    bool tickUntil (Condition done, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (! done() && std::chrono::steady_clock::now() < deadline)
            tick();
        return done();
    }

    juce::String status() { return panel->getStatusBar().getText(); }

    /** What the debugger printed, for a failure's message. */
    juce::String console() { return "\n" + panel->getConsole().getOutput().getText().getLastCharacters (4000); }

    /** A click on a toolbar button through the panel's peer: the panel acts on the press. */
    void click (int index)
    {
        auto& button = panel->getButton (index);
        const auto centre = panel->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
        for (const bool down : { false, true, false })
        {
            clock += 30;
            panel->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                                down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                     : juce::ModifierKeys(),
                                                juce::MouseInputSource::defaultPressure, 0.0f, clock);
        }
        dispatchPendingMessages();
    }

    /** The panel as the window makes it, with the real debugger, shown on the desktop. */
    void openPanel()
    {
        project = std::make_unique<Code::ProjectRecord> (0);
        panel = std::make_unique<Code::Component> (Engine::PluginAudioProcessor::modeEffect, project.get(), &host);
        panel->setBounds (40, 40, 900, 500);
        panel->addToDesktop (0);
        panel->setVisible (true);
        ASSERT_NE (panel->getPeer(), nullptr);
        // As the window does: the panel's debugger is the real one.
        panel->setDebugSessionFactory ([] (Code::ProjectRecord& debugged, int flags, Code::Host* codeHost) {
            return std::unique_ptr<Code::DebugSession> (std::make_unique<Code::Debugger> (debugged, flags, codeHost));
        });
        tick();
    }

    juce::int64 clock = juce::Time::currentTimeMillis();

    std::unique_ptr<Code::Component> panel;
};
} // namespace

TEST_F (PanelDebugging, DebugStopsAtTheGutterBreakpointShowsTheLineAndTheButtonsResumeAndStop)
{
    openPanel();
    auto& editor = panel->getEditor (0);
    ASSERT_EQ (editor.getSource().getFile().getFileName(), "MyEffect.v");
    const int processLine = 13;
    ASSERT_TRUE (editor.getDocument().getLine (processLine - 1).contains ("in * controls[0] >> out"));
    editor.handleGutterClick (processLine);

    PacedAudio audio (processor);

    // Debug builds for debugging, then attaches on the tick the build ends.
    panel->debug();
    ASSERT_TRUE (tickUntil ([&] { return panel->getBuilder() == nullptr; }, 120)) << status() << console();
    ASSERT_NE (panel->getDebugSession(), nullptr) << status() << console();
    ASSERT_TRUE (tickUntil ([&] { return status() == "Debugging paused."; })) << status() << console();
    EXPECT_EQ (editor.getDebugLine(), processLine);
    EXPECT_TRUE (panel->getButton (Code::Component::resumeButton).isVisible());
    EXPECT_EQ (panel->getButton (Code::Component::debugButton).getButtonText(), "Stop");

    // The gutter takes the breakpoint away again; Resume lets the harness play on.
    editor.handleGutterClick (processLine);
    click (Code::Component::resumeButton);
    ASSERT_TRUE (tickUntil ([&] { return status() == "Debugging..."; })) << status() << console();
    EXPECT_EQ (editor.getDebugLine(), 0);
    EXPECT_FALSE (panel->getButton (Code::Component::resumeButton).isVisible());

    // Stop ends the run; the processor plays its own mini-plugin.
    click (Code::Component::debugButton);
    ASSERT_TRUE (tickUntil ([&] { return panel->getDebugSession() == nullptr; })) << status() << console();
    EXPECT_EQ (status(), "Debugging stopped.");
    EXPECT_TRUE (panel->getButton (Code::Component::buildButton).isEnabled());
    audio.stop();
    EXPECT_TRUE (processor.getPlugin()->isLoaded());
}

namespace
{
// A sound whose frame holds one of each kind of value the variables view rewrites. The
// two breakpoint lines are marked.
const char* const variablesSound = R"(#include <vemra.h>

using namespace vemra::optimised;

struct MyEffect : Effect
{
    MyEffect() { controls = { Dial ("Gain", 0, 1, 0.5f) }; }

    void process() override
    {
        float gain = 0.5f;
        vemra::signal level = 0.25f;
        vemra::Pitch pitch = 69;
        const vemra::Version build = { 1, 2, 3, 1 };
        unsigned char letter = 'A';
        float samples[150] = {};
        for (int i = 0; i < 150; ++i)
            samples[i] = (float) i;
        struct Node
        {
            Node* next;
            int id;
        } node { nullptr, 1 };
        node.next = &node;
        int deep[1][1][1][1][1][1][1][1][1] = {};
        (void) level, (void) pitch, (void) build, (void) letter, (void) samples, (void) node, (void) deep;
        in * controls[0] >> out; // first stop
        gain = 0.25f;
        (void) gain;
        in * controls[0] >> out; // second stop
    }

    vemra::Function<float> shape;
    const vemra::Control::Options options {};
    int blocks = 7;
};
)";

const juce::XmlElement* findVariable (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* element = parent.getFirstChildElement(); element != nullptr; element = element->getNextElement())
        if (element->getStringAttribute ("Name").trimCharactersAtStart ("+-") == name)
            return element;
    return nullptr;
}

bool holdsType (const juce::XmlElement& parent, const juce::String& start)
{
    for (auto* element = parent.getFirstChildElement(); element != nullptr; element = element->getNextElement())
        if (element->getStringAttribute ("Type").startsWith (start) || holdsType (*element, start))
            return true;
    return false;
}
} // namespace

TEST_F (PanelDebugging, AStopShowsTheFramesVariablesInTheStoppedEditorAndTheNextStopItsNewValues)
{
    openPanel();
    auto& editor = panel->getEditor (0);
    // As typed: the panel saves it before the debug build.
    editor.getDocument().replaceAllContent (variablesSound);
    int firstLine = 0, secondLine = 0;
    const auto lines = juce::StringArray::fromLines (variablesSound);
    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].contains ("// first stop"))
            firstLine = i + 1;
        if (lines[i].contains ("// second stop"))
            secondLine = i + 1;
    }
    ASSERT_GT (firstLine, 0);
    editor.handleGutterClick (firstLine);
    editor.handleGutterClick (secondLine);

    PacedAudio audio (processor);
    panel->debug();
    ASSERT_TRUE (tickUntil ([&] { return panel->getBuilder() == nullptr; }, 120)) << status() << console();
    ASSERT_NE (panel->getDebugSession(), nullptr) << status() << console();
    auto& view = editor.getVariables();
    ASSERT_TRUE (tickUntil ([&] { return editor.getDebugLine() == firstLine && view.getNumRows() > 1; }, 120))
        << status();
    EXPECT_TRUE (view.isVisible());

    const auto& root = view.getRoot();
    const auto value = [&] (const char* name) {
        const auto* element = findVariable (root, name);
        return element != nullptr ? element->getStringAttribute ("Value") + " | " + element->getStringAttribute ("Type")
                + " | " + element->getStringAttribute ("Scope")
                                  : juce::String ("none");
    };
    EXPECT_EQ (value ("gain"), "0.5 | float | Local");
    EXPECT_EQ (value ("level"), "0.25 | signal | Local");
    EXPECT_EQ (value ("pitch"), "A5 (440.000 Hz) | Pitch | Local");
    EXPECT_EQ (value ("build"), "1.2.3 (DEBUG) | const Version | Local");
    EXPECT_EQ (value ("letter"), "65 (41) | unsigned char (byte) | Local");
    const auto* samples = findVariable (root, "samples");
    ASSERT_NE (samples, nullptr);
    EXPECT_EQ (samples->getNumChildElements(), 101);
    EXPECT_EQ (samples->getChildElement (100)->getStringAttribute ("Value"), "100");
    // A pointer other than `this` is its address, never followed (this one is a cycle), and
    // members of members stop at the eighth level.
    const auto* node = findVariable (root, "node");
    ASSERT_NE (node, nullptr);
    const auto* next = findVariable (*node, "next");
    ASSERT_NE (next, nullptr);
    EXPECT_TRUE (next->getStringAttribute ("Value").startsWith ("0x")) << next->getStringAttribute ("Value");
    EXPECT_EQ (next->getNumChildElements(), 0);
    int levels = 0;
    for (const auto* element = findVariable (root, "deep"); element != nullptr;
         element = element->getFirstChildElement())
        ++levels;
    EXPECT_EQ (levels, 8);
    EXPECT_FALSE (holdsType (root, "Function<float>"));
    EXPECT_FALSE (holdsType (root, "const Control::"));

    const auto [thisRow, level] = view.findVariableRow (1);
    ASSERT_NE (thisRow, nullptr);
    EXPECT_EQ (thisRow->getStringAttribute ("Name"), "-MyEffect *") << "expanded";
    EXPECT_EQ (thisRow->getStringAttribute ("Value"), "(this)");
    EXPECT_EQ (level, 1);
    // The sound's own members come after its controls, which alone hold more than a dump
    // sends: they are there all the same.
    const auto* blocks = findVariable (*thisRow, "blocks");
    ASSERT_NE (blocks, nullptr);
    EXPECT_EQ (blocks->getStringAttribute ("Value"), "7");
    // Drawn white (an argument's row is grey otherwise): its expanded triangle.
    const auto picture = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto thisCell = view.getTable().getCellPosition (1, 1, true) + view.getTable().getPosition();
    EXPECT_EQ (picture.getPixelAt (thisCell.getX() + 5, thisCell.getY() + 7), juce::Colours::white);

    // Expanded by a double click here, collapsed again at the next stop.
    int samplesRow = 0;
    for (int row = 1; row < view.getNumRows(); ++row)
        if (view.findVariableRow (row).first == samples)
            samplesRow = row;
    ASSERT_GT (samplesRow, 0);
    const int collapsedRows = view.getNumRows();
    doubleClick (view, samplesRow, 1);
    EXPECT_EQ (view.getNumRows(), collapsedRows + 101);

    editor.handleGutterClick (firstLine);
    click (Code::Component::resumeButton);
    ASSERT_TRUE (tickUntil ([&] {
        return editor.getDebugLine() == secondLine && findVariable (view.getRoot(), "gain") != nullptr
            && value ("gain").startsWith ("0.25 ");
    })) << status()
        << " " << value ("gain") << console();
    EXPECT_EQ (view.getNumRows(), collapsedRows) << "the samples row is collapsed again";

    click (Code::Component::debugButton);
    ASSERT_TRUE (tickUntil ([&] { return panel->getDebugSession() == nullptr; })) << status() << console();
    audio.stop();
}
} // namespace WorkspaceTest
