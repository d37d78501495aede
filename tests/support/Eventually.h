// Polls a condition until it holds or the time runs out: for events in another process or on
// another thread, with ceilings generous enough for a loaded machine under a sanitizer.
#pragma once

#include <chrono>
#include <thread>

namespace TestSupport
{
template <typename Condition>
bool eventually (Condition condition, std::chrono::seconds limit = std::chrono::seconds (20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace TestSupport
