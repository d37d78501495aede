// The help browser and links as a host meets them: Effect Belmor.so in the project's VST2
// test host, its editor on a host window, links sent to the plug-in's socket by this process
// as another program would, and the browser's pages read back as the window's pixels. Each
// runs as a child on a display of its own (WebKit's processes need a display without an
// authority file, and the pixels must be the window's own).
#include "../engine/EmptyUserFolders.h"
#include "editor/LinkReceiver.h"
#include "support/OwnDisplay.h"
#include "support/OwnWindowManager.h"
#include "support/SoundCompiler.h"
#include "support/Vst2EditorWindow.h"
#include "support/Vst2TestHost.h"
#include "Vst2OpenEditor.h"
#include "toolchain/Folders.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The child run is marked by this variable's presence alone: runOnOwnDisplay sets it, and
// onOwnDisplay checks only that it exists, not its value.
constexpr const char* ownDisplayVariable = "VEMRA_HELP_ON_OWN_DISPLAY";

bool onOwnDisplay() { return std::getenv (ownDisplayVariable) != nullptr; }

// Each colour is the background of one test page: folderPageColour is fixture.html's, written by
// writeHelpPages, and servedPageColour is the page LoopbackServer returns. pixelsOf counts pixels
// near them to tell which page fills the help view.
const std::uint32_t folderPageColour = 0xffc03050, servedPageColour = 0xff3050c0;

// Copies the SDK's help index into the toolchain folder's help subfolder and adds fixture.html, a
// page with nothing but a solid background. A link naming "fixture.html" then shows a page of
// known colour, and overwrite_existing keeps copy_file from failing when the index is already
// there.
void writeHelpPages()
{
    const auto help = fs::path (Toolchain::getToolchainFolder().getChildFile ("help").getFullPathName().toStdString());
    fs::create_directories (help);
    fs::copy_file (TestSupport::sourceFolder() / "sdk" / "help" / "index.html", help / "index.html",
                   fs::copy_options::overwrite_existing);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // page is complete before any link names it.
    std::ofstream (help / "fixture.html")
        << "<!DOCTYPE html><html><body style=\"margin:0;background:#c03050\"></body></html>";
}

/** A web server on the loopback interface that answers every request with one page. */
class LoopbackServer
{
public:
    // sin_port stays zero from the value initialisation, so bind lets the kernel choose a free
    // loopback port, and getsockname reads that port back into address.
    LoopbackServer()
    {
        listening = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof (address);
        ::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listening, 8);
        ::getsockname (listening, reinterpret_cast<sockaddr*> (&address), &size);
        port = ntohs (address.sin_port);
        // The serving thread starts last, once listening and port are set, because serve uses
        // both.
        thread = std::thread ([this] { serve(); });
    }

    // stopping is set before shutdown makes a blocked accept4 fail, so serve returns instead of
    // waiting for a client. The join comes before close so the thread never uses a closed
    // descriptor.
    ~LoopbackServer()
    {
        stopping = true;
        ::shutdown (listening, SHUT_RDWR);
        thread.join();
        ::close (listening);
    }

    // The server returns the same page whatever path is asked for, so this path only names the
    // request.
    std::string address() const { return "http://127.0.0.1:" + std::to_string (port) + "/served.html"; }

