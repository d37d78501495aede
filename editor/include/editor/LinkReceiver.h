// Receives links that other processes of the user send the plug-in: a Unix-domain socket
// named "VemraHiddenWindow" in the user's private lock folder, served on the message thread
// without ever waiting. The first window to bind it owns it; the others try again once a
// second, so one of them takes over when the owner closes. A socket left by a process that
// died is removed only after a connect to it was refused. Windows take the socket over one
// at a time, under the lock file beside it ("VemraHiddenWindow.lock").
//
// A frame is a 32-bit identifier, a 32-bit length and that many bytes (little-endian, the
// machine's order); each is answered with the 32-bit value 42. Identifier 1 carries a link
// as UTF-8 text (one holding a control character is answered but not handed on). A peer
// of another user is not served; a frame longer than 8 KiB, or not complete within 1 s, is
// dropped unanswered and its connection closed, as is a connection idle for 1 s.
#pragma once

#include <juce_events/juce_events.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace Ui
{
class LinkReceiver : private juce::Timer
{
public:
    using LinkHandler = std::function<void (const juce::String&)>;
    /** The user id of the peer of a connected socket, -1 when it cannot be told. */
    using PeerUser = std::function<long (int socket)>;

    static constexpr juce::uint32 linkIdentifier = 1, answer = 42, maxFrameBytes = 8192;
    static constexpr int frameTimeoutMs = 1000;

    /** Serves the socket at `socketPath` (its folder must exist and be private), passing
        each link to `onLink` on the message thread. */
    LinkReceiver (LinkHandler onLink, std::filesystem::path socketPath, PeerUser peerUser = peerUserOf);
    ~LinkReceiver() override;

    /** "VemraHiddenWindow" in the user's private lock folder; empty when that folder cannot
        be had. */
    static std::filesystem::path defaultSocketPath();

    /** The peer's user id by SO_PEERCRED. */
    static long peerUserOf (int socket);

    bool ownsSocket() const noexcept;
    int getOpenConnections() const noexcept;

private:
    void timerCallback() override;

    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (LinkReceiver)
};
} // namespace Ui
