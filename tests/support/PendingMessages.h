// Delivering the messages waiting in JUCE's queue from a test's own loop, as the host's
// event loop would between two events (JUCE's modal loops are compiled out).
#pragma once

namespace juce
{
// JUCE's own step of its event loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace TestSupport
{
/** Message thread: delivers what is waiting now, at most a thousand messages. */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}
} // namespace TestSupport
