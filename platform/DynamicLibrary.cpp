/*
 * Loads shared libraries and finds symbols in them. A bare name goes straight to dlopen. A name
 * containing a slash is first copied into a uniquely named file in the per-user private temporary
 * folder, and that copy is loaded. The copy's name is unlinked at once, but its descriptor stays
 * open and is recorded in ModuleRegistry under the loader's name together with the original path.
 * close undoes the steps in order: dlclose, registry removal, closing the descriptor. Every
 * failure goes through fail, which stores the reason and writes one line to standard error.
 */
#include "platform/DynamicLibrary.h"

#include "platform/ModuleRegistry.h"
#include "platform/PrivateTemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{
std::string systemError (const std::string& what) { return what + ": " + std::strerror (errno); }

std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;

    // The search resumes past the inserted text, so a replacement that contains from is not
    // matched again: replacing "a" with "aa" in "a" gives "aa" and stops.
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}

struct PrivateCopy
{
    std::string path;
    int descriptor = -1;
    std::string error;
};

// "<folder>/<stem>-XXXXXX<extension>", so the loader's messages still show the sound's name.
std::string copyPattern (const std::string& folder, const std::string& path, std::size_t& suffixLength)
{
    const auto slash = path.find_last_of ('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr (slash + 1);
    const auto dot = fileName.find_last_of ('.');
    // "/x/reverb.so" gives stem "reverb", extension ".so" and suffixLength 3; a name with no dot,
    // or with only a leading dot such as ".hidden", keeps the whole name as its stem and gets no
    // extension.
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr (0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr (dot);

    suffixLength = extension.size();
    return folder + "/" + stem + "-XXXXXX" + extension;
}

bool copyContents (int from, int to)
{
    for (;;)
    {
        // With a null offset, sendfile advances the source's own file offset and moves at most 1
        // GiB per call, so the loop runs until it returns 0 at end of file; EINTR retries.
        const auto copied = ::sendfile (to, from, nullptr, 1 << 30);
        if (copied == 0)
            return true;
        if (copied < 0 && errno != EINTR)
            return false;
    }
}

PrivateCopy makePrivateCopy (const std::string& path)
{
    PrivateCopy copy;

    const int source = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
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

    const std::string folder = privateTemporaryFolder (copy.error);
    if (folder.empty())
    {
        ::close (source);
        return copy;
    }

    std::size_t suffixLength = 0;
    std::string pattern = copyPattern (folder, path, suffixLength);
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);

    // mkostemps fills in the six X characters in front of the last suffixLength characters and
    // creates the file exclusively, so an existing name is never reused.
    const int target = ::mkostemps (name.data(), (int) suffixLength, O_CLOEXEC);
    if (target < 0)
    {
        ::close (source);
        copy.error = systemError ("cannot create a private copy in " + folder);
        return copy;
    }

    const bool copied = copyContents (source, target);
    // close(source) may change errno, so the copy's error is kept here and restored before
    // systemError reads it.
    const int copyError = errno;
    ::close (source);

    if (! copied)
    {
        ::unlink (name.data());
        ::close (target);
        errno = copyError;
        copy.error = systemError ("cannot copy the file");
        return copy;
    }

    // The descriptor stays open: openPrivateCopy loads this path and later keeps the descriptor
    // after the name is unlinked.
    copy.path = name.data();
    copy.descriptor = target;
    return copy;
}
} // namespace

//==============================================================================
DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary (DynamicLibrary&& other) noexcept
    : handle (std::exchange (other.handle, nullptr)), copyDescriptor (std::exchange (other.copyDescriptor, -1)),
      loadedName (std::move (other.loadedName)), lastError (std::move (other.lastError))
{}

DynamicLibrary& DynamicLibrary::operator= (DynamicLibrary&& other) noexcept
{
    // Without this check, a self-move would close the handle and then take back only the reset
    // values.
    if (this != &other)
    {
        close();
        handle = std::exchange (other.handle, nullptr);
        copyDescriptor = std::exchange (other.copyDescriptor, -1);
        loadedName = std::move (other.loadedName);
        lastError = std::move (other.lastError);
    }

    return *this;
}

bool DynamicLibrary::open (const std::string& name)
{
    close();
    lastError.clear();

    // The loader would answer an empty name with the main program.
    if (name.empty())
        return fail (name, "no library name given");

    // A path goes through the private copy; a bare name is left to the loader's own search.
    if (name.find ('/') != std::string::npos)
        return openPrivateCopy (name);

    handle = ::dlopen (name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        return fail (name, reason != nullptr ? reason : "unknown loader error");
    }

    return true;
}

bool DynamicLibrary::openPrivateCopy (const std::string& path)
{
    PrivateCopy copy = makePrivateCopy (path);
    if (copy.descriptor < 0)
        return fail (path, copy.error);

    handle = ::dlopen (copy.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader's message is captured straight after dlopen, before the unlink and close that
    // follow.
    const char* reason = handle == nullptr ? ::dlerror() : nullptr;
    const std::string loaderError = reason != nullptr ? reason : "unknown loader error";

    // The loader keeps its mapping; the name on disk is no longer needed.
    ::unlink (copy.path.c_str());

    if (handle == nullptr)
    {
        ::close (copy.descriptor);
        // The loader's message names the temporary copy; swapping in the original path shows the
        // name the caller asked for.
        return fail (path, replaceAll (loaderError, copy.path, path));
    }

    copyDescriptor = copy.descriptor;

    link_map* module = nullptr;
    // The loader's recorded name is the registry key that close later removes; the copy's path is
    // used when dlinfo gives none.
    if (::dlinfo (handle, RTLD_DI_LINKMAP, &module) == 0 && module != nullptr && module->l_name != nullptr)
        loadedName = module->l_name;
    else
        loadedName = copy.path;

    ModuleRegistry::add (loadedName, path, copyDescriptor);
    return true;
}

void DynamicLibrary::close()
{
    // Each member is reset after release, so a second close, or the destructor after close, does
    // nothing more.
    if (handle != nullptr)
    {
        ::dlclose (handle);
        handle = nullptr;
    }

    if (! loadedName.empty())
    {
        ModuleRegistry::remove (loadedName);
        loadedName.clear();
    }

    if (copyDescriptor >= 0)
    {
        ::close (copyDescriptor);
        copyDescriptor = -1;
    }
}

void* DynamicLibrary::getFunction (const char* name) const noexcept
{
    if (handle == nullptr || name == nullptr)
        return nullptr;

    return ::dlsym (handle, name);
}

bool DynamicLibrary::fail (const std::string& name, const std::string& reason)
{
    lastError = reason;

    // One write, so the line is not interleaved with other threads' output.
    const std::string line = "Error loading " + name + ": " + reason + "\n";
    // The result is ignored: a short or failed write loses only this message, and the error stays
    // in lastError.
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line.data(), line.size());
    return false;
}
} // namespace Platform
