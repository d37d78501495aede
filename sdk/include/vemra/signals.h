// Multi-channel signal values: signals<Channels>, Channels mono signals side by side whose
// first two are also named l and r, and a 4 x 4 Matrix that mixes four channels.
//
// Element-wise arithmetic (also with mono signals and numbers, applied to every channel)
// lives in operators.h with the rest of the signal arithmetic.
#pragma once

#include "signal.h"

#include <type_traits>
#include <utility>

namespace vemra
{
template <int Channels>
struct signals;

namespace internal
{
template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
struct IsSignals : std::false_type
{};
template <int N>
struct IsSignals<signals<N>> : std::true_type
{};

/** Channel storage named l, r and then the rest, with no padding between them. */
template <int Channels, bool = (Channels > 2)>
struct ChannelStorage
{
    signal l, r;
    signal more[Channels - 2];
};

template <>
struct ChannelStorage<2, false>
{
    signal l, r;
};
template <>
struct ChannelStorage<1, false>
{
    signal l;
};

/** True for a type whose conversion yields a multi-channel signal (a stereo object):
        broadcasting its mono conversion instead would be wrong. */
template <class T, class = void>
struct YieldsSignals : std::false_type
{};
template <class T>
struct YieldsSignals<T, std::void_t<typename T::OutputSignal>> : IsSignals<typename T::OutputSignal>
{};

template <class T>
constexpr bool isMonoSource = ! IsSignals<Bare<T>>::value && ! YieldsSignals<Bare<T>>::value
    && std::is_convertible_v<T&&, signal>;
} // namespace internal

/** Channels signals stored contiguously (channel 0 is l, channel 1 is r). */
template <int Channels = 2>
struct signals : internal::ChannelStorage<Channels>
{
    static_assert (Channels >= 1, "signals needs at least one channel");

    constexpr signals() = default;

    /** One value (a number, a signal, or any mono object, evaluated once) in every channel. */
    template <class T, std::enable_if_t<internal::isMonoSource<T>, int> = 0>
    signals (T&& source)
    {
        const signal v = static_cast<signal> (std::forward<T> (source));
        for (int c = 0; c < Channels; ++c)
            (*this)[c] = v;
    }

    /** Left and right with every other channel 0, or exactly Channels values. */
    template <
        class A, class B, class... More,
        std::enable_if_t<
            (sizeof...(More) == 0 || 2 + sizeof...(More) == Channels) && Channels >= 2
                && std::is_convertible_v<
                    A&&,
                    signal> && std::is_convertible_v<B&&, signal> && (std::is_convertible_v<More&&, signal> && ...),
            int> = 0>
    signals (A&& left, B&& right, More&&... more)
    {
        const signal values[] = { static_cast<signal> (std::forward<A> (left)),
                                  static_cast<signal> (std::forward<B> (right)),
                                  static_cast<signal> (std::forward<More> (more))... };
        int c = 0;
        for (const auto& v : values)
            (*this)[c++] = v;
    }

    /** Channel c (0 is l, 1 is r); c must lie in [0, Channels). */
    signal& operator[] (int c)
    {
        if constexpr (Channels == 1)
            return (void) c, this->l;
        else if constexpr (Channels == 2)
            return c == 0 ? this->l : this->r;
        else
            return c == 0 ? this->l : c == 1 ? this->r : this->more[c - 2];
    }

    const signal& operator[] (int c) const { return const_cast<signals&> (*this)[c]; }

    static constexpr int channels() { return Channels; }

    signal sum() const
    {
        float total = 0;
        for (int c = 0; c < Channels; ++c)
            total += (*this)[c].value;
        return total;
    }

    signal average() const { return sum().value / Channels; }
    signal mono() const { return average(); }

    signals& operator+= (const signals& other)
    {
        for (int c = 0; c < Channels; ++c)
            (*this)[c].value += other[c].value;
        return *this;
    }
    signals& operator-= (const signals& other)
    {
        for (int c = 0; c < Channels; ++c)
            (*this)[c].value -= other[c].value;
        return *this;
    }
    signals& operator*= (const signals& other)
    {
        for (int c = 0; c < Channels; ++c)
            (*this)[c].value *= other[c].value;
        return *this;
    }
    signals& operator/= (const signals& other)
    {
        for (int c = 0; c < Channels; ++c)
            (*this)[c].value /= other[c].value;
        return *this;
    }

    /** Feedback form: assigns. */
    signals& operator<< (const signals& other) { return *this = other; }
};

static_assert (sizeof (signals<1>) == sizeof (float) && sizeof (signals<2>) == 2 * sizeof (float)
                   && sizeof (signals<5>) == 5 * sizeof (float),
               "signals<N> must be N floats");
static_assert (std::is_trivially_copyable_v<signals<2>>, "signals must stay trivially copyable");

/** A 4 x 4 mixing matrix, indexed by column then row, zero at start. */
struct Matrix
{
    float v[4][4] {};

    /** Channel i of the result is the sum over j of v[i][j] x s[j]. */
    signals<4> operator<< (const signals<4>& s) const
    {
        signals<4> result;
        for (int i = 0; i < 4; ++i)
        {
            float sum = 0;
            for (int j = 0; j < 4; ++j)
                sum += v[i][j] * s[j].value;
            result[i] = sum;
        }
        return result;
    }
};

inline signals<4> operator* (const signals<4>& s, const Matrix& m) { return m << s; }
} // namespace vemra
