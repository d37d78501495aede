// Function objects: a modifier around a callable of float arguments, so that plain maths
// can join a flow (x >> shaper(0.5) >> out) and a graph can plot it with bound arguments.
#pragma once

#include "generic.h"

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vemra
{
namespace Generic
{
template <class S, class... Args>
struct Function;

/** A modifier whose output is callable(in, the other arguments). Calling it with every
    argument stores them (the first becomes `in`); calling it with all but the first keeps
    the live input as the first. */
template <class S, class First, class... Rest>
struct Function<S, First, Rest...> : Modifier<S>
{
    using Callable = std::function<float (First, Rest...)>;

    Callable callable;
    std::tuple<First, Rest...> arguments {};

    Function() = default;

    /** Wraps any callable of the argument types (a function pointer, a lambda...). */
    template <class F,
              std::enable_if_t<! std::is_base_of_v<Function, std::decay_t<F>> && std::is_constructible_v<Callable, F&&>,
                               int> = 0>
    Function (F&& f) : callable (std::forward<F> (f))
    {}

    /** Stores every argument; the first also becomes the input. */
    Function& operator() (First first, Rest... rest)
    {
        arguments = std::tuple<First, Rest...> (first, rest...);
        this->in = first;
        return *this;
    }

    /** Stores the arguments after the first; the live input stays the first. */
    template <std::size_t N = sizeof...(Rest), std::enable_if_t<(N > 0), int> = 0>
    Function& operator() (Rest... rest)
    {
        return with (rest...);
    }

    /** Binds the arguments after the first. */
    Function& with (Rest... rest)
    {
        arguments = std::tuple<First, Rest...> (std::get<0> (arguments), rest...);
        return *this;
    }

    /** The callable applied to the input and the bound arguments; 0 without a callable. */
    float evaluate() const
    {
        if (! callable)
            return 0;
        return evaluateWith (std::index_sequence_for<Rest...>());
    }

    operator float() { return evaluate(); }

    /** A hash of the bound arguments after the first, so that a plot can tell when they
        changed (0 when there are none). */
    std::size_t hash() const
    {
        std::size_t seed = 0;
        hashFrom<sizeof...(Rest)> (seed);
        return seed;
    }

    void process() override { this->out = evaluate(); }

private:
    template <std::size_t... I>
    float evaluateWith (std::index_sequence<I...>) const
    {
        return callable (static_cast<First> (static_cast<float> (this->in)), std::get<I + 1> (arguments)...);
    }

    // From the last argument down to the second.
    template <std::size_t I>
    void hashFrom (std::size_t& seed) const
    {
        if constexpr (I >= 1)
        {
            using Item = std::tuple_element_t<I, std::tuple<First, Rest...>>;
            seed ^= std::hash<Item>() (std::get<I> (arguments)) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
            hashFrom<I - 1> (seed);
        }
    }
};
} // namespace Generic

/** A mono function object, built from a function pointer or any callable whose argument
    types can be read from it (a lambda, say); Function<float, float> names one directly. */
template <class... Args>
struct Function : Generic::Function<signal, Args...>
{
    using Generic::Function<signal, Args...>::Function;
    using Generic::Function<signal, Args...>::operator=;
};

/** The form deduced from a callable object: its call operator's argument types. Final: its
    type in a flow is its dynamic type, so flows call it without testing that. The callable
    stays replaceable (another lambda can be assigned), so it is called through the
    std::function like any other. */
template <class R, class C, class... Args>
struct Function<R (C::*) (Args...) const> final : Function<Args...>
{
    using Function<Args...>::Function;
};

template <class R, class C, class... Args>
struct Function<R (C::*) (Args...)> : Function<Args...>
{
    using Function<Args...>::Function;
};

template <class R, class... Args>
Function (R (*) (Args...)) -> Function<Args...>;

template <class F>
Function (F) -> Function<decltype (&F::operator())>;
} // namespace vemra
