// Lookup tables: an Array of SIZE items filled once from a function (or a list) and read
// back by whole or fractional index.
#pragma once

#include "array.h"
#include "signal.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace vemra
{
/** SIZE items computed ahead of time; a float index interpolates between them. */
template <class T, int SIZE>
struct Table : Array<T, SIZE>
{
    using Array<T, SIZE>::operator[];

    /** The item being filled, as a fill function sees it: assigning writes it, [k] reads
        the item k places after it (negative k: before it), and sum is the total of the items
        before it. */
    struct Result
    {
        T* item;
        int i;
        T sum;

        Result& operator= (const T& value)
        {
            *item = value;
            return *this;
        }

        T& operator[] (int k) { return item[k]; }
        operator T() const { return *item; }
    };

    Table() = default;

    /** The listed items, in order (at most SIZE). */
    Table (std::initializer_list<T> list) : Array<T, SIZE> (list) {}

    /** item x = f(x) for x = 0 to SIZE - 1, or, for f (x, Result&), whatever f writes to the
        result it is given for x. */
    template <class F, std::enable_if_t<std::is_invocable_v<F&, int> || std::is_invocable_v<F&, int, Result&>, int> = 0>
    explicit Table (F&& f)
    {
        fill (std::forward<F> (f));
    }

    /** item x = f(x, argument) for x = 0 to SIZE - 1. */
    template <class F, class A, std::enable_if_t<std::is_invocable_v<F&, int, const A&>, int> = 0>
    Table (F&& f, const A& argument)
    {
        fill ([&] (int x) { return f (x, argument); });
    }

    template <class F>
    void fill (F&& f)
    {
        this->count = SIZE;
        T sum {};
        for (int x = 0; x < SIZE; ++x)
        {
            if constexpr (std::is_invocable_v<F&, int, Result&>)
            {
                Result result { &this->items[x], x, sum };
                f (x, result);
            }
            else
            {
                this->items[x] = static_cast<T> (f (x));
            }
            sum = sum + this->items[x];
        }
    }

    /** The item at a fractional index, interpolated linearly; below 0 the first item, at or
        beyond SIZE - 1 the last. A NaN index reads the first item. */
    template <class I, std::enable_if_t<std::is_floating_point_v<I>, int> = 0>
    T operator[] (I index)
    {
        return static_cast<const Table&> (*this)[index];
    }

    /** A signal (or a control) as the index reads fractionally too, never truncated to a slot. */
    template <class I,
              std::enable_if_t<! std::is_arithmetic_v<std::decay_t<I>> && std::is_convertible_v<I&&, signal>, int> = 0>
    T operator[] (I&& index) const
    {
        return (*this)[static_cast<signal> (std::forward<I> (index)).value];
    }

    template <class I,
              std::enable_if_t<! std::is_arithmetic_v<std::decay_t<I>> && std::is_convertible_v<I&&, signal>, int> = 0>
    T operator[] (I&& index)
    {
        return (*this)[static_cast<signal> (std::forward<I> (index)).value];
    }

    template <class I, std::enable_if_t<std::is_floating_point_v<I>, int> = 0>
    T operator[] (I index) const
    {
        if (! (index > 0))
            return this->items[0];
        if (index >= static_cast<I> (SIZE - 1))
            return this->items[SIZE - 1];

        const int i = static_cast<int> (index);
        const T& a = this->items[i];
        const T& b = this->items[i + 1];
        return static_cast<T> (a + (b - a) * static_cast<float> (index - static_cast<I> (i)));
    }
};
} // namespace vemra
