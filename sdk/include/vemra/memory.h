// A byte region read and written through a cursor: a file loaded whole, or bytes someone
// else owns. Every read and write checks that it fits, so walking data of unknown origin
// never leaves the region.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    /** The whole regular file at path in a region of its own; false (and empty) when it
        cannot be opened or read, or is a folder, a device or a FIFO. Never waits for a
        FIFO's writer. */
    bool load (const char* path)
    {
        release();
        if (path == nullptr)
            return false;

        // Opened without waiting (a FIFO would wait for a writer), and read only when it is a
        // regular file: a folder's or a device's end is no size (a folder's is 2^63 - 1).
        const int file = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (file < 0)
            return false;

        struct stat info = {};
        bool ok = ::fstat (file, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0
            && static_cast<std::uintmax_t> (info.st_size) <= PTRDIFF_MAX;
        ok = ok && ::fcntl (file, F_SETFL, ::fcntl (file, F_GETFL) & ~O_NONBLOCK) == 0;
        ok = ok && create (static_cast<std::size_t> (info.st_size)) && readAll (file);
        ::close (file);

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

    /** Fills the region from the descriptor; false when the file ends before it is full. */
    bool readAll (int file)
    {
        for (std::size_t done = 0; done < size;)
        {
            const auto got = ::read (file, start + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<std::size_t> (got);
        }

        return true;
    }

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
