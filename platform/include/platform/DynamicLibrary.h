// Opens shared objects: the mini-plugins users build and rebuild, and system libraries.
//
// A library named by a path is always loaded from a fresh private copy of its file, an
// anonymous file opened as "/proc/self/fd/<n>" (see AnonymousFile): the system loader
// hands back the image it already has for a path that is still loaded, so a sound rebuilt
// at the same path would otherwise keep running its old code. A bare name ("libm.so.6")
// is looked up by the loader as usual.
//
// Opening runs the library's static constructors on the calling thread, where no guard
// can be put around the loader. So a library named by a path that has not been loaded
// before in this process (by its contents) is first opened in a short-lived probe process
// (LibraryProbe); when that ends the probe, open fails with the reason instead of
// running the constructors here.
#pragma once

#include "platform/Result.h"

#include <string>

namespace Platform
{
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();

    DynamicLibrary (DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator= (DynamicLibrary&& other) noexcept;
    DynamicLibrary (const DynamicLibrary&) = delete;
    DynamicLibrary& operator= (const DynamicLibrary&) = delete;

    /** Exchanges what the two hold, closing, allocating and freeing nothing: the audio
        thread may make a load's exchange. */
    void swap (DynamicLibrary& other) noexcept;

    /** Frees any library this object holds, then loads the named one with every symbol
        bound at once and none shared with later libraries. Fails for an empty name, a path that is not a regular file, a library that cannot be copied or loaded,
        and one whose loading ended the probe ("it failed to initialise: loading it ended
        the process with signal 11 (Segmentation fault)"); a failure writes one line,
        "Error loading <name>: <reason>", to standard error; the failure carries the reason,
        which getLastError keeps too. A shownAs that is not empty takes the name's place in
        every text (a library loaded through a descriptor's path, /proc/self/fd/N, is told
        by the file the user knows). */
    Result<void> open (const std::string& name, const std::string& shownAs = {});

    /** Whether new libraries are probed before they are loaded (the default); for
        measuring what the probe costs. Any thread. */
    static void setProbing (bool probeFirst) noexcept;

    /** Frees the library; does nothing when none is held. */
    void close();

    /** The address of the named export, or null when it is missing or nothing is held.
        Look exports up once after loading: the loader takes a lock on every lookup. */
    void* getFunction (const char* name) const noexcept;

    bool isOpen() const noexcept { return handle != nullptr; }
    void* getNativeHandle() const noexcept { return handle; }

    /** Why the last open failed; empty after a successful one. */
    const std::string& getLastError() const noexcept { return lastError; }

private:
    Result<void> fail (const std::string& name, const std::string& reason);
    Result<void> openPrivateCopy (const std::string& path);

    void* handle = nullptr;
    int copyDescriptor = -1; // keeps the deleted copy readable for crash reports
    std::string loadedName;  // the name the loader knows the copy by
    std::string lastError;
    std::string shownName; // what the texts of the current open call the library
};
} // namespace Platform
