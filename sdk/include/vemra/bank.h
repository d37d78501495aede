// Banks: COUNT mono generators or modifiers run side by side as one object of
// signals<COUNT>, channel n feeding and reading item n.
#pragma once

#include "dispatch.h"
#include "generic.h"
#include "operands.h"
#include "signals.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
template <class T, int COUNT, bool MODIFIER = traits::isInput<T>>
struct BankItems : Generic::Generator<signals<COUNT>>
{
    T items[COUNT];
};

template <class T, int COUNT>
struct BankItems<T, COUNT, true> : Generic::Modifier<signals<COUNT>>
{
    T items[COUNT];

    // input(S) stays the one of Input, so that a flow can store the input and run the hook
    // below directly (Dispatch).
    using Generic::Input<signals<COUNT>>::input;

protected:
    /** Channel n of the input goes to item n. The items are complete objects of type T,
        so they are fed without testing their type. */
    void input() override
    {
        for (int n = 0; n < COUNT; ++n)
            Generic::Dispatch<signal>::feedExact (items[n], this->in[n]);
    }

    template <class>
    friend struct Generic::Dispatch;
};
} // namespace internal

/** COUNT objects of type T (a mono generator or modifier) as one generator or modifier of
    signals<COUNT>: set() configures every item, processing runs item n into channel n. */
template <class T, int COUNT>
struct Bank : internal::BankItems<T, COUNT>
{
    static_assert (COUNT >= 1, "a Bank needs at least one item");

    /** The sum of the outputs of the last processing. */
    signal sum() const { return this->out.sum(); }
    signal mono() const { return sum(); }

    /** Flows read a bank as a mono signal through the sum of its channels, as the
        conversion below does (see traits::convert). */
    using MonoBySum = Bank;

    /** Processes every item once and delivers the sum, for streaming into a mono signal. */
    VEMRA_SAMPLE_PATH operator signal() { return Generic::Dispatch<signals<COUNT>>::pull (*this).sum(); }

protected:
    /** Item n into channel n; the items are read without testing their type (see input). */
    void process() override
    {
        for (int n = 0; n < COUNT; ++n)
            this->out[n] = Generic::Dispatch<signal>::pullExact (this->items[n]);
    }

    template <class>
    friend struct Generic::Dispatch;

    void set (param a) override { each (a); }
    void set (param a, param b) override { each (a, b); }
    void set (param a, param b, param c) override { each (a, b, c); }
    void set (param a, param b, param c, param d) override { each (a, b, c, d); }
    void set (param a, param b, param c, param d, param e) override { each (a, b, c, d, e); }
    void set (param a, param b, param c, param d, param e, param f) override { each (a, b, c, d, e, f); }
    void set (param a, param b, param c, param d, param e, param f, param g) override { each (a, b, c, d, e, f, g); }
    void set (param a, param b, param c, param d, param e, param f, param g, param h) override
    {
        each (a, b, c, d, e, f, g, h);
    }

    void set (relative a) override { each (a); }
    void set (param a, relative b) override { each (a, b); }
    void set (param a, param b, relative c) override { each (a, b, c); }
    void set (param a, param b, param c, relative d) override { each (a, b, c, d); }
    void set (param a, param b, param c, param d, relative e) override { each (a, b, c, d, e); }
    void set (param a, param b, param c, param d, param e, relative f) override { each (a, b, c, d, e, f); }
    void set (param a, param b, param c, param d, param e, param f, relative g) override { each (a, b, c, d, e, f, g); }
    void set (param a, param b, param c, param d, param e, param f, param g, relative h) override
    {
        each (a, b, c, d, e, f, g, h);
    }

private:
    /** Configures every item; a form an item does not take (one that means nothing to it,
        such as a bandwidth for an all-pass) leaves the items as they are. */
    template <class... Args>
    void each (const Args&... args)
    {
        if constexpr (std::is_invocable_v<T&, const Args&...>)
            for (auto& item : this->items)
                item (args...);
    }
};
} // namespace vemra
