// The gate the host's parameter calls pass to reach the mini-plugin host: they may come from
// the host's audio or automation thread while a mode switch replaces that host on the message
// thread. A call counts itself in while it is inside; the switch closes the gate and waits
// for the count to drain before it replaces the host. A call arriving meanwhile is turned
// away (it gives a neutral answer or drops its value).
#pragma once

#include <atomic>
#include <thread>

namespace Engine
{
class PluginGate
{
public:
    /** A call inside the gate, or one turned away (isInside() false). */
    class Pass
    {
    public:
        explicit Pass (PluginGate& owner) noexcept : gate (owner)
        {
            gate.users.fetch_add (1);
            inside = ! gate.closed.load();
            if (! inside)
                gate.users.fetch_sub (1);
        }

        ~Pass()
        {
            if (inside)
                gate.users.fetch_sub (1);
        }

        Pass (const Pass&) = delete;
        Pass& operator= (const Pass&) = delete;

        bool isInside() const noexcept { return inside; }

    private:
        PluginGate& gate;
        bool inside = false;
    };

    /** Held by the message thread while it replaces the host: waits for the calls inside. */
    class Closure
    {
    public:
        explicit Closure (PluginGate& owner) noexcept : gate (owner)
        {
            gate.closed.store (true);
            while (gate.users.load() != 0)
                std::this_thread::yield();
        }

        ~Closure() { gate.closed.store (false); }

        Closure (const Closure&) = delete;
        Closure& operator= (const Closure&) = delete;

    private:
        PluginGate& gate;
    };

private:
    std::atomic<int> users { 0 };
    std::atomic<bool> closed { false };
};
} // namespace Engine
