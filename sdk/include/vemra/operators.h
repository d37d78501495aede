// Arithmetic of the DSP library: +, -, * and / between signals, signals<N>, numbers and
// objects, in any mix. Mono operands compute in float and give a signal; with a signals<N>
// on either side the operation is element-wise (mono operands apply to every channel) and
// gives a signals<N>. An object operand (a generator or modifier) processes once, and the
// left operand is read before the right one.
#pragma once

#include "operands.h"
#include "inlining.h"

#include <type_traits>
#include <utility>

namespace vemra
{
namespace internal
{
template <class A, class B, class Op>
VEMRA_SAMPLE_PATH typename traits::Arithmetic<A, B>::type combine (A&& a, B&& b, Op op)
{
    using Traits = traits::Arithmetic<A, B>;

    if constexpr (Traits::channels == 0)
    {
        const float x = traits::valueOf (std::forward<A> (a));
        const float y = traits::valueOf (std::forward<B> (b));
        return signal (op (x, y));
    }
    else
    {
        // The left operand is read before the right one processes (when it is an object),
        // as a copy only when that processing could change it.
        using Left =
            std::conditional_t<traits::isObject<B>, const signals<Traits::channels>, const signals<Traits::channels>&>;
        Left x = traits::channelsValueOf<Traits::channels> (std::forward<A> (a));
        const auto& y = traits::channelsValueOf<Traits::channels> (std::forward<B> (b));
        signals<Traits::channels> result;
        for (int c = 0; c < Traits::channels; ++c)
            result[c] = op (x[c].value, y[c].value);
        return result;
    }
}

template <class A, class B>
using ArithmeticResult = std::enable_if_t<traits::Arithmetic<A, B>::enabled, typename traits::Arithmetic<A, B>::type>;

/** The product leaves out an object that scales itself (see traits::ScalesItself). */
template <class A, class B>
using ProductResult = std::enable_if_t<traits::Arithmetic<A, B>::enabled && ! traits::isOwnScaling<A, B>,
                                       typename traits::Arithmetic<A, B>::type>;
} // namespace internal

template <class A, class B>
VEMRA_SAMPLE_PATH internal::ArithmeticResult<A, B> operator+ (A&& a, B&& b)
{
    return internal::combine (std::forward<A> (a), std::forward<B> (b), [] (float x, float y) { return x + y; });
}

template <class A, class B>
VEMRA_SAMPLE_PATH internal::ArithmeticResult<A, B> operator- (A&& a, B&& b)
{
    return internal::combine (std::forward<A> (a), std::forward<B> (b), [] (float x, float y) { return x - y; });
}

template <class A, class B>
VEMRA_SAMPLE_PATH internal::ProductResult<A, B> operator* (A&& a, B&& b)
{
    return internal::combine (std::forward<A> (a), std::forward<B> (b), [] (float x, float y) { return x * y; });
}

template <class A, class B>
VEMRA_SAMPLE_PATH internal::ArithmeticResult<A, B> operator/ (A&& a, B&& b)
{
    return internal::combine (std::forward<A> (a), std::forward<B> (b), [] (float x, float y) { return x / y; });
}

/** A mono object processed once and its output marked as a relative offset (+lfo). */
template <class T, std::enable_if_t<traits::isObject<T> && std::is_same_v<traits::ObjectSignalOf<T>, signal>, int> = 0>
VEMRA_SAMPLE_PATH relative operator+ (T&& object)
{
    return relative (traits::valueOf (std::forward<T> (object)));
}

// Objects are declared in namespace Generic, where argument-dependent lookup looks for
// their operators.
namespace Generic
{
using vemra::operator+;
using vemra::operator-;
using vemra::operator*;
using vemra::operator/;
} // namespace Generic
} // namespace vemra
