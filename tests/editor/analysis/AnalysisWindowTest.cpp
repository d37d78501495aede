// The separate analysis window and its log, with real windows on the test's display: where
// it opens, that a second replaces it, that its close button only hides it and that its
// owner takes it along; the title-bar theme property following the desktop's theme (on a
// display of its own); and the window log's lines, file and failures.
#include "AnalysisFixture.h"

#include "../DesktopThemeSettings.h"
#include "../GuiEnvironment.h"
#include "editor/analysis/BelmorAnalysisFloating.h"
#include "editor/analysis/BelmorAnalysisView.h"
#include "editor/analysis/NativeWindow.h"
#include "editor/analysis/WindowLog.h"
#include "support/OwnDisplay.h"
#include "support/Screenshot.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Ui::BelmorAnalysis;
using Ui::WindowLog;

namespace
{
/** An analysis whose spectrum view is painted in a top-level window at a known place. */
struct MainWindow : AnalysisFixture
{
    MainWindow()
    {
        // The host is a top-level window at (120, 90), 520 by 300, with no style flags. Its view
        // fills it.
        host.setBounds (120, 90, 520, 300);
        view.setBounds (host.getLocalBounds());
        host.addAndMakeVisible (view);
        host.addToDesktop (0);
        host.setVisible (true);
        // Pending messages are run so the window is on the desktop before tests measure screen
        // bounds.
        dispatchPendingMessages();
    }

    // Removing the host from the desktop restores the desktop's component count, which the tests
    // compare against.
    ~MainWindow() { host.removeFromDesktop(); }

