// Mono sample buffers: `buffer`, over borrowed storage or an owned power-of-two allocation,
// with a cursor that processing loops walk, and `variable::buffer`, an owned buffer that can
// be resized.
#pragma once

#include "framebuffer.h"
#include "signal.h"

#include <cmath>
#include <memory>
#include <type_traits>

namespace vemra
{
/** A mono buffer of float samples with a cursor (see FrameBuffer for the operations). */
struct buffer : internal::FrameBuffer<buffer, signal>
{
    using FrameBuffer::operator=;

    /** Borrows count samples at data; no copy, no wrapping. A negative count, or null data
        with a positive count, gives an empty buffer. */
    buffer (float* data, int count) : FrameBuffer (data, count) {}

    /** Borrows count samples at data and fills them with initial. */
    buffer (float* data, int count, float initial) : FrameBuffer (data, count) { set (initial); }

    /** Owns one zeroed sample. */
    buffer() : buffer (1) {}

    /** Owns max(count, 0) samples, all initial, in an allocation of the next power of two. */
    explicit buffer (int count, float initial = 0) : FrameBuffer (count, initial) {}

    buffer (const buffer&) = default;
    buffer& operator= (const buffer&) = default;
    virtual ~buffer() = default;

    /** Walks the other's storage: the cursor at its start and the end after count samples
        (all of them for count <= 0, at most all of them). Ignored for a buffer that owns its
        storage, or that is larger than the other: its size, wrapping and ownership are fixed,
        and clear(), set() and = must stay inside the storage. */
    void attach (const buffer& other, int count = 0)
    {
        if (owned || size > other.size)
            return;

        samples = other.samples;
        rewind();
        end = frames() + (count > 0 && count < other.size ? count : other.size);
    }

    /** The mean magnitude of the size samples, 0 when empty. */
    float level() const
    {
        if (size <= 0)
            return 0;

        double sum = 0;
        for (int i = 0; i < size; ++i)
            sum += std::fabs (samples[i]);
        return static_cast<float> (sum / size);
    }

    /** The root mean square of the size samples, 0 when empty. */
    float rms() const
    {
        if (size <= 0)
            return 0;

        double sum = 0;
        for (int i = 0; i < size; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        return static_cast<float> (std::sqrt (sum / size));
    }
};

namespace variable
{
/** An owned mono buffer whose size can change (outside the audio path: resizing allocates). */
struct buffer
{
    /** An owned buffer of count zeroed samples. */
    explicit buffer (int count = 0) : storage (new vemra::buffer (count)) {}

    /** A copy of the other's samples in a storage of its own. */
    buffer (const buffer& other) : buffer (other.size()) { *storage = *other.storage; }
    buffer (buffer&&) = default;

    buffer& operator= (const buffer& other) { return *this = *other.storage; }
    buffer& operator= (buffer&&) = default;

    /** Resizes to the other's size and copies its samples. */
    buffer& operator= (const vemra::buffer& other)
    {
        resize (other.size);
        *storage = other;
        return *this;
    }

    /** Replaces the storage by count zeroed samples when count differs from the size. */
    void resize (int count)
    {
        if (count != storage->size)
            storage.reset (new vemra::buffer (count));
    }

    int size() const { return storage->size; }

    vemra::buffer& operator*() { return *storage; }
    const vemra::buffer& operator*() const { return *storage; }
    vemra::buffer* operator->() { return storage.get(); }
    const vemra::buffer* operator->() const { return storage.get(); }

    void rewind (int offset = 0) { storage->rewind (offset); }
    void clear() { storage->clear(); }
    void clear (int n) { storage->clear (n); }
    void set (float value) { storage->set (value); }
    int offset() const { return storage->offset(); }
    float* data() { return storage->data(); }
    const float* data() const { return storage->data(); }
    bool finished() const { return storage->finished(); }
    float level() const { return storage->level(); }
    float rms() const { return storage->rms(); }

    template <class I, std::enable_if_t<std::is_arithmetic_v<I>, int> = 0>
    decltype (auto) operator[] (I index)
    {
        return (*storage)[index];
    }

    template <class I, std::enable_if_t<std::is_arithmetic_v<I>, int> = 0>
    decltype (auto) operator[] (I index) const
    {
        return static_cast<const vemra::buffer&> (*storage)[index];
    }

    operator signal() const { return *storage; }
    signal operator++ (int) { return (*storage)++; }
    buffer& operator= (signal value)
    {
        *storage = value;
        return *this;
    }
    buffer& operator+= (signal value)
    {
        *storage += value;
        return *this;
    }
    buffer& operator*= (signal value)
    {
        *storage *= value;
        return *this;
    }
    buffer& operator<< (signal value)
    {
        *storage << value;
        return *this;
    }

private:
    std::unique_ptr<vemra::buffer> storage;
};
} // namespace variable
} // namespace vemra
