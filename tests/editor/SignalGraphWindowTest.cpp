// The signal graph as a user meets it: a real processor plays an effect built by clang++-14
// (fixtures/SineGraph.v) that plots a sine over -π to π whose height follows its dial; the
// window, on the display, picks the graph up on its tick and the code panel shows it over
// the first editor. The pointer is moved and clicked on the display through XTEST.
#include "GuiEnvironment.h"
#include "WindowOnProcessor.h"
#include "support/OwnDisplay.h"
#include "support/PointerAsUser.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "toolchain/Folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using EditorTests::Window;

fs::path sineGraphEffect()
{
    static const TestSupport::TemporaryFolder folder ("vemra-graph-effect");
    static const fs::path output = [] {
        const auto path = folder.path() / "SineGraph.so";
        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sdkIncludeFolder() / "VEffect.cpp" };
        build.includeFolders = { TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" };
        build.extraFlags = { "-DPLUGIN_NAME=SineGraph", "-O1" };
        build.output = path;
        const auto result = TestSupport::buildSound (build);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return path;
    }();
    return output;
}

struct ShownGraph : Window
{
    ShownGraph()
    {
        // The sound's own project is open, so the code panel has an editor to lay the graph over.
        const auto source = Toolchain::getProjectsSourceFolder().getChildFile ("SineGraph.v");
        source.getParentDirectory().createDirectory();
        juce::File ((TestSupport::sourceFolder() / "tests" / "editor" / "fixtures" / "SineGraph.v").string())
            .copyFileTo (source);
        window().getProject().setName ("SineGraph");
        window().getWorkspace().loadProject (true);

        auto& w = window();
        w.addToDesktop (0);
        w.setTopLeftPosition (0, 0);
        w.setVisible (true);
        w.timerCallback();
        w.setSize (640, 800); // the code shows, and the graph's place over the first editor
        w.timerCallback();
    }

    Code::Graph& view() { return window().getWorkspace().getGraph(); }

    /** One block through the processor, then the window's tick. */
    void playAndTick()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        window().timerCallback();
    }

    unsigned long nativeWindow()
    {
        return (unsigned long) (juce::pointer_sized_uint) window().getPeer()->getNativeHandle();
    }

    /** A point of the view in the window's coordinates. */
    juce::Point<int> inWindow (juce::Point<float> inView)
    {
        return window().getLocalPoint (&view(), inView).roundToInt();
    }
};

TEST (SignalGraphWindow, APlayingSoundsGraphAppearsAndIsDrawnAgainOnlyWhenItChanges)
{
    ShownGraph g;
    ASSERT_TRUE (g.window().loadPlugin (sineGraphEffect().string(), true));
    EXPECT_FALSE (g.view().isVisible()) << "nothing drawn before the sound plays";

    g.playAndTick();
    ASSERT_TRUE (g.view().isVisible());
    EXPECT_EQ (g.view().getRenderCount(), 1);
    EXPECT_FALSE (g.view().getBounds().isEmpty()) << "placed over the first editor";

    // The x axis runs over -π to π in quarters; the sine's height is the dial's 0.5.
    const auto& layout = g.view().getLayout();
    EXPECT_NEAR (layout.xMin, -M_PI, 1e-6);
    EXPECT_NEAR (layout.xMax, M_PI, 1e-6);
    EXPECT_NEAR (layout.yMax, 0.5, 1e-6);

    for (int i = 0; i < 5; ++i)
        g.playAndTick();
    EXPECT_EQ (g.view().getRenderCount(), 1) << "an unchanged sine is not drawn again";

    g.processor.setControlValue (0, 0.9f, false);
    g.playAndTick();
    EXPECT_EQ (g.view().getRenderCount(), 2);
    EXPECT_NEAR (g.view().getLayout().yMax, 0.9, 1e-6);
}

