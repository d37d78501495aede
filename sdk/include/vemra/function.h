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

namespace internal
{
/** A function object of a callable type C that holds no state (a lambda without captures, an
    empty function object). Processing calls its own copy of C, which the compiler inlines,
    instead of the std::function: every C computes the same. The std::function stays, for
    whatever reads the object as a Function of its argument types (a graph, say); it cannot
    be replaced through this type, so the two never disagree. */
template <class C, class First, class... Rest>
struct DirectFunction : vemra::Function<First, Rest...>
{
    using Base = vemra::Function<First, Rest...>;

    DirectFunction (const C& c) : Base (c), direct (c) {}
    DirectFunction (const DirectFunction&) = default;

    DirectFunction& operator= (const DirectFunction& other)
    {
        Base::operator= (other);
        return *this;
    }

    /** The callable applied to the input and the bound arguments. */
    float evaluate() const { return evaluateWith (std::index_sequence_for<Rest...>()); }

    operator float() { return evaluate(); }

    void process() override { this->out = evaluate(); }

private:
    using Base::callable;

    template <std::size_t... I>
    float evaluateWith (std::index_sequence<I...>) const
    {
        return static_cast<float> (
            direct (static_cast<First> (static_cast<float> (this->in)), std::get<I + 1> (this->arguments)...));
    }

    C direct;
};

template <class C, class... Args>
using DeducedFunctionBase = std::conditional_t<std::is_empty_v<C> && std::is_copy_constructible_v<C>,
                                               DirectFunction<C, Args...>, vemra::Function<Args...>>;
} // namespace internal

/** The form deduced from a callable object: its call operator's argument types. Final: its
    type in a flow is its dynamic type, so flows call it without testing that. */
template <class R, class C, class... Args>
struct Function<R (C::*) (Args...) const> final : internal::DeducedFunctionBase<C, Args...>
{
    using internal::DeducedFunctionBase<C, Args...>::DeducedFunctionBase;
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
