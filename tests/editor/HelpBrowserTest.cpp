// The help view with its real browser program: started at the first show, embedded in the
// window through XEmbed, showing our own help pages, and gone with the view. The tests that
// read the screen run as a child on a display of their own, where no other window lies over
// the browser and WebKit finds the display without an authority file.
#include "GuiEnvironment.h"
#include "WindowOnProcessor.h"
#include "support/OwnDisplay.h"
#include "support/ScopedGlobalScale.h"
#include "support/SoundCompiler.h"
#include "toolchain/Folders.h"
#include "workspace/help/Help.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;

// An opaque colour that the fixture page fills with, so a screen pixel equal to it shows that the
// browser has drawn the page.
const juce::Colour pageColour (0xffc03050);

/** Runs the messages until the condition holds, at most `seconds`. */
bool waitFor (const std::function<bool()>& condition, int seconds = 30)
{
    // Each dispatchUntil round waits at most 5 s, so the round count rounds seconds up to a
    // multiple of five. For example, 30 gives 6 rounds and 7 gives 2 rounds, about 10 s.
    for (int i = 0; i < (seconds + 4) / 5; ++i)
        if (dispatchUntil (condition))
            return true;
    return false;
}

/** The carried index page and a page of one colour, in the data folder's help folder. */
void writeHelpPages()
{
    // The help folder below the toolchain's data folder, which is where the first test expects the
    // help site address to end, in /help/index.html.
    const auto help = fs::path (Toolchain::getToolchainFolder().getChildFile ("help").getFullPathName().toStdString());
    fs::create_directories (help);
    fs::copy_file (TestSupport::sourceFolder() / "sdk" / "help" / "index.html", help / "index.html",
                   fs::copy_options::overwrite_existing);
    // The body colour is six hex digits with no alpha, and with no margin the page fills the whole
    // view with pageColour.
    std::ofstream (help / "fixture.html") << "<!DOCTYPE html><html><body style=\"margin:0;background:#"
                                          << pageColour.toDisplayString (false).toStdString() << "\"></body></html>";
}

/** The screen's pixel at a point, read from the root window. */
juce::Colour screenPixel (int x, int y)
{
    // Each call opens its own connection, so the lambdas of waitFor can poll it. With no display
    // or no image, the default Colour comes back, and it never equals the opaque pageColour.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Colour colour;
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap))
    {
        // Takes the low 24 bits of the pixel as RGB and forces full alpha, so the result compares
        // equal to the opaque pageColour.
        colour = juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (image, 0, 0) & 0xffffffu)));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return colour;
}

/** The processes of a process group that are still there (zombies are gone for good). */
int processesInGroup (int group)
{
    int count = 0;
    // Entries of /proc that are not processes have no readable stat line or no ')', and are
    // skipped.
    for (const auto& entry : fs::directory_iterator ("/proc"))
    {
        std::ifstream stat (entry.path() / "stat");
        std::string text;
        if (! std::getline (stat, text))
            continue;
        // The command name in parentheses may hold spaces or ')', so parsing starts after the last
        // ')'. The fields there are the state, the parent id and the process group.
        const auto close = text.rfind (')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0, processGroup = 0;
        if (std::sscanf (text.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup) == 3
            && processGroup == group && state != 'Z')
            ++count;
    }
    return count;
}

// The help view in a window of its own on the screen, as the code panel holds it.
struct ShownHelp
{
    ShownHelp()
    {
        // The holder spans 100..600 by 100..500, so the screen point 350,300 that the tests read
        // is the centre of the view.
        holder.setBounds (100, 100, 500, 400);
        // The view is added hidden, so each test chooses when it first shows, and that first show
        // is what starts the browser.
        holder.addChildComponent (help);
        help.setBounds (holder.getLocalBounds());
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
    }

    bool showsPage (const juce::String& ending)
    {
        // Passes once the address the browser reports as loaded ends with the given path, for
        // example "/help/fixture.html".
        return waitFor ([&] { return help.getLoadedAddress().endsWith (ending); });
    }

    juce::Component holder;
    Code::Help help;
};

/** Restores DISPLAY when it goes. */
struct DisplayVariable
{
    // An unset DISPLAY is saved as "", so the destructor then sets DISPLAY to an empty string
    // rather than leaving it unset.
    DisplayVariable() : saved (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "") {}
    ~DisplayVariable() { ::setenv ("DISPLAY", saved.c_str(), 1); }
    std::string saved;
};
} // namespace