// The pointer's moves and clicks must land on this window: on a shared display another
// test's window may lie over it, so it runs as a child on a display of its own.
TEST (SignalGraphWindowOnItsOwnDisplay, TheMouseOverTheGraphReadsOutTheNearestPointAndAClickNearTheCornerHidesIt)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    ShownGraph g;
    ASSERT_TRUE (g.window().loadPlugin (sineGraphEffect().string(), true));
    g.playAndTick();
    ASSERT_TRUE (g.view().isVisible());
    TestSupport::PointerAsUser pointer;

    // The sine's peak: the 769th of its 1,025 points, at π/2.
    const auto& points = g.view().getHoverPoints();
    ASSERT_EQ (points.size(), 1025u);
    const auto& peak = points[768];
    EXPECT_NEAR (peak.x, M_PI / 2, 1e-9);
    const auto before = g.view().createComponentSnapshot (g.view().getLocalBounds());
    const juce::Point<int> onGuide (juce::roundToInt (g.view().getLayout().originX) + 20,
                                    juce::roundToInt (peak.screenY));

    // Points lie a third of a pixel apart here: the pointer, on whole pixels, meets one of
    // the peak's neighbours, whose values read the same.
    const auto at = g.inWindow ({ peak.screenX, peak.screenY - 2.0f });
    pointer.moveTo (g.nativeWindow(), at.x, at.y);
    ASSERT_TRUE (dispatchUntil ([&] { return std::abs (g.view().getReadout().index - 768) <= 3; }))
        << "readout index " << g.view().getReadout().index;
    EXPECT_EQ (g.view().getReadout().xText, "1.6");
    EXPECT_EQ (g.view().getReadout().yText, "0.5");

    // A faint red guide (a quarter of red over the background) runs from the y axis to the
    // point; one pixel thick, it may share its cover between two rows of pixels.
    const auto after = g.view().createComponentSnapshot (g.view().getLocalBounds());
    EXPECT_EQ (before.getPixelAt (onGuide.x, onGuide.y).getARGB(), 0xfffff8d0u);
    int greenTaken = 0, blueTaken = 0;
    for (int row = onGuide.y - 2; row <= onGuide.y + 2; ++row)
    {
        const auto pixel = after.getPixelAt (onGuide.x, row);
        EXPECT_EQ (pixel.getRed(), 255);
        greenTaken += 0xf8 - pixel.getGreen();
        blueTaken += 0xd0 - pixel.getBlue();
    }
    EXPECT_NEAR (greenTaken, 0xf8 / 4, 4);
    EXPECT_NEAR (blueTaken, 0xd0 / 4, 4);

    // 14 pixels from the top-right corner: the view closes, and stays closed while the
    // graph stays as it is.
    const auto corner = g.inWindow ({ (float) g.view().getWidth() - 10.0f, 10.0f });
    pointer.click (g.nativeWindow(), corner.x, corner.y);
    ASSERT_TRUE (dispatchUntil ([&] { return ! g.view().isEnabled(); }));
    g.playAndTick();
    EXPECT_FALSE (g.view().isVisible());

    g.processor.setControlValue (0, 0.25f, false);
    g.playAndTick();
    EXPECT_TRUE (g.view().isVisible()) << "a changed graph shows again";
}

TEST (SignalGraphWindow, TheMouseOverTheGraphReadsOutTheNearestPointAndAClickNearTheCornerHidesIt)
{
    const auto run = TestSupport::runSelfOnOwnDisplay ("SignalGraphWindowOnItsOwnDisplay.*", {}, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (1)), std::string::npos) << run.output;
}

TEST (SignalGraphWindow, LoadingAnotherSoundClearsTheGraph)
{
    ShownGraph g;
    ASSERT_TRUE (g.window().loadPlugin (sineGraphEffect().string(), true));
    g.playAndTick();
    ASSERT_TRUE (g.view().isVisible());

    ASSERT_TRUE (g.window().loadPlugin (sineGraphEffect().string(), true));
    EXPECT_FALSE (g.view().isVisible());
    EXPECT_FALSE (g.view().hasData());
    EXPECT_EQ (g.view().getRenderCount(), 0);
}
} // namespace
