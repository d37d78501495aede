// Links from other processes: a real Unix-domain socket served on the message thread, fed by
// real client sockets (and a child of another user where the tests run as root), and the
// window that shows what arrives.
#include "GuiEnvironment.h"
#include "WindowOnProcessor.h"
#include "editor/LinkReceiver.h"
#include "platform/NamedLock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

/** A sender: connects to the socket and writes frames, reading answers without blocking
    the message loop for long. */
struct Sender
{
    // Connects at once; connected records whether the receiver accepted, which the tests assert
    // before sending.
    explicit Sender (const fs::path& path)
    {
        socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address is zeroed and at most size - 1 bytes are copied, so the path stays
        // terminated.
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        connected = ::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~Sender() { ::close (socket); }

    // MSG_NOSIGNAL makes a write to a connection the receiver closed fail instead of raising
    // SIGPIPE, which would end the test process.
    void sendRaw (const std::string& bytes) { (void) ::send (socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Header of 8 bytes: identifier, then the declared length, both in host byte order, then the
    // text. The declared length may differ from the text's to build short or oversized frames.
    static std::string frame (juce::uint32 identifier, const std::string& text, juce::uint32 length)
    {
        std::string bytes (8, '\0');
        std::memcpy (bytes.data(), &identifier, 4);
        std::memcpy (bytes.data() + 4, &length, 4);
        return bytes + text;
    }

    void send (juce::uint32 identifier, const std::string& text)
    {
        sendRaw (frame (identifier, text, (juce::uint32) text.size()));
    }

    /** The answer word, or -1 when the connection ended first; -2 when nothing came in time.
        The message loop runs meanwhile. */
    long answer()
    {
        std::string bytes;
        // 300 polls of up to 10 ms each give an answer about 3 s before -2.
        for (int i = 0; i < 300; ++i)
        {
            // The receiver is served on the message thread, so messages must be dispatched for it
            // to read and answer.
            dispatchPendingMessages();
            pollfd ready { socket, POLLIN, 0 };
            if (::poll (&ready, 1, 10) > 0)
            {
                char buffer[4];
                // Reads at most the 4 bytes of the answer word without blocking; 0 means the
                // receiver closed the connection.
                const auto count = ::recv (socket, buffer, sizeof (buffer), MSG_DONTWAIT);
                if (count <= 0)
                    return -1;
                bytes.append (buffer, (size_t) count);
                // An answer may arrive split, so bytes collect across polls until 4 have come.
                if (bytes.size() >= 4)
                {
                    juce::uint32 value = 0;
                    std::memcpy (&value, bytes.data(), 4);
                    return (long) value;
                }
            }
        }
        return -2;
    }

    int socket = -1;
    bool connected = false;
};

struct Links
{
    TestSupport::TemporaryFolder folder { "vemra-links" };
    // The receiver's socket path, inside a folder that is removed with the test.
    fs::path path = folder.path() / "VemraHiddenWindow";
    juce::StringArray received;

    // peer maps a socket to its peer's user id; tests replace it to pose as another user.
    std::unique_ptr<Ui::LinkReceiver> make (Ui::LinkReceiver::PeerUser peer = Ui::LinkReceiver::peerUserOf)
    {
        return std::make_unique<Ui::LinkReceiver> ([this] (const juce::String& link) { received.add (link); }, path,
                                                   std::move (peer));
    }
};
} // namespace

TEST (LinkReceiver, ALinkFrameIsAnsweredAndHandedOnAndAnyOtherFrameOnlyAnswered)
{
    Links links;
    auto receiver = links.make();
    ASSERT_TRUE (receiver->ownsSocket());
    // The socket file allows only its owner to read and write it.
    EXPECT_EQ (fs::status (links.path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    Sender sender (links.path);
    ASSERT_TRUE (sender.connected);
    // A frame with identifier 2 is answered with 42 but not handed on.
    sender.send (2, "ignored");
    EXPECT_EQ (sender.answer(), 42);
    EXPECT_TRUE (links.received.isEmpty());

    // Two frames at once, one counting a terminator, then one in pieces.
    sender.sendRaw (Sender::frame (1, "vemra://a?x=1", 13) + Sender::frame (1, std::string ("b\0", 2), 2));
    EXPECT_EQ (sender.answer(), 42);
    EXPECT_EQ (sender.answer(), 42);
    // A name of multibyte UTF-8 characters, so the receiver must decode the text as UTF-8.
    const std::string name = "\xc3\xa9t\xc3\xa9.html";
    const auto pieces = Sender::frame (1, name, (juce::uint32) name.size());
    // The first 5 bytes cut the 8-byte header itself, so the receiver must hold a partial header
    // until the rest comes.
    sender.sendRaw (pieces.substr (0, 5));
    dispatchPendingMessages();
    sender.sendRaw (pieces.substr (5));
    EXPECT_EQ (sender.answer(), 42);
    juce::StringArray expected;
    expected.add ("vemra://a?x=1");
    expected.add ("b");
    expected.add (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.html"));
    // The frame whose length counted a terminator arrives as "b", without it.
    EXPECT_EQ (links.received, expected) << links.received.joinIntoString (" | ");
}

TEST (LinkReceiver, AnOversizedOrStalledFrameIsDroppedUnansweredWhileTheLoopRuns)
{
    Links links;
    auto receiver = links.make();

    Sender oversized (links.path);
    // Declares one byte over the limit while sending only 100, so the receiver drops it on the
    // header alone.
    oversized.sendRaw (Sender::frame (1, std::string (100, 'x'), Ui::LinkReceiver::maxFrameBytes + 1));
    EXPECT_EQ (oversized.answer(), -1);

    // Exactly 8 KiB is still a frame.
    Sender largest (links.path);
    largest.send (1, std::string (Ui::LinkReceiver::maxFrameBytes, 'y'));
    EXPECT_EQ (largest.answer(), 42);

    // A timer of 50 ms stands for the window's: it keeps running while the frame stalls.
    struct Ticks : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticks;
    ticks.startTimer (50);
    Sender stalled (links.path);
    // Declares 10 bytes but sends 3, so the receiver waits for the other 7.
    stalled.sendRaw (Sender::frame (1, "abc", 10));
    const auto start = std::chrono::steady_clock::now();
    // answer keeps dispatching messages meanwhile, which is what lets the timer tick.
    EXPECT_EQ (stalled.answer(), -1);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now()
                                                                               - start);
    // 10 ticks of 50 ms need at least 500 ms, and the drop must not come before about a second.
    EXPECT_GE (waited.count(), 900) << "dropped only after a second";
    EXPECT_GE (ticks.count, 10);
    // Only the 8 KiB frame was handed on: neither the oversized nor the stalled one.
    EXPECT_EQ (links.received.size(), 1);
    EXPECT_EQ (receiver->getOpenConnections(), 0) << "a connection idle for a second goes too";
}

TEST (LinkReceiver, APeerOfAnotherUserIsNotServed)
{
    Links links;
    // The peer is reported as one user id above the test's own, so it never matches.
    auto receiver = links.make ([] (int) { return (long) ::getuid() + 1; });
    Sender stranger (links.path);
    stranger.send (1, "https://example.org");
    // -1 means the connection was closed without an answer.
    EXPECT_EQ (stranger.answer(), -1);
    EXPECT_TRUE (links.received.isEmpty());
}

TEST (LinkReceiver, AProcessSwitchedToAnotherUserIsNotServed)
{
    // Only root can switch a child to another user.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to switch a child to the user nobody";
    const passwd* nobody = ::getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr);

    Links links;
    auto receiver = links.make();
    // Opened up for this test only, so that the other user reaches the socket at all.
    ::chmod (links.folder.path().c_str(), 0711);
    ::chmod (links.path.c_str(), 0666);

    // Copied before fork so the child does not rely on getpwnam's static buffer.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child uses _exit throughout, so it never runs the test process's exit handlers or
        // destructors it inherited. Its status tells the parent what happened.
        if (::setgid (gid) != 0 || ::setuid (uid) != 0)
            ::_exit (3);
        Sender other (links.path);
        if (! other.connected)
            ::_exit (4);
        other.send (1, "https://from.nobody");
        char buffer[4];
        pollfd ready { other.socket, POLLIN, 0 };
        // Waits up to 3 s for a 4-byte answer; answered makes the child exit with 1, which fails
        // the test.
        const bool answered = ::poll (&ready, 1, 3000) > 0 && ::recv (other.socket, buffer, 4, 0) == 4;
        ::_exit (answered ? 1 : 0);
    }

    int status = 0;
    bool ended = false;
    // 500 rounds of 10 ms make five seconds. Messages are dispatched meanwhile because the
    // receiver serves the child's connection on this thread.
    for (int i = 0; i < 500 && ! ended; ++i)
    {
        ended = ::waitpid (child, &status, WNOHANG) == child;
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // A child still running is killed and reaped so that it does not outlive the test.
    if (! ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    ASSERT_TRUE (ended) << "the child did not end within five seconds";
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: answered; 3: could not switch user; 4: could not connect";
    EXPECT_TRUE (links.received.isEmpty());
}

TEST (LinkReceiver, ASecondReceiverTakesOverWhenTheOwnerGoesAndAStaleSocketIsReplaced)
{
    Links links;
    auto first = links.make();
    auto second = links.make();
    ASSERT_TRUE (first->ownsSocket());
    // The second finds the socket answered by a live owner and leaves it alone.
    EXPECT_FALSE (second->ownsSocket()) << "a live owner keeps its socket";
    // A second and a half of ticks, in which the second tries again: the owner still answers.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    while (std::chrono::steady_clock::now() < until)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (first->ownsSocket());
    EXPECT_FALSE (second->ownsSocket());

    // Destroying the first frees the socket; the second takes it over on a later tick.
    first.reset();
    ASSERT_TRUE (dispatchUntil ([&] { return second->ownsSocket(); }));
    Sender sender (links.path);
    sender.send (1, "after");
    EXPECT_EQ (sender.answer(), 42);
    ASSERT_EQ (links.received.size(), 1);
    EXPECT_EQ (links.received[0], "after");
    second.reset();

    // A socket left by a process that died: bound, never unlinked, nobody listening.
    const int left = ::socket (AF_UNIX, SOCK_STREAM, 0);
    // Bound and then closed without unlink, the file stays while connecting to it is refused, like
    // a dead owner's socket.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, links.path.c_str(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (left, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (left);
    // Replaces the stale socket on construction.
    auto third = links.make();
    EXPECT_TRUE (third->ownsSocket());
}

TEST (LinkReceiver, AWindowTakingTheSocketOverMakesTheOthersWaitTheirTurn)
{
    // Another window holds the takeover lock, between its bind and its listen: its socket is
    // bound but refuses connections, and must not be taken for a dead owner's.
    Links links;
    // Bound but never listening, so connecting to it is refused just as to a stale socket.
    const int half = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, links.path.c_str(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (half, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // The same lock file name a receiver uses for its takeover, held here for the other window.
    Platform::NamedLock other (links.folder.path() / "VemraHiddenWindow.lock");
    ASSERT_TRUE (other.tryEnter());

    auto receiver = links.make();
    // While the lock is held, the refused socket is treated as another window's, still being set
    // up.
    EXPECT_FALSE (receiver->ownsSocket());
    struct stat before
    {};
    ASSERT_EQ (::stat (links.path.c_str(), &before), 0) << "the other window's socket is left in place";

    // The other window died before listening: its lock and socket are gone with it.
    other.exit();
    ::close (half);
    // With lock and socket gone, the receiver's next attempt takes over.
    ASSERT_TRUE (dispatchUntil ([&] { return receiver->ownsSocket(); }));
    Sender sender (links.path);
    sender.send (1, "mine");
    EXPECT_EQ (sender.answer(), 42);
}

TEST (LinkReceiver, TheWindowTakesALinkWithHttpsForVemraAndShowsItInTheHelpView)
{
    EditorTests::Window window;
    auto& editor = window.window();
    editor.setPendingLink ("vemra://example.org/help?page=vemra://x");
    EXPECT_EQ (editor.getPendingLink(), "https://example.org/help?page=https://x");
    editor.setPendingLink ("VEMRA://kept");
    EXPECT_EQ (editor.getPendingLink(), "VEMRA://kept") << "letter case counts";

    // A link without a scheme is taken as a help page.
    editor.setPendingLink ("filters.html");
    // The timer takes the pending link, shows the code and help views, and clears it.
    editor.timerCallback();
    EXPECT_TRUE (editor.isCodeVisible());
    EXPECT_TRUE (editor.getHelp().isVisible());
    // The page becomes a url parameter on the help site's address.
    EXPECT_EQ (editor.getHelp().getPage(), Code::Help::getHelpSiteAddress() + "?url=filters.html");
    EXPECT_TRUE (editor.getPendingLink().isEmpty());
}
