// The storage and cursor shared by the mono and the interleaved buffers: frames (a signal,
// or a signals<N> of N interleaved floats) over borrowed storage or over an owned
// power-of-two allocation that integer indexing wraps inside.
//
// Nothing on the per-sample path allocates or checks: out-of-range indices are the caller's
// to avoid (owned buffers wrap, borrowed ones do not).
#pragma once

#include "denormal.h"
#include "operators.h"
#include "signal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vemra
{
namespace internal
{
/** The smallest power of two at or above n, and 1 for n <= 1. */
inline std::uint32_t capacityFor (int n)
{
    std::uint32_t capacity = 1;
    while (capacity < (std::uint32_t) (n > 0 ? n : 0))
        capacity <<= 1;
    return capacity;
}

/** Frames over float storage; Derived is the buffer type the operators return. */
template <class Derived, class Frame>
struct FrameBuffer
{
    static_assert (sizeof (Frame) % sizeof (float) == 0 && std::is_trivially_copyable_v<Frame>,
                   "a frame must be a whole number of floats");
    static constexpr std::size_t width = sizeof (Frame) / sizeof (float);

    const std::uint32_t mask; // capacity - 1 for owned storage; all ones for borrowed storage
    const bool owned;
    float* samples;
    Frame* ptr; // the cursor
    Frame* end;
    const int size; // in frames

    /** Borrows count frames at data; no copy, no wrapping. A negative count, or null
            data with a positive count, gives an empty buffer. */
    FrameBuffer (float* data, int count)
        : mask (0xFFFFFFFFu), owned (false), samples (isValid (data, count) ? data : nullptr), ptr (nullptr),
          end (nullptr), size (isValid (data, count) ? count : 0)
    {
        point();
    }

    /** Owns max(count, 0) frames set to initial, in an allocation of the next power of
            two (at least 1) frames; integer indexing wraps inside it. */
    FrameBuffer (int count, const Frame& initial)
        : mask (capacityFor (count) - 1), owned (true), samples (new float[(std::size_t) (mask + 1) * width]),
          ptr (nullptr), end (nullptr), size (count > 0 ? count : 0)
    {
        std::fill (frames(), frames() + mask + 1, initial);
        point();
    }

    /** Borrows the other's storage (and its wrapping) and rewinds. */
    FrameBuffer (const FrameBuffer& other)
        : mask (other.mask), owned (false), samples (other.samples), ptr (nullptr), end (nullptr), size (other.size)
    {
        rewind();
    }

    ~FrameBuffer()
    {
        if (owned)
            delete[] samples;
    }

    /** Copies min(size, other's size) frames (the two may overlap). */
    FrameBuffer& operator= (const FrameBuffer& other)
    {
        const int n = size < other.size ? size : other.size;
        if (n > 0 && samples != other.samples)
            std::memmove (samples, other.samples, (std::size_t) n * sizeof (Frame));
        return *this;
    }

    /** Puts the cursor at frame offset and the end after the last frame, and makes the
            calling thread flush denormals to zero. */
    void rewind (int offset = 0)
    {
        ptr = frames() + offset;
        end = frames() + size;
        internal::flushDenormals();
    }

    void clear() { set (Frame()); }

    /** Zeroes the first min(n, size) frames. */
    void clear (int n)
    {
        const int count = n < size ? n : size;
        if (count > 0)
            std::fill (frames(), frames() + count, Frame());
    }

    /** Fills all size frames with value. */
    void set (const Frame& value)
    {
        if (size > 0)
            std::fill (frames(), frames() + size, value);
    }

    /** The cursor's distance from the first frame. */
    int offset() const { return static_cast<int> (ptr - frames()); }

    float* data() { return samples; }
    const float* data() const { return samples; }

    /** Frame (index AND mask): wraps inside owned storage. */
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    Frame& operator[] (I index)
    {
        return frames()[static_cast<std::uint32_t> (index) & mask];
    }

    /** Frame index, unmasked. */
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    const Frame& operator[] (I index) const
    {
        return frames()[index];
    }

    /** Linear interpolation between frame i = int(index) and frame i + 1, which is frame 0
            when i is the last frame. */
    template <class F, std::enable_if_t<std::is_floating_point_v<F>, int> = 0>
    Frame operator[] (F index) const
    {
        const float position = static_cast<float> (index);
        const int i = static_cast<int> (position);
        const int j = i == size - 1 ? 0 : i + 1;
        const Frame a = frames()[static_cast<std::uint32_t> (i) & mask];
        const Frame b = frames()[static_cast<std::uint32_t> (j) & mask];
        return a + (b - a) * (position - static_cast<float> (i));
    }

    /** The frame at the cursor. */
    operator Frame() const { return *ptr; }

    bool finished() const { return ptr == end; }

    /** Returns the frame at the cursor and advances. */
    Frame operator++ (int) { return *ptr++; }

    /** Writes, adds to or scales the frame at the cursor; none advances. */
    Derived& operator= (const Frame& value)
    {
        *ptr = value;
        return self();
    }
    Derived& operator+= (const Frame& value)
    {
        *ptr += value;
        return self();
    }
    Derived& operator*= (const Frame& value)
    {
        *ptr *= value;
        return self();
    }
    Derived& operator<< (const Frame& value)
    {
        *ptr = value;
        return self();
    }

protected:
    Frame* frames() const { return reinterpret_cast<Frame*> (samples); }
    Derived& self() { return static_cast<Derived&> (*this); }

private:
    static bool isValid (const float* data, int count) { return count == 0 || (count > 0 && data != nullptr); }

    void point()
    {
        ptr = frames();
        end = ptr + size;
    }
};
} // namespace internal
} // namespace vemra