private:
    // Serves one client at a time. It waits up to 2000 ms for the request, reads it once into a
    // 4096-byte buffer and ignores it, then sends the whole reply and closes. When accept4 fails
    // (as after the destructor's shutdown), the loop ends.
    void serve()
    {
        const std::string page = "<!DOCTYPE html><html><body style=\"margin:0;background:#3050c0\"></body></html>";
        // Content-Length and Connection: close tell the browser the page ends where the reply
        // does.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
            + std::to_string (page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        while (! stopping)
        {
            const int client = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            char request[4096];
            pollfd ready { client, POLLIN, 0 };
            // A client that sends nothing within two seconds still gets the page. MSG_NOSIGNAL
            // turns a write to a closed client into an error return instead of a SIGPIPE that
            // would end the test process.
            if (::poll (&ready, 1, 2000) > 0)
                (void) ::recv (client, request, sizeof (request), 0);
            (void) ::send (client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close (client);
        }
    }

    int listening = -1, port = 0;
    // This flag is atomic because the destructor's thread writes it while serve reads it.
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// The plug-in's link socket as another program of the user reaches it.
struct LinkSender
{
    // strncpy copies at most sun_path's size less one byte, so the zeroed last byte remains a
    // terminator. If connect fails, ours stays false and VEMRA_LINKS_TO_THIS_WINDOW skips the
    // test. Otherwise SO_PEERCRED gives the pid of the socket's server, and ours is true only when
    // that pid is this process.
    LinkSender()
    {
        socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, Ui::LinkReceiver::defaultSocketPath().c_str(), sizeof (address.sun_path) - 1);
        if (::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            return;
        ucred owner {};
        socklen_t size = sizeof (owner);
        ours = ::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &owner, &size) == 0 && owner.pid == ::getpid();
    }

    // This closes whatever socket() returned, even when connect failed.
    ~LinkSender() { ::close (socket); }

    // The frame is the identifier's four bytes, then the text's length in four bytes, both in this
    // machine's byte order as memcpy copies them, then the text. send(1, "fixture.html") thus
    // writes 8 + 12 = 20 bytes.
    void send (std::uint32_t identifier, const std::string& text)
    {
        const auto length = (std::uint32_t) text.size();
        std::string bytes (8, '\0');
        std::memcpy (bytes.data(), &identifier, 4);
        std::memcpy (bytes.data() + 4, &length, 4);
        bytes += text;
        (void) ::send (socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    /** The answer, read while the host idles the editor (the plug-in serves the socket on
        its message thread, which the host's idle calls drive); -1 when none came. */
    long answer (TestSupport::Vst2EditorWindow& window)
    {
        // This makes at most 200 tries, each an idle plus 10 ms of sleep. The reply is one native
        // uint32, read with MSG_DONTWAIT so that recv never stalls the idling that lets the
        // plug-in answer.
        for (int i = 0; i < 200; ++i)
        {
            window.idle();
            std::uint32_t value = 0;
            if (::recv (socket, &value, sizeof (value), MSG_DONTWAIT) == (ssize_t) sizeof (value))
                return (long) value;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return -1;
    }

    int socket = -1;
    bool ours = false; // this process's window serves the socket
};

using EditorTests::OpenEditor;

/** Pixels of a colour in the window, within a small tolerance. */
int pixelsOf (OpenEditor& editor, std::uint32_t colour)
{
    // A pixel counts when the sum of its red, green and blue differences from the colour is at
    // most 6, with alpha ignored. For example, (0xc2, 0x30, 0x4f) against 0xc03050 differs by 2 +
    // 0 + 1 = 3 and is counted.
    const auto pixels = editor.window->capture();
    const juce::Colour wanted (colour);
    int count = 0;
    for (auto argb : pixels.argb)
    {
        const juce::Colour pixel (argb);
        if (std::abs (pixel.getRed() - wanted.getRed()) + std::abs (pixel.getGreen() - wanted.getGreen())
                + std::abs (pixel.getBlue() - wanted.getBlue())
            <= 6)
            ++count;
    }
    return count;
}

/** The pids of this process's help browsers (children named so). */
std::vector<int> helpBrowsers()
{
    // Fields are parsed after the last ')' because the command name inside the parentheses may
    // itself hold spaces or brackets. The first NUL-ended field of cmdline is argv[0]. Zombies are
    // left out, so a browser that has exited but is not yet reaped does not count.
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator ("/proc"))
    {
        std::ifstream stat (entry.path() / "stat");
        std::string text;
        if (! std::getline (stat, text) || text.rfind (')') == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        std::sscanf (text.c_str() + text.rfind (')') + 1, " %c %d", &state, &parent);
        std::ifstream command (entry.path() / "cmdline");
        std::string first;
        std::getline (command, first, '\0');
        if (parent == ::getpid() && state != 'Z' && first == "vemra-help-browser")
            found.push_back (std::stoi (entry.path().filename().string()));
    }
    return found;
}

// This is a macro rather than a function so that GTEST_SKIP returns from the test body that uses
// it.
#define VEMRA_LINKS_TO_THIS_WINDOW(sender) \
 if (! (sender).ours)                      \
 GTEST_SKIP() << "another process's window serves the user's link socket; this window cannot be reached"

// Starts a display of its own, optionally with a window manager on it, and reruns this program
// filtered to one helper test with ownDisplayVariable set. The test passes on exit status 0 and
// gtest's one-passed summary. A child that skipped makes this test skip too, carrying the child's
// output.
void runOnOwnDisplay (const std::string& test, bool managed = false)
{
    TestSupport::OwnDisplay display;
    // The manager is declared after display, so it is destroyed first, while its display still
    // exists.
    std::optional<TestSupport::OwnWindowManager> manager;
    if (managed)
        manager.emplace (display.name());
    const auto run = TestSupport::runSelfOnDisplay (display.name(), "HelpThroughVst2Helper." + test,
                                                    { std::string (ownDisplayVariable) + "=1" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const bool skipped = run.output.find ("[  SKIPPED ] 1 test") != std::string::npos;
    EXPECT_TRUE (skipped || run.output.find ("[  PASSED  ] 1 test") != std::string::npos) << run.output;
    if (skipped)
        GTEST_SKIP() << run.output;
}
} // namespace

TEST (HelpThroughVst2Helper, LinksShowFolderAndServedPagesAndOtherFramesChangeNothing)
{
    if (! onOwnDisplay())
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    writeHelpPages();
    LoopbackServer server;
    OpenEditor editor;
    // Links are sent only once the window's height reaches 265, which the test takes as the editor
    // having laid itself out.
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.window->height() == 265; }, 500));

    LinkSender sender;
    VEMRA_LINKS_TO_THIS_WINDOW (sender);
    // Identifier 2 must still be answered with 42, yet it must start no browser. Identifier 1
    // below does start one.
    sender.send (2, "fixture.html");
    EXPECT_EQ (sender.answer (*editor.window), 42);
    EXPECT_TRUE (helpBrowsers().empty()) << "identifier 2 changes nothing";

    sender.send (1, "fixture.html");
    EXPECT_EQ (sender.answer (*editor.window), 42);
    // With fewer than 20000 near-matching pixels, the page is taken as not filling the help view.
    ASSERT_TRUE (editor.idleUntil ([&] { return pixelsOf (editor, folderPageColour) > 20000; }, 500))
        << "the help page's colour fills the help view";
    ASSERT_EQ (helpBrowsers().size(), 1u);
    // The browser's pid is kept so the served link below can be shown to reach the same process.
    const int browser = helpBrowsers()[0];

    // A connection left idle for a second is closed: the next link comes on a new one.
    LinkSender next;
    VEMRA_LINKS_TO_THIS_WINDOW (next);
    // Same identifier, but an http address on the loopback server, so the page comes from a server
    // rather than the help folder.
    next.send (1, server.address());
    EXPECT_EQ (next.answer (*editor.window), 42);
    EXPECT_TRUE (editor.idleUntil ([&] { return pixelsOf (editor, servedPageColour) > 20000; }, 500));
    // Comparing the whole vector demands exactly one browser, and that it has the earlier pid.
    EXPECT_EQ (helpBrowsers(), std::vector<int> { browser }) << "the same browser shows every link";
}

TEST (HelpThroughVst2Helper, TwentyEditorsClosedWithHelpShownLeaveNoBrowserBehind)
{
    if (! onOwnDisplay())
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    writeHelpPages();
    // Each editor is destroyed at the end of its round while help is shown. Requiring exactly one
    // browser means the previous round's browser must already have exited or become a zombie.
    for (int i = 0; i < 20; ++i)
    {
        OpenEditor editor;
        LinkSender sender;
        VEMRA_LINKS_TO_THIS_WINDOW (sender);
        sender.send (1, "fixture.html");
        ASSERT_EQ (sender.answer (*editor.window), 42);
        ASSERT_TRUE (editor.idleUntil ([&] { return helpBrowsers().size() == 1; }, 500));
    }
    // This is checked once, immediately after the last editor is destroyed, with no idling or
    // waiting.
    EXPECT_TRUE (helpBrowsers().empty());
}

TEST (HelpThroughVst2Helper, AMaximiseLinkOnTheFirstTickMaximisesTheHostsWindow)
{
    if (! onOwnDisplay())
        GTEST_SKIP() << "runs as a child on a display of its own";
    EmptyUserFolders home;
    OpenEditor editor;
    // Sent before the editor's first tick: it comes with the link.
    LinkSender sender;
    VEMRA_LINKS_TO_THIS_WINDOW (sender);
    sender.send (1, "vemra://example.invalid/help?maximise=1");

    // With nullptr, XOpenDisplay uses DISPLAY, which in the child is its own display.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    const Atom netState = XInternAtom (display, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);

    // The host's top-level window: the plug-in window's nearest ancestor with WM_STATE.
    const auto managed = [&] {
        // A zero-length read of WM_STATE reports only its type, and None means the window lacks
        // the property. The walk stops at the root, returning 0 while no ancestor is managed yet.
        for (Window current = editor.window->editorWindow(); current != 0;)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty (display, current, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                &data);
            if (data != nullptr)
                XFree (data);
            if (type != None)
                return current;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int number = 0;
            XQueryTree (display, current, &root, &parent, &children, &number);
            if (children != nullptr)
                XFree (children);
            // A parent equal to root means current is top-level but unmanaged, so the search ends.
            current = parent == root ? 0 : parent;
        }
        return Window (0);
    };
    // True only when _NET_WM_STATE, read as up to 64 atoms, holds both maximised atoms, and false
    // while no managed ancestor exists.
    const auto maximised = [&] {
        const Window top = managed();
        if (top == 0)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool vert = false, horz = false;
        if (XGetWindowProperty (display, top, netState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const Atom*> (data);
            for (unsigned long i = 0; i < count; ++i)
            {
                vert = vert || atoms[i] == vertical;
                horz = horz || atoms[i] == horizontal;
            }
        }
        if (data != nullptr)
            XFree (data);
        return vert && horz;
    };

    // answer already idles the window, so the link is handled before idleUntil starts watching for
    // the maximise.
    EXPECT_EQ (sender.answer (*editor.window), 42);
    EXPECT_TRUE (editor.idleUntil (maximised, 250));
    XCloseDisplay (display);
}

TEST (HelpThroughVst2, LinksShowFolderAndServedPagesAndOtherFramesChangeNothing)
{
    runOnOwnDisplay ("LinksShowFolderAndServedPagesAndOtherFramesChangeNothing");
}

TEST (HelpThroughVst2, TwentyEditorsClosedWithHelpShownLeaveNoBrowserBehind)
{
    runOnOwnDisplay ("TwentyEditorsClosedWithHelpShownLeaveNoBrowserBehind");
}

// Only this test asks for a window manager, since the maximised states it reads are set by a
// manager on the host's window.
TEST (HelpThroughVst2, AMaximiseLinkOnTheFirstTickMaximisesTheHostsWindowUnderOpenbox)
{
    runOnOwnDisplay ("AMaximiseLinkOnTheFirstTickMaximisesTheHostsWindow", true);
}