TEST (HelpAddresses, TheFirstPageIsTheIndexShowingWelcomeAndLinksKeepTheirFormOrGoThroughTheIndex)
{
    // Help pages resolve from here without a browser, so no display is needed.
    EmptyUserFolders folders;
    Code::Help help;
    const auto site = Code::Help::getHelpSiteAddress();
    EXPECT_TRUE (site.startsWith ("file:///")) << site;
    EXPECT_TRUE (site.endsWith ("/help/index.html")) << site;
    // Before any showPage, the page is the index with welcome.html as its url parameter.
    EXPECT_EQ (help.getPage(), site + "?url=welcome.html");

    const struct
    {
        const char* link;
        juce::String shown;
    } cases[] = {
        { "https://example.org/help?x=1", "https://example.org/help?x=1" },
        { "http://127.0.0.1:8080/page.html", "http://127.0.0.1:8080/page.html" },
        { "filters.html", site + "?url=filters.html" },
        { "dsp/a b&c#d.html", site + "?url=dsp%2Fa%20b%26c%23d.html" },
        { "\xc3\xa9t\xc3\xa9.html", site + "?url=%C3%A9t%C3%A9.html" },
    };
    // Absolute http and https links are shown unchanged. Relative ones are percent-encoded into
    // the url parameter, including '/', space, '&', '#' and each UTF-8 byte, for example é as
    // %C3%A9.
    for (const auto& c : cases)
    {
        help.showPage (juce::String::fromUTF8 (c.link));
        EXPECT_EQ (help.getPage(), c.shown) << c.link;
    }
    EXPECT_EQ (help.getBrowserProcessId(), 0) << "nothing starts before the view is shown";
}

TEST (HelpBrowserOnItsOwnDisplay, ShowsAHelpPageOfTheFolderAtTheViewsCentreAndKeepsOneBrowserWhileHiddenAndShown)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    EmptyUserFolders folders;
    writeHelpPages();
    ShownHelp shown;
    shown.help.setVisible (true);
    // The first show starts the browser, and if it does not start, the notice says why.
    ASSERT_NE (shown.help.getBrowserProcessId(), 0) << shown.help.getNotice();

    shown.help.showPage ("fixture.html");
    ASSERT_TRUE (shown.showsPage ("/help/fixture.html")) << shown.help.getLoadedAddress();
    EXPECT_NE (shown.help.getEmbeddedWindow(), 0u);
    EXPECT_TRUE (waitFor ([] { return screenPixel (350, 300) == pageColour; }, 30))
        << screenPixel (350, 300).toDisplayString (false);

    // Hiding must not end the browser: after it shows again, the same process id is expected, and
    // the page is drawn again.
    const int browser = shown.help.getBrowserProcessId();
    shown.help.setVisible (false);
    EXPECT_TRUE (waitFor ([] { return screenPixel (350, 300) != pageColour; }, 30));
    shown.help.setVisible (true);
    EXPECT_EQ (shown.help.getBrowserProcessId(), browser);
    EXPECT_TRUE (waitFor ([] { return screenPixel (350, 300) == pageColour; }, 30));
    EXPECT_TRUE (shown.help.getNotice().isEmpty());
}

TEST (HelpBrowserOnItsOwnDisplay, AKilledBrowserLeavesANoticeNamingThePageAndTheNextShowStartsAnother)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    EmptyUserFolders folders;
    writeHelpPages();
    ShownHelp shown;
    shown.help.showPage ("fixture.html");
    shown.help.setVisible (true);
    ASSERT_TRUE (shown.showsPage ("/help/fixture.html"));

    // The test treats the browser's process id as its process group, so processesInGroup later
    // counts WebKit's helper processes along with it.
    const int killed = shown.help.getBrowserProcessId();
    ::kill (killed, SIGKILL);
    ASSERT_TRUE (waitFor ([&] { return shown.help.getNotice().isNotEmpty(); }, 30));
    // The notice must name the page that was showing when the browser died.
    EXPECT_TRUE (shown.help.getNotice().contains (shown.help.getPage())) << shown.help.getNotice();
    EXPECT_EQ (shown.help.getBrowserProcessId(), 0);
    EXPECT_TRUE (waitFor ([&] { return processesInGroup (killed) == 0; }, 30)) << "WebKit's processes go with it";

    // Hiding and showing again is what starts a new browser, which clears the notice and reloads
    // the same page.
    shown.help.setVisible (false);
    shown.help.setVisible (true);
    EXPECT_NE (shown.help.getBrowserProcessId(), 0);
    EXPECT_TRUE (shown.help.getNotice().isEmpty());
    EXPECT_TRUE (shown.showsPage ("/help/fixture.html"));
}

