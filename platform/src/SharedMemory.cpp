/*
 * Creates or opens a named POSIX shared memory block and maps it read-write. openObject drops any
 * earlier block, checks the name and opens the object; create then sizes it, while open checks its
 * owner, mode and size, and both hand the descriptor to map, which closes it whether or not
 * mapping works. The creator owns the name and unlinks it on release. Each failing step records
 * its kind, code and text in the object's fields. A move carries the mapping and ownership over
 * and leaves the source empty.
 */
#include "platform/SharedMemory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Platform
{
namespace
{
constexpr std::size_t maxNameLength = 255;

bool isValidName (const std::string& name)
{
    // A valid name is one leading slash and no other, 2 to 255 bytes long, with no zero byte; "/a"
    // passes, while "/" and "/a/b" do not.
    return name.size() > 1 && name.size() <= maxNameLength && name[0] == '/' && name.find ('/', 1) == std::string::npos
        && name.find ('\0') == std::string::npos;
}

std::uint64_t randomWord()
{
    std::uint64_t word = 0;
    if (::getrandom (&word, sizeof (word), 0) == (ssize_t) sizeof (word))
        return word;

    // getrandom only fails before the kernel's pool is ready; the process id and the
    // creation's O_EXCL still keep two blocks apart.
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::uint64_t) now.tv_nsec * 0x9E3779B97F4A7C15ull ^ (std::uint64_t) now.tv_sec;
}
} // namespace

SharedMemory::~SharedMemory() { release(); }

SharedMemory::SharedMemory (SharedMemory&& other) noexcept
    : objectName (std::move (other.objectName)), address (std::exchange (other.address, nullptr)),
      length (std::exchange (other.length, 0)), owner (std::exchange (other.owner, false)), failure (other.failure),
      errorCode (other.errorCode), errorText (std::move (other.errorText))
{}

SharedMemory& SharedMemory::operator= (SharedMemory&& other) noexcept
{
    if (this == &other)
        return *this;

    release();
    objectName = std::move (other.objectName);
    address = std::exchange (other.address, nullptr);
    length = std::exchange (other.length, 0);
    owner = std::exchange (other.owner, false);
    failure = other.failure;
    errorCode = other.errorCode;
    errorText = std::move (other.errorText);
    return *this;
}

std::string SharedMemory::uniqueName (std::string_view prefix)
{
    char suffix[40];
    // The result is "/" + prefix + "." + pid + "." + the random word as 16 hex digits, so two
    // processes, or two calls in one, get different names.
    std::snprintf (suffix, sizeof (suffix), ".%d.%016llx", (int) ::getpid(), (unsigned long long) randomWord());
    return "/" + std::string (prefix) + suffix;
}

Result<void> SharedMemory::fail (Failure step, int error, const std::string& what)
{
    // The reason is kept in the fields for later inspection and also returned as a Result carrying
    // the same text and code.
    failure = step;
    errorCode = error;
    errorText = what;
    return Platform::Failure { errorText, errorCode };
}

Result<void> SharedMemory::failWithSystemError (Failure step, int error, const std::string& what)
{
    return fail (step, error, what + " " + objectName + ": " + std::strerror (error));
}

Result<void> SharedMemory::map (int descriptor, std::size_t size)
{
    void* mapped = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close (descriptor);

    if (mapped == MAP_FAILED)
        return failWithSystemError (Failure::mapping, error, "cannot map the shared memory");

    address = mapped;
    length = size;
    failure = Failure::none;
    errorCode = 0;
    errorText.clear();
    return {};
}

Result<int> SharedMemory::openObject (const std::string& name, std::size_t size, int flags, const char* what)
{
    // Any block this object held is released first, and objectName is set even before validation
    // so that error texts can name it.
    release();
    objectName = name;

    if (! isValidName (name) || size == 0)
        return fail (Failure::object, EINVAL, "\"" + name + "\" is not a valid shared memory name and size").failure();

    const int descriptor = ::shm_open (name.c_str(), flags, 0600);
    if (descriptor < 0)
        return failWithSystemError (Failure::object, errno, what).failure();

    return descriptor;
}

Result<void> SharedMemory::create (const std::string& name, std::size_t size)
{
    // O_EXCL makes create fail when the name already exists, so two creators never share one
    // block.
    const auto object = openObject (name, size, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                    "cannot create the shared memory");
    if (! object)
        return object.failure();

    const int descriptor = object.value();

    // A umask cannot widen 0600, but a narrower one would lock out our own second open.
    if (::fchmod (descriptor, 0600) != 0 || ::ftruncate (descriptor, (off_t) size) != 0)
    {
        const int error = errno;
        ::close (descriptor);
        ::shm_unlink (name.c_str());
        return failWithSystemError (Failure::object, error, "cannot size the shared memory");
    }

    // The name stays only with a block that is mapped.
    auto mapped = map (descriptor, size);
    // Ownership is taken only when mapping succeeded; otherwise the name is removed here, because
    // release would not unlink it.
    owner = static_cast<bool> (mapped);
    if (! owner)
        ::shm_unlink (name.c_str());

    return mapped;
}

Result<void> SharedMemory::open (const std::string& name, std::size_t size)
{
    // O_NOFOLLOW refuses a symbolic link at the name.
    const auto object = openObject (name, size, O_RDWR | O_CLOEXEC | O_NOFOLLOW, "cannot open the shared memory");
    if (! object)
        return object.failure();

    const int descriptor = object.value();

    struct stat info = {};
    if (::fstat (descriptor, &info) != 0)
    {
        const int error = errno;
        ::close (descriptor);
        return failWithSystemError (Failure::object, error, "cannot examine the shared memory");
    }

    // Someone else's block, or one that others may write too, is not ours to trust.
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return fail (Failure::object, EACCES, "the shared memory " + name + " is not private to this user");
    }

    // The size must match exactly, so a block made for another layout is refused rather than
    // mapped short or long.
    if ((std::size_t) info.st_size != size)
    {
        ::close (descriptor);
        return fail (Failure::object, EINVAL,
                     "the shared memory " + name + " holds " + std::to_string (info.st_size) + " bytes, expected "
                         + std::to_string (size));
    }

    return map (descriptor, size);
}

void SharedMemory::removeName (const std::string& name)
{
    // Unlinks a name without any object; it checks only the leading slash and the absence of a
    // second one, and ignores the result.
    if (! name.empty() && name.front() == '/' && name.find ('/', 1) == std::string::npos)
        ::shm_unlink (name.c_str());
}

void SharedMemory::release()
{
    // An opener only unmaps, while a creator also removes the name; because the fields are reset,
    // a second call does nothing.
    if (address != nullptr)
        ::munmap (address, length);

    if (owner)
        ::shm_unlink (objectName.c_str());

    address = nullptr;
    length = 0;
    owner = false;
}
} // namespace Platform
