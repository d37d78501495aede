// A named block of memory shared between processes of one user: POSIX shared memory,
// created mode 0600 under a name no one else uses, mapped read-write. The creator owns the
// name and removes it when it lets go; another process maps the same block by name.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform
{
class SharedMemory
{
public:
    /** Which step of the last create or open failed. */
    enum class Failure
    {
        none,
        object, // the named object could not be made, found, checked or sized
        mapping // the object exists but could not be mapped
    };

    SharedMemory() = default;

    /** Unmaps the block; the creator also removes the name. */
    ~SharedMemory();

    SharedMemory (SharedMemory&&) noexcept;
    SharedMemory& operator= (SharedMemory&&) noexcept;
    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    /** A name for a new block that no other block uses: "/", the prefix, ".", this process's
        id, "." and 16 random hexadecimal digits. The prefix must not hold a '/'. */
    static std::string uniqueName (std::string_view prefix);

    /** Creates a block of `size` zero bytes under `name` (a '/' followed by up to 254
        characters, none of them '/'), readable and writable by this user only, and maps it.
        Refuses a name that exists already. Whatever this object held is released first.
        A failure carries lastError() and errorNumber(), and sets lastFailure(). */
    Result<void> create (const std::string& name, std::size_t size);

    /** Maps the block another process created under `name`. Refuses a block that belongs to
        another user, that other users may open, or whose size is not `size`; the refusal
        counts as a failure of the object with EACCES or EINVAL. */
    Result<void> open (const std::string& name, std::size_t size);

    /** Removes the name of a block, so no further process can open it; the processes that
        mapped it keep it until they let go. A name that is not a block's, or is gone, is
        left alone. */
    static void removeName (const std::string& name);

    /** Unmaps the block and, when this object created it, removes its name. */
    void release();

    void* data() const noexcept { return address; }
    std::size_t size() const noexcept { return length; }
    bool isMapped() const noexcept { return address != nullptr; }
    const std::string& name() const noexcept { return objectName; }

    Failure lastFailure() const noexcept { return failure; }
    /** The system's error number of the last failure, 0 after a success. */
    int errorNumber() const noexcept { return errorCode; }
    /** What failed, with the name and the system's text; empty after a success. */
    const std::string& lastError() const noexcept { return errorText; }

private:
    Result<void> fail (Failure step, int error, const std::string& what);
    Result<void> failWithSystemError (Failure step, int error, const std::string& what);
    /** Releases what is held, checks the name and opens the object's descriptor. */
    Result<int> openObject (const std::string& name, std::size_t size, int flags, const char* what);
    Result<void> map (int descriptor, std::size_t size);

    std::string objectName;
    void* address = nullptr;
    std::size_t length = 0;
    bool owner = false;

    Failure failure = Failure::none;
    int errorCode = 0;
    std::string errorText;
};
} // namespace Platform
