// A byte region read and written through a cursor: a file loaded whole, or bytes someone
// else owns. Every read and write checks that it fits, so walking data of unknown origin
// never leaves the region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace vemra
{
struct Memory
{
    std::uint8_t* start = nullptr;
    std::uint8_t* cursor = nullptr;
    std::uint8_t* end = nullptr;
    std::size_t size = 0;
    bool owned = false;

    Memory() = default;

    /** Reads the bytes at data (not copied; they must outlive this). */
    Memory (const void* data, std::size_t bytes) { attach (data, bytes); }

    Memory (const Memory&) = delete;
    Memory& operator= (const Memory&) = delete;

    ~Memory() { release(); }

    /** Reads and writes the bytes at data (not copied; they must outlive this). */
    void attach (void* data, std::size_t bytes)
    {
        release();
        start = static_cast<std::uint8_t*> (data);
        size = start != nullptr ? bytes : 0;
        writable = true;
        rewind();
    }

    /** Reads the bytes at data; add() refuses to write them. */
    void attach (const void* data, std::size_t bytes)
    {
        attach (const_cast<void*> (data), bytes);
        writable = false;
    }

    /** A zeroed region of its own; false (and empty) when it cannot be allocated. */
    bool create (std::size_t bytes)
    {
        release();
        start = new (std::nothrow) std::uint8_t[bytes > 0 ? bytes : 1]();
        if (start == nullptr)
        {
            rewind();
            return false;
        }

        size = bytes;
        owned = writable = true;
        rewind();
        return true;
    }

    /** The whole file in a region of its own; false (and empty) when it cannot be opened or
        read. */
    bool load (const char* path)
    {
        release();
        if (path == nullptr)
            return false;

        std::FILE* file = std::fopen (path, "rb");
        if (file == nullptr)
            return false;

        bool ok = std::fseek (file, 0, SEEK_END) == 0;
        const long length = ok ? std::ftell (file) : -1;
        ok = length >= 0 && std::fseek (file, 0, SEEK_SET) == 0 && create (static_cast<std::size_t> (length));
        ok = ok && std::fread (start, 1, size, file) == size;
        std::fclose (file);

        if (! ok)
            release();
        return ok;
    }

    /** Reads a value at the cursor and moves past it; when fewer bytes remain, the cursor
        goes to the end and nothing is read. */
    template <class T>
    bool get (T& value)
    {
        static_assert (std::is_trivially_copyable_v<T>, "only plain values can be read from bytes");
        if (remaining() < sizeof (T))
        {
            cursor = end;
            return false;
        }

        std::memcpy (&value, cursor, sizeof (T));
        cursor += sizeof (T);
        return true;
    }

    /** Writes a value at the cursor and moves past it, when it fits and the bytes are writable. */
    template <class T>
    bool add (const T& value)
    {
        static_assert (std::is_trivially_copyable_v<T>, "only plain values can be written as bytes");
        if (! writable || remaining() < sizeof (T))
            return false;

        std::memcpy (cursor, &value, sizeof (T));
        cursor += sizeof (T);
        return true;
    }

    void rewind()
    {
        cursor = start;
        end = start + size;
    }

    /** Moves the cursor on by bytes; false (and the cursor at the end) when they run past it. */
    bool skip (std::size_t bytes)
    {
        if (remaining() < bytes)
        {
            cursor = end;
            return false;
        }
        cursor += bytes;
        return true;
    }

    /** Zeroes writable bytes; the cursor is left where it is. */
    void clear()
    {
        if (writable && size > 0)
            std::memset (start, 0, size);
    }

    bool finished() const { return cursor == end; }
    std::size_t remaining() const { return static_cast<std::size_t> (end - cursor); }
    std::size_t offset() const { return static_cast<std::size_t> (cursor - start); }

private:
    bool writable = false;

    void release()
    {
        if (owned)
            delete[] start;
        start = nullptr;
        size = 0;
        owned = writable = false;
        rewind();
    }
};
} // namespace vemra