    unsigned long nativeWindowOf (juce::Component& c)
    {
        auto* peer = c.getPeer();
        // A component not on the desktop gives 0. The handle goes through a pointer-sized integer
        // to match the unsigned window id that the log prints in hex.
        return peer == nullptr ? 0 : (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    }

    juce::Component host;
    BelmorAnalysis::View view { analysis, BelmorAnalysis::spectrumView };
};

struct ParsedLine
{
    unsigned long long ms = 0;
    long pid = 0;
    unsigned long window = 0;
    char event[32] {};
    int rect[4] {}, client[2] {}, display[4] {};
    double dpi = 0.0;
    // -1 tells a flag that was never read apart from a written 0.
    int mapped = -1, iconic = -1, pending = -1;
    int paint[4] {};
};

/** Reads a log line back; false when it does not have every field. */
bool parse (const std::string& line, ParsedLine& p)
{
    // The rect, display and paint fields are corners: an entry rect of {10, -20, 800, 420} reads
    // back as (10,-20)-(810,400). %31s leaves room in event for the terminator.
    const int fields = std::sscanf (
        line.c_str(),
        "%llu pid=%ld window=0x%lx %31s rect=(%d,%d)-(%d,%d) client=%dx%d display=(%d,%d)-(%d,%d) dpi=%lf "
        "mapped=%d iconic=%d pending=%d paint=(%d,%d)-(%d,%d)",
        &p.ms, &p.pid, &p.window, p.event, &p.rect[0], &p.rect[1], &p.rect[2], &p.rect[3], &p.client[0], &p.client[1],
        &p.display[0], &p.display[1], &p.display[2], &p.display[3], &p.dpi, &p.mapped, &p.iconic, &p.pending,
        &p.paint[0], &p.paint[1], &p.paint[2], &p.paint[3]);
    // sscanf counts only assigned fields, so a line cut short anywhere gives fewer than 22.
    return fields == 22;
}

std::vector<std::string> linesOf (const std::filesystem::path& file)
{
    // A missing file gives no lines, so polling with linesOf works before the log exists.
    std::ifstream in (file);
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

TEST (AnalysisView, HasAVisibleAreaOnlyWhereItsParentsDoNotClipItAway)
{
    AnalysisFixture f;
    juce::Component outer, inner;
    BelmorAnalysis::View view (f.analysis, BelmorAnalysis::spectrumView);
    outer.setBounds (0, 0, 300, 200);
    // In the outer's coordinates the view sits 50 px further right and down, and it is clipped to
    // 300 by 200. So x 240 reaches 290 and is partly inside, x 260 starts at 310 and is outside,
    // and y 160 starts at 210, below the outer.
    inner.setBounds (50, 50, 400, 400); // reaches past the outer one
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (view);

    struct Case
    {
        juce::Rectangle<int> bounds;
        bool visible;
    };
    const Case cases[] = { { { 10, 10, 100, 100 }, true },
                           { { 240, 10, 100, 100 }, true },  // partly inside the outer one
                           { { 260, 10, 100, 100 }, false }, // past its right edge
                           { { 10, 160, 100, 100 }, false }, // below it
                           { { 10, 10, 0, 100 }, false } };  // no area of its own
    for (const auto& c : cases)
    {
        view.setBounds (c.bounds);
        EXPECT_EQ (view.hasVisibleAreaForAnalysis(), c.visible) << c.bounds.toString();
    }
}

TEST (AnalysisWindow, OpensAt800By420CentredOnItsViewAndASecondReplacesIt)
{
    MainWindow w;
    // Taken before the window opens, so the checks count only what choose adds.
    const int before = juce::Desktop::getInstance().getNumComponents();

    w.view.choose (6); // "Open in analysis window"
    auto* first = w.analysis.getFloating();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Vemra Belmor - Analysis");
    EXPECT_TRUE (first->isUsingNativeTitleBar());
    EXPECT_EQ (first->getWidth(), 800);
    EXPECT_EQ (first->getHeight(), 420);
    // The window's centre must equal the view's centre on screen, not merely lie near it.
    EXPECT_EQ (first->getScreenBounds().getCentre(), w.view.getScreenBounds().getCentre());
    EXPECT_EQ (first->getShownView().getIndex(), BelmorAnalysis::spectrumView);
    EXPECT_TRUE (w.analysis.isSeparateWindowVisible());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
    // The separate window's analysis starts from the main's settings.
    EXPECT_EQ (first->getAnalysis().getSettings (1).fftSize, w.analysis.getSettings (1).fftSize);
    EXPECT_EQ (first->getAnalysis().getMain(), &w.analysis);

    // A SafePointer turns null once its component is deleted, so this shows the second choice
    // deletes the first window.
    juce::Component::SafePointer<juce::Component> firstWindow (first);
    w.view.choose (6);
    EXPECT_EQ (firstWindow, nullptr) << "the first window stays";
    ASSERT_NE (w.analysis.getFloating(), nullptr);
    // Still one extra desktop component: the second window replaced the first instead of adding to
    // it.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);

    // Its "Plot" choice shows another of its views.
    auto& floating = *w.analysis.getFloating();
    // Item 700 switches the shown view to the scope and also swaps the window's content component.
    floating.getShownView().choose (700);
    EXPECT_EQ (floating.getShownView().getIndex(), BelmorAnalysis::scopeView);
    EXPECT_EQ (floating.getContentComponent(), &floating.getView (BelmorAnalysis::scopeView));
}

TEST (AnalysisWindow, ItsCloseButtonHidesItAndItsOwnerTakesItAlong)
{
    const int before = juce::Desktop::getInstance().getNumComponents();
    {
        MainWindow w;
        w.view.choose (6);
        auto* floating = w.analysis.getFloating();
        ASSERT_NE (floating, nullptr);
        floating->getAnalysis().choose (0, 30); // the separate window at 30 Hz, the main at 60 Hz
        w.analysis.updateTimerRate();
        // With the separate window at 30 and the main at 60, the interval is 1000 / 60 = 16 ms in
        // integer division, so the higher rate sets it.
        EXPECT_EQ (w.analysis.getTimerIntervalMs(), 1000 / 60);

        floating->closeButtonPressed();
        EXPECT_FALSE (floating->isVisible());
        EXPECT_EQ (w.analysis.getFloating(), floating) << "hidden, not deleted";
        EXPECT_FALSE (w.analysis.isSeparateWindowVisible());

        w.view.choose (6);
        ASSERT_NE (w.analysis.getFloating(), nullptr);
        w.analysis.getFloating()->getShownView().choose (7); // "Close analysis window" in it
        EXPECT_FALSE (w.analysis.getFloating()->isVisible());
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before) << "a window outlived its analysis";
}

TEST (AnalysisWindow, ADisplayChangeRepaintsItWholeAndLogsBothEvents)
{
    TestSupport::TemporaryFolder folder ("vemra-window-log");
    const auto log = folder.path() / "host.window.log";
    MainWindow w;
    w.analysis.setWindowLogFile (juce::File (log.string()));
    w.view.choose (6);
    auto& floating = *w.analysis.getFloating();
    ASSERT_TRUE (dispatchUntil ([&] { return floating.isShowing(); }));
    // A predicate that never holds keeps dispatching until dispatchUntil gives up, letting the
    // first paints pass before the display changes.
    dispatchUntil ([] { return false; }); // let the first paints pass

    juce::Displays::Display other;
    // The display starts at x 1600 and is 1600 wide, so the logged display corners are 1600 and
    // 3200.
    other.totalArea = { 1600, 0, 1600, 1200 };
    other.userArea = other.totalArea;
    other.scale = 2.0;
    other.dpi = 192.0;
    floating.displayChanged (other);
    ASSERT_TRUE (dispatchUntil ([&] { return linesOf (log).size() >= 2; })) << "no paint after the redraw";

    const auto lines = linesOf (log);
    ParsedLine redraw, paint;
    ASSERT_TRUE (parse (lines[0], redraw)) << lines[0];
    ASSERT_TRUE (parse (lines[1], paint)) << lines[1];
    EXPECT_STREQ (redraw.event, "monitor-redraw");
    EXPECT_STREQ (paint.event, "paint");
    EXPECT_EQ (redraw.pid, (long) ::getpid());
    EXPECT_EQ (redraw.window, w.nativeWindowOf (floating));
    EXPECT_EQ (redraw.client[0], 800);
    EXPECT_EQ (redraw.client[1], 420);
    EXPECT_EQ (redraw.display[0], 1600);
    EXPECT_EQ (redraw.display[2], 3200);
    EXPECT_EQ (redraw.mapped, 1);
    EXPECT_EQ (redraw.iconic, 0);
    // The redraw line is written while its repaint is still pending, and the paint that follows
    // reports none pending.
    EXPECT_EQ (redraw.pending, 1);
    EXPECT_EQ (paint.pending, 0);
    EXPECT_EQ (paint.paint[2] - paint.paint[0], 800) << "the whole window painted";
    EXPECT_EQ (paint.paint[3] - paint.paint[1], 420);
    EXPECT_LE (redraw.ms, paint.ms);

    // The same display again is no change.
    floating.displayChanged (other);
    dispatchPendingMessages();
    // Still two lines: an unchanged display logs nothing and asks for no paint.
    EXPECT_EQ (linesOf (log).size(), 2u);
}

TEST (WindowLog, AppendsPrivateLinesThatParseBackAndFollowsNoLink)
{
    TestSupport::TemporaryFolder folder ("vemra-window-log");
    const juce::File file ((folder.path() / "host.window.log").string());

    WindowLog::Entry entry;
    entry.milliseconds = 123456;
    entry.pid = 4242;
    entry.window = 0x2a00007;
    entry.event = "paint";
    entry.rect = { 10, -20, 800, 420 };
    entry.clientWidth = 800;
    entry.clientHeight = 420;
    entry.display = { 0, 0, 1600, 1200 };
    entry.dpi = 96.5;
    entry.mapped = true;
    entry.painted = { 0, 0, 800, 420 };
    const auto line = WindowLog::format (entry);
    EXPECT_EQ (line.back(), '\n');

    ParsedLine p;
    ASSERT_TRUE (parse (line, p)) << line;
    EXPECT_EQ (p.ms, 123456u);
    EXPECT_EQ (p.pid, 4242);
    EXPECT_EQ (p.window, 0x2a00007u);
    EXPECT_STREQ (p.event, "paint");
    EXPECT_EQ (p.rect[0], 10);
    EXPECT_EQ (p.rect[1], -20);
    // 10 + 800 = 810 and -20 + 420 = 400: the line holds the rect's far corner.
    EXPECT_EQ (p.rect[2], 810);
    EXPECT_EQ (p.rect[3], 400);
    EXPECT_DOUBLE_EQ (p.dpi, 96.5);
    EXPECT_EQ (p.mapped, 1);
    // pending was never set on the entry, so it reads back as 0.
    EXPECT_EQ (p.pending, 0);

    ASSERT_TRUE (WindowLog::append (file, line));
    ASSERT_TRUE (WindowLog::append (file, line));
    struct stat s
    {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &s), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ (s.st_mode & 0777, 0600u);
    EXPECT_EQ (linesOf (file.getFullPathName().toStdString()).size(), 2u);

    // Empty and overlong lines write nothing.
    EXPECT_FALSE (WindowLog::append (file, ""));
    // 800 characters plus a newline counts as overlong, and the file keeps its two lines.
    EXPECT_FALSE (WindowLog::append (file, std::string (800, 'x') + "\n"));
    EXPECT_EQ (linesOf (file.getFullPathName().toStdString()).size(), 2u);

    // A link in the log's place is not followed: its target stays as it was.
    const auto target = folder.write ("target.txt", "keep\n");
    const auto linked = folder.path() / "linked.window.log";
    std::filesystem::create_symlink (target, linked);
    EXPECT_FALSE (WindowLog::append (juce::File (linked.string()), line));
    EXPECT_EQ (linesOf (target), std::vector<std::string> { "keep" });

    // The name follows the running program.
    EXPECT_TRUE (WindowLog::fileIn (juce::File ("/data")).getFileName().endsWith (".window.log"));
    // fileIn keeps the given folder and gives the file a name ending in ".window.log".
    EXPECT_EQ (WindowLog::fileIn (juce::File ("/data")).getParentDirectory().getFullPathName(), "/data");
}

TEST (WindowLog, SetsALogPastOneMebibyteAsideOnceAndWritesNothingIntoAnUnwritableFolder)
{
    TestSupport::TemporaryFolder folder ("vemra-window-log");
    const auto path = folder.path() / "host.window.log";
    {
        std::ofstream big (path);
        // The file is exactly rotateAt bytes in one run with no newline. After the append, those
        // bytes sit unchanged in ".1", and the log holds only the new line.
        big << std::string ((size_t) WindowLog::rotateAt, 'o');
    }
    ::chmod (path.c_str(), 0600);
    ASSERT_TRUE (WindowLog::append (juce::File (path.string()), "after\n"));
    EXPECT_EQ (linesOf (path), std::vector<std::string> { "after" });
    EXPECT_EQ (std::filesystem::file_size (path.string() + ".1"), (std::uintmax_t) WindowLog::rotateAt);

    // A data folder that is a file: nothing can be written below it.
    const auto notAFolder = folder.write ("data", "a file\n");
    // The path passes through a regular file, so no log can be made there, and the file stays as
    // it was.
    EXPECT_FALSE (WindowLog::append (juce::File ((notAFolder / "host.window.log").string()), "line\n"));
    EXPECT_EQ (linesOf (notAFolder), std::vector<std::string> { "a file" });

    // A folder the user may not write into (root may write anywhere).
    const auto closed = folder.path() / "closed";
    std::filesystem::create_directory (closed);
    ::chmod (closed.c_str(), 0500);
    const juce::File inClosed ((closed / "host.window.log").string());
    if (::geteuid() != 0)
    {
        EXPECT_FALSE (WindowLog::append (inClosed, "line\n"));
        EXPECT_FALSE (inClosed.exists());
    }
    ::chmod (closed.c_str(), 0700);
}

TEST (WindowLog, HostsLoggingAtOnceNeverPutAFreshFileOverTheOlderOne)
{
    // Four processes append 700-byte lines past several rotations; after every line each
    // checks that the older file, when there is one, is a whole full log.
    TestSupport::TemporaryFolder folder ("vemra-window-log");
    const auto path = folder.path() / "host.window.log";
    const auto older = path.string() + ".1";
    const std::string line = std::string (699, 'w') + "\n";
    // Together the four children write about three rotations' worth of 700-byte lines, plus 100
    // lines each. So several rotations happen while the others are appending.
    const int linesEach = (int) (3 * WindowLog::rotateAt / 700 / 4) + 100;

    std::vector<pid_t> children;
    for (int child = 0; child < 4; ++child)
    {
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        // Each child reports through its exit status alone and leaves with _exit, so its copy of
        // the test runner never tears down or reports.
        if (pid == 0)
        {
            int status = 0;
            for (int i = 0; i < linesEach && status == 0; ++i)
            {
                if (! WindowLog::append (juce::File (path.string()), line))
                    status = 1;
                struct stat info
                {};
                // An older file smaller than rotateAt would mean a fresh log had been renamed over
                // a full one.
                if (::stat (older.c_str(), &info) == 0 && info.st_size < WindowLog::rotateAt)
                    status = 2;
            }
            ::_exit (status);
        }
        children.push_back (pid);
    }

    for (const auto pid : children)
    {
        int status = -1;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // A child ends on its first problem, with 1 for a refused line or 2 for a short older
        // file.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << "1: a line was refused; 2: the older file was replaced by a fresh one (" << status << ")";
    }
    // At least one rotation must have happened, and the last older file is a full log.
    EXPECT_GE (std::filesystem::file_size (older), (std::uintmax_t) WindowLog::rotateAt);
}

// The title bar's theme property follows the desktop's theme, set by the tests' settings
// manager; only on a display of its own, where no other test's windows hear the change.
TEST (AnalysisWindowThemeHelper, CarriesTheDesktopsThemeVariantAlsoAfterHideAndShowButNeverOnTheMainWindow)
{
    // The settings manager exists only in the child run started by the test below, on a display of
    // its own.
    if (DesktopThemeSettings::instance == nullptr)
        GTEST_SKIP() << "runs as a child on a display of its own";

    const auto becomes = [&] (bool dark) {
        // Waits until the desktop reports the wanted theme, and is false if it never does within
        // dispatchUntil's limit.
        return dispatchUntil ([&] { return juce::Desktop::getInstance().isDarkModeActive() == dark; });
    };
    ASSERT_TRUE (becomes (false));

    MainWindow w;
    w.view.choose (6);
    auto& floating = *w.analysis.getFloating();
    ASSERT_TRUE (dispatchUntil ([&] { return floating.isShowing(); }));
    const auto window = w.nativeWindowOf (floating);
    const auto variant = [&] { return Ui::NativeWindow::getThemeVariant (window); };
    EXPECT_EQ (variant(), "light");
    EXPECT_TRUE (floating.wasThemeApplied());

    DesktopThemeSettings::instance->setThemeName ("Adwaita-dark");
    ASSERT_TRUE (becomes (true));
    EXPECT_TRUE (dispatchUntil ([&] { return variant() == "dark"; })) << variant();

    floating.closeButtonPressed();
    dispatchPendingMessages();
    DesktopThemeSettings::instance->setThemeName ("Adwaita");
    ASSERT_TRUE (becomes (false));
    // The window is reopened after the close button hid it, so the property must be set again for
    // the light theme.
    w.view.choose (6); // opens anew, as the user does after closing
    auto& reopened = *w.analysis.getFloating();
    ASSERT_TRUE (dispatchUntil ([&] { return reopened.isShowing(); }));
    EXPECT_EQ (Ui::NativeWindow::getThemeVariant (w.nativeWindowOf (reopened)), "light");

    // The theme changes while the window is hidden, so showing it again must pick up the change.
    reopened.setVisible (false);
    DesktopThemeSettings::instance->setThemeName ("Adwaita-dark");
    ASSERT_TRUE (becomes (true));
    reopened.setVisible (true);
    EXPECT_TRUE (
        dispatchUntil ([&] { return Ui::NativeWindow::getThemeVariant (w.nativeWindowOf (reopened)) == "dark"; }));

    // The main window carries no variant property at all, so the read gives an empty string.
    EXPECT_EQ (Ui::NativeWindow::getThemeVariant (w.nativeWindowOf (w.host)), "") << "the main window was touched";
}

TEST (AnalysisWindow, CarriesTheDesktopsThemeVariantAlsoAfterHideAndShowButNeverOnTheMainWindow)
{
    // Reruns this binary with only the helper test, in a child process on its own 1024x768x24
    // display, with the settings manager enabled by the variable.
    const auto run = TestSupport::runSelfOnOwnDisplay (
        "AnalysisWindowThemeHelper.*", { std::string (DesktopThemeSettings::enableVariable) + "=1" }, "1024x768x24");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // A skipped helper would also exit with 0, so the output must hold the line for exactly one
    // passed test.
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (1)), std::string::npos) << run.output;
}
