#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

#include "platform/AnonymousFile.h"
#include "platform/Fnv1a.h"
#include "platform/LibraryProbe.h"
#include "platform/ModuleRegistry.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{
std::atomic<bool> probing { true };

std::string systemError (const std::string& what) { return what + ": " + std::strerror (errno); }

std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;

    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}

struct PrivateCopy
{
    AnonymousFile file;
    std::uint64_t size = 0;
    std::uint64_t hash = 0; // of the contents, to know a library probed before
    std::string error;
};

bool copyContents (int from, int to, std::uint64_t& size, std::uint64_t& hash)
{
    std::vector<unsigned char> buffer (1 << 16);
    hash = fnv1a64Basis; // only tells copies of one file apart, nothing rests on it
    size = 0;

    for (;;)
    {
        const auto got = ::read (from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;

        hash = fnv1a64 (buffer.data(), (std::size_t) got, hash);
        size += (std::uint64_t) got;

        for (ssize_t done = 0; done < got;)
        {
            const auto written = ::write (to, buffer.data() + done, (std::size_t) (got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
    }
}

PrivateCopy makePrivateCopy (const std::string& path)
{
    PrivateCopy copy;

    // Without waiting: a FIFO or device under a library's name must not hold the caller.
    const int source = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (source < 0)
    {
        copy.error = systemError ("cannot open the file");
        return copy;
    }

    struct stat info = {};
    if (::fstat (source, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (source);
        copy.error = "not a regular file";
        return copy;
    }

    // Named after the library in /proc, so the loader's messages still show the sound.
    const auto slash = path.find_last_of ('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr (slash + 1);

    if (auto created = copy.file.create (fileName); ! created)
    {
        ::close (source);
        copy.error = "cannot make a private copy (" + created.error() + ")";
        return copy;
    }

    const bool copied = copyContents (source, copy.file.getDescriptor(), copy.size, copy.hash);
    const int copyError = errno;
    ::close (source);

    if (! copied)
    {
        copy.file.close();
        errno = copyError;
        copy.error = systemError ("cannot copy the file");
    }

    return copy;
}

// The libraries that opened in the probe and then here, by size and contents: loading one
// of them again needs no probe.
std::mutex probedLock;
std::set<std::pair<std::uint64_t, std::uint64_t>> probedLibraries;

bool wasProbed (const PrivateCopy& copy)
{
    const std::lock_guard<std::mutex> hold (probedLock);
    return probedLibraries.count ({ copy.size, copy.hash }) != 0;
}

void rememberProbed (const PrivateCopy& copy)
{
    const std::lock_guard<std::mutex> hold (probedLock);
    probedLibraries.insert ({ copy.size, copy.hash });
}
} // namespace

//==============================================================================
DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary (DynamicLibrary&& other) noexcept
    : handle (std::exchange (other.handle, nullptr)), copyDescriptor (std::exchange (other.copyDescriptor, -1)),
      loadedName (std::move (other.loadedName)), lastError (std::move (other.lastError)),
      shownName (std::move (other.shownName))
{}

DynamicLibrary& DynamicLibrary::operator= (DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        close();
        handle = std::exchange (other.handle, nullptr);
        copyDescriptor = std::exchange (other.copyDescriptor, -1);
        loadedName = std::move (other.loadedName);
        lastError = std::move (other.lastError);
        shownName = std::move (other.shownName);
    }

    return *this;
}

Result<void> DynamicLibrary::open (const std::string& name, const std::string& shownAs)
{
    close();
    lastError.clear();
    shownName = shownAs;

    // The loader would answer an empty name with the main program.
    if (name.empty())
        return fail (name, "no library name given");

    if (name.find ('/') != std::string::npos)
        return openPrivateCopy (name);

    handle = ::dlopen (name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        return fail (name, reason != nullptr ? reason : "unknown loader error");
    }

    return {};
}

Result<void> DynamicLibrary::openPrivateCopy (const std::string& path)
{
    PrivateCopy copy = makePrivateCopy (path);
    if (! copy.file.isValid())
        return fail (path, copy.error);

    // A new or changed library runs its static constructors in the probe first: one that
    // faults there is refused here, before it could take the host down.
    const bool probeFirst = probing.load() && ! wasProbed (copy);
    if (probeFirst)
    {
        const auto probe = LibraryProbe::run (copy.file.getDescriptor());

        if (probe.outcome == LibraryProbe::Outcome::failedToLoad)
            return fail (path, "it failed to initialise: " + probe.detail);

        if (probe.outcome == LibraryProbe::Outcome::notRun)
        {
            Log::error ("Loading " + (shownName.empty() ? path : shownName)
                        + " without probing it first: " + probe.detail + "\n");
        }
    }

    const std::string copyPath = copy.file.getPath();
    handle = ::dlopen (copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        return fail (path, replaceAll (reason != nullptr ? reason : "unknown loader error", copyPath, path));
    }

    if (probeFirst)
        rememberProbed (copy);

    // The descriptor stays open while the library is loaded: it keeps the copy readable
    // for crash reports and keeps its number, the name the loader knows it by, unique.
    copyDescriptor = copy.file.release();

    link_map* module = nullptr;
    if (::dlinfo (handle, RTLD_DI_LINKMAP, &module) == 0 && module != nullptr && module->l_name != nullptr)
        loadedName = module->l_name;
    else
        loadedName = copyPath;

    ModuleRegistry::add (loadedName, path, copyDescriptor);
    return {};
}

void DynamicLibrary::swap (DynamicLibrary& other) noexcept
{
    std::swap (handle, other.handle);
    std::swap (copyDescriptor, other.copyDescriptor);
    loadedName.swap (other.loadedName);
    lastError.swap (other.lastError);
    shownName.swap (other.shownName);
}

void DynamicLibrary::close()
{
    bool stillLoaded = false;

    if (handle != nullptr)
    {
        ::dlclose (handle);
        handle = nullptr;

        // A library the loader keeps (one marked not to be unloaded, or still needed by
        // another) keeps its name, "/proc/self/fd/<n>": that number must not be given to
        // another copy, which the loader would take for this one. Its descriptor stays open.
        if (copyDescriptor >= 0 && ! loadedName.empty())
            if (void* kept = ::dlopen (loadedName.c_str(), RTLD_LAZY | RTLD_NOLOAD); kept != nullptr)
            {
                ::dlclose (kept);
                stillLoaded = true;
            }
    }

    if (! loadedName.empty())
    {
        if (! stillLoaded)
            ModuleRegistry::remove (loadedName);
        loadedName.clear();
    }

    if (copyDescriptor >= 0)
    {
        if (! stillLoaded)
            ::close (copyDescriptor);
        copyDescriptor = -1;
    }
}

void DynamicLibrary::setProbing (bool probeFirst) noexcept { probing.store (probeFirst); }

void* DynamicLibrary::getFunction (const char* name) const noexcept
{
    if (handle == nullptr || name == nullptr)
        return nullptr;

    return ::dlsym (handle, name);
}

Result<void> DynamicLibrary::fail (const std::string& name, const std::string& reason)
{
    // The loader's words name the file it was given; the user knows it by its shown name.
    const std::string& shown = shownName.empty() || name.empty() ? name : shownName;
    lastError = shown == name ? reason : replaceAll (reason, name, shown);

    Log::error ("Error loading " + shown + ": " + lastError + "\n");
    return Failure { lastError };
}
} // namespace Platform