TEST (HelpBrowserOnItsOwnDisplay, ABrowserThatCannotStartLeavesANoticeNamingThePage)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    EmptyUserFolders folders;
    // The holder's window is made while DISPLAY is still set, so only the browser starts without
    // one.
    ShownHelp shown;
    {
        // Without a display the program cannot start GTK and ends at once.
        DisplayVariable restored;
        ::unsetenv ("DISPLAY");
        shown.help.setVisible (true);
        ASSERT_TRUE (waitFor ([&] { return shown.help.getNotice().isNotEmpty(); }, 30));
    }
    // No page was chosen, so the notice names the default welcome page.
    EXPECT_TRUE (shown.help.getNotice().contains (Code::Help::getHelpSiteAddress() + "?url=welcome.html"))
        << shown.help.getNotice();
    EXPECT_EQ (shown.help.getEmbeddedWindow(), 0u);
}

TEST (HelpBrowserOnItsOwnDisplay, TwentyViewsClosedWhileShowingLeaveNoProcessBehind)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    EmptyUserFolders folders;
    writeHelpPages();
    std::vector<int> groups;
    // Each view is destroyed at the end of its iteration while still showing. The groups are
    // checked only after all twenty are gone.
    for (int i = 0; i < 20; ++i)
    {
        ShownHelp shown;
        shown.help.setVisible (true);
        ASSERT_TRUE (waitFor ([&] { return shown.help.getEmbeddedWindow() != 0; }, 30)) << shown.help.getNotice();
        groups.push_back (shown.help.getBrowserProcessId());
    }

    for (const int group : groups)
        EXPECT_TRUE (waitFor ([&] { return processesInGroup (group) == 0; }, 30)) << "group " << group;
}

TEST (HelpBrowserOnItsOwnDisplay, AtAScaleOfOneAndAHalfTheBrowsersEdgesAreTheViewsRoundedOutwards)
{
    VEMRA_SKIP_UNLESS_ON_OWN_DISPLAY();
    EmptyUserFolders folders;
    writeHelpPages();
    const TestSupport::ScopedGlobalScale scale (1.5f);
    {
        EditorTests::Window window;
        auto& editor = window.window();
        // As a host's wrapper does: the window's own transform is the only scaling.
        struct Unscaled : juce::Component
        {
            float getDesktopScaleFactor() const override { return 1.0f; }
        } host;
        host.setBounds (0, 0, 1200, 1000);
        host.addAndMakeVisible (editor);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);

        // Only the browser's window counts here, not the page it shows.
        editor.setPendingLink ("welcome.html");
        // Runs the editor's timer callback at once rather than waiting for it to fire, so the
        // pending link is acted on now.
        editor.timerCallback();
        auto& help = editor.getHelp();
        ASSERT_TRUE (waitFor ([&] { return help.getEmbeddedWindow() != 0; })) << help.getNotice();
        dispatchPendingMessages();

        // The view's area in the editor's units, plus the editor's place in the host, times 1.5
        // gives physical pixels. For example, a left edge at 10.3 becomes 15.45, floored to 15,
        // and a right edge at 410.3 becomes 615.45, ceiled to 616.
        const auto view = editor.getLocalArea (&help, help.getLocalBounds()).toFloat();
        const auto origin = editor.getPosition().toFloat();
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        Window child = 0;
        int x = 0, y = 0;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, (Window) help.getEmbeddedWindow(), &attributes);
        // Gives the top-left of the embedded window in the pixels of the host's native window,
        // which is the frame the expected edges are computed in.
        XTranslateCoordinates (display, (Window) help.getEmbeddedWindow(),
                               (Window) (juce::pointer_sized_uint) host.getPeer()->getNativeHandle(), 0, 0, &x, &y,
                               &child);
        XCloseDisplay (display);

        EXPECT_EQ (x, (int) std::floor ((origin.x + view.getX()) * 1.5f));
        EXPECT_EQ (y, (int) std::floor ((origin.y + view.getY()) * 1.5f));
        EXPECT_EQ (x + attributes.width, (int) std::ceil ((origin.x + view.getRight()) * 1.5f));
        EXPECT_EQ (y + attributes.height, (int) std::ceil ((origin.y + view.getBottom()) * 1.5f));
        // The editor is detached before the block ends, because host, declared after window, is
        // destroyed first.
        host.removeChildComponent (&editor);
    }
}

TEST (HelpBrowser, RunsOnADisplayOfItsOwn)
{
    // Runs this program again on a display of its own, filtered to the HelpBrowserOnItsOwnDisplay
    // suite. allPassedLine(5) matches that suite's five tests, and each of them skips when it is
    // not on such a display.
    const auto run = TestSupport::runSelfOnOwnDisplay ("HelpBrowserOnItsOwnDisplay.*", {});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NE (run.output.find (TestSupport::allPassedLine (5)), std::string::npos) << run.output;
}
