// Interleaved multi-channel buffers: frames of signals<Channels> stored L, R, L, R, ...
// over borrowed storage or an owned power-of-two number of frames. Sizes, indices and
// offsets count frames; the operations are the mono buffer's (see FrameBuffer).
#pragma once

#include "framebuffer.h"
#include "operators.h"
#include "signals.h"

namespace vemra
{
namespace interleaved
{
template <int Channels = 2>
struct buffer : internal::FrameBuffer<buffer<Channels>, signals<Channels>>
{
    using frame = signals<Channels>;
    using Base = internal::FrameBuffer<buffer<Channels>, frame>;
    using Base::operator=;

    /** Borrows count frames at data; no copy, no wrapping. A negative count, or null data
        with a positive count, gives an empty buffer. */
    buffer (float* data, int count) : Base (data, count) {}

    /** Owns one zeroed frame. */
    buffer() : buffer (1) {}

    /** Owns max(count, 0) zeroed frames in an allocation of the next power of two. */
    explicit buffer (int count) : Base (count, frame()) {}

    buffer (const buffer&) = default;
    buffer& operator= (const buffer&) = default;
};
} // namespace interleaved
} // namespace vemra
