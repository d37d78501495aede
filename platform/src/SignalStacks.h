// The alternate signal stacks the crash guard's handler runs on, so that a stack overflow
// can be caught too: a pool mapped once when the handler is installed, from which a thread's
// first guarded call claims one without mapping or allocating.
#pragma once

namespace Platform
{
class SignalStacks
{
public:
    /** Maps the pool; on the thread that installs the handler, once. */
    static void prepare();

    /** Gives the calling thread an alternate stack unless it already has one (the host's, a
        sanitizer's, another copy of the guard's); false when none could be set up. */
    static bool giveThreadOne();
};
} // namespace Platform
