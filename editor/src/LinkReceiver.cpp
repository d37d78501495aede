#include "editor/LinkReceiver.h"

#include <algorithm>

#include "platform/NamedLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Ui
{
namespace
{
bool makeAddress (const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    if (text.empty() || text.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, text.c_str(), text.size());
    return true;
}

juce::uint32 readWord (const std::vector<char>& bytes, std::size_t at)
{
    juce::uint32 value = 0;
    std::memcpy (&value, bytes.data() + at, sizeof (value));
    return value;
}
} // namespace

struct LinkReceiver::State : std::enable_shared_from_this<State>
{
    struct Connection
    {
        std::vector<char> bytes;
        juce::uint32 deadline = 0; // millisecond counter by which the frame begun must be whole
    };

    LinkHandler onLink;
    std::filesystem::path path;
    PeerUser peerUser;
    int listening = -1;
    ino_t boundInode = 0;
    std::map<int, Connection> connections;
    juce::uint32 nextTry = 0;

    ~State()
    {
        for (auto& [socket, connection] : connections)
        {
            juce::LinuxEventLoop::unregisterFdCallback (socket);
            ::close (socket);
        }
        release();
    }

    void release()
    {
        if (listening < 0)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (listening);
        ::close (listening);
        listening = -1;

        // Only the socket this receiver bound: a newer owner's stays. Under the takeover
        // lock, so no other window binds between the test and the unlink; a lock not had
        // in time leaves the socket, which the next owner finds stale.
        auto takeover = takeoverLock();
        struct stat now;
        if (takeover.enter (1000) && ::stat (path.c_str(), &now) == 0 && now.st_ino == boundInode)
            ::unlink (path.c_str());
    }

    // Taking the socket over is bind, listen and a look at what was bound: a second window
    // probing in between would find a socket bound but not yet listening, take it for a
    // dead owner's and replace it, leaving two owners. Windows do it one at a time.
    Platform::NamedLock takeoverLock() const
    {
        return Platform::NamedLock (path.parent_path() / (path.filename().native() + ".lock"));
    }

    bool bindSocket (int socket, const sockaddr_un& address)
    {
        return ::bind (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    }

    // A socket nobody answers on is a dead owner's: only a refused connect proves it. The
    // probe does not block: a live owner that is stopped or busy, whose queue is full, must
    // not hold this window's message thread (EAGAIN then says it is alive).
    bool isStale (const sockaddr_un& address)
    {
        const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return false;
        const bool refused = ::connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
            && errno == ECONNREFUSED;
        ::close (probe);
        return refused;
    }

    void tryToOwn()
    {
        if (listening >= 0)
            return;

        sockaddr_un address;
        if (! makeAddress (path, address))
            return;

        // Never waits: a window busy taking over is tried again on a later tick.
        auto takeover = takeoverLock();
        if (! takeover.tryEnter())
            return;

        const int socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return;

        bool bound = bindSocket (socket, address);
        if (! bound && errno == EADDRINUSE && isStale (address))
        {
            ::unlink (path.c_str());
            bound = bindSocket (socket, address);
        }

        struct stat made;
        if (! bound || ::listen (socket, 8) != 0 || ::stat (path.c_str(), &made) != 0)
        {
            ::close (socket);
            return;
        }

        ::chmod (path.c_str(), 0600);
        listening = socket;
        boundInode = made.st_ino;
        std::weak_ptr<State> weak = shared_from_this();
        juce::LinuxEventLoop::registerFdCallback (listening, [weak] (int) {
            if (auto alive = weak.lock())
                alive->acceptAll();
        });
    }

    void acceptAll()
    {
        for (;;)
        {
            const int socket = ::accept4 (listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0)
                return;

            if (peerUser (socket) != (long) ::getuid())
            {
                ::close (socket);
                continue;
            }

            connections[socket].deadline = juce::Time::getMillisecondCounter() + (juce::uint32) frameTimeoutMs;
            std::weak_ptr<State> weak = shared_from_this();
            juce::LinuxEventLoop::registerFdCallback (socket, [weak] (int ready) {
                if (auto alive = weak.lock())
                    alive->readFrom (ready);
            });
        }
    }

    void drop (int socket)
    {
        juce::LinuxEventLoop::unregisterFdCallback (socket);
        ::close (socket);
        connections.erase (socket);
    }

    void readFrom (int socket)
    {
        auto found = connections.find (socket);
        if (found == connections.end())
            return;

        auto& connection = found->second;
        char buffer[4096];
        for (;;)
        {
            const auto count = ::recv (socket, buffer, sizeof (buffer), 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (count <= 0)
            {
                drop (socket);
                return;
            }

            if (connection.bytes.empty())
                connection.deadline = juce::Time::getMillisecondCounter() + (juce::uint32) frameTimeoutMs;
            connection.bytes.insert (connection.bytes.end(), buffer, buffer + count);
            if (! takeFrames (socket, connection))
            {
                drop (socket);
                return;
            }
        }
    }

    // Answers and hands on every whole frame; false when the connection must go.
    bool takeFrames (int socket, Connection& connection)
    {
        while (connection.bytes.size() >= 8)
        {
            const auto identifier = readWord (connection.bytes, 0);
            const auto length = readWord (connection.bytes, 4);
            if (length > maxFrameBytes)
                return false;
            if (connection.bytes.size() < 8 + (std::size_t) length)
                return true;

            const juce::uint32 reply = answer;
            if (::send (socket, &reply, sizeof (reply), MSG_NOSIGNAL) != (ssize_t) sizeof (reply))
                return false;

            std::string text (connection.bytes.data() + 8, length);
            connection.bytes.erase (connection.bytes.begin(), connection.bytes.begin() + 8 + (std::ptrdiff_t) length);
            connection.deadline = juce::Time::getMillisecondCounter() + (juce::uint32) frameTimeoutMs;

            if (identifier == linkIdentifier && onLink != nullptr)
            {
                // Senders may count a terminator in the length.
                while (! text.empty() && text.back() == 0)
                    text.pop_back();
                // A link is one address: a control character would end the line it is
                // handed on in (the help browser reads its commands a line each).
                const bool plain = std::none_of (text.begin(), text.end(),
                                                 [] (char c) { return (unsigned char) c < 0x20 || c == 0x7f; });
                if (plain)
                    onLink (juce::String::fromUTF8 (text.data(), (int) text.size()));
            }
        }
        return true;
    }

    void dropStalled()
    {
        const auto now = juce::Time::getMillisecondCounter();
        std::vector<int> stalled;
        for (auto& [socket, connection] : connections)
            if ((juce::int32) (now - connection.deadline) >= 0)
                stalled.push_back (socket);
        for (const int socket : stalled)
            drop (socket);
    }
};

LinkReceiver::LinkReceiver (LinkHandler onLink, std::filesystem::path socketPath, PeerUser peerUser)
    : state (std::make_shared<State>())
{
    state->onLink = std::move (onLink);
    state->path = std::move (socketPath);
    state->peerUser = peerUser != nullptr ? std::move (peerUser) : PeerUser (peerUserOf);
    state->tryToOwn();
    startTimer (200);
}

LinkReceiver::~LinkReceiver()
{
    stopTimer();
    state.reset();
}

std::filesystem::path LinkReceiver::defaultSocketPath()
{
    auto folder = Platform::NamedLock::userLockFolder();
    return folder ? folder.value() / "VemraHiddenWindow" : std::filesystem::path();
}

long LinkReceiver::peerUserOf (int socket)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return (long) credentials.uid;
}

bool LinkReceiver::ownsSocket() const noexcept { return state->listening >= 0; }

int LinkReceiver::getOpenConnections() const noexcept { return (int) state->connections.size(); }

void LinkReceiver::timerCallback()
{
    state->dropStalled();

    const auto now = juce::Time::getMillisecondCounter();
    if (state->listening < 0 && (juce::int32) (now - state->nextTry) >= 0)
    {
        state->nextTry = now + 1000;
        state->tryToOwn();
    }
}
} // namespace Ui
