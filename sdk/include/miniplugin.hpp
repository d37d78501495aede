// A loader for applications that host Sound mini-plugins: it loads the module, resolves the
// Sound exports, checks the ABI version and the metadata a sound reports, and hands out
// instances that keep the module loaded for as long as any of them lives. Header-only;
// needs nothing but miniplugin.h and the system's loader.
#pragma once

#include "miniplugin.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#if defined(_WIN32)
 #include <windows.h>
#elif defined(__APPLE__)
 #include <dlfcn.h>
#elif defined(__linux__)
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <sys/mman.h>
 #include <sys/sendfile.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #error "miniplugin.hpp currently supports Windows, macOS and Linux"
#endif

namespace MiniPlugin::Sound
{
namespace detail
{
// openModule gives the descriptor of the private copy it loaded (on Linux; -1 elsewhere),
// which closeModule is given back.
#if defined(_WIN32)
inline void* openModule (const std::filesystem::path& path, std::string& error, int& copy)
{
    copy = -1;
    const HMODULE module = ::LoadLibraryW (path.c_str());

    if (module == nullptr)
        error = "LoadLibraryW failed with Windows error " + std::to_string (::GetLastError());

    return reinterpret_cast<void*> (module);
}

inline void closeModule (void* module, int) { ::FreeLibrary (static_cast<HMODULE> (module)); }

inline void* findExport (void* module, const char* name)
{
    return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (module), name));
}
#else
inline std::string loaderError()
{
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "dlopen failed";
}

 #if defined(__APPLE__)
inline void* openModule (const std::filesystem::path& path, std::string& error, int& copy)
{
    copy = -1;
    void* module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        error = loaderError();

    return module;
}

inline void closeModule (void* module, int) { ::dlclose (module); }
 #else
inline std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); ! from.empty() && at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}

inline std::string copyPathOf (int copy) { return "/proc/self/fd/" + std::to_string (copy); }

/** Opens path for reading when it is a regular file; -1 with the reason in error when not. */
inline int openRegularFile (const std::string& path, std::string& error)
{
    // Without waiting: a FIFO named like a module would hold the caller until a writer came,
    // and a device could be read for ever.
    const int file = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (file < 0)
    {
        error = path + ": cannot open shared object file: " + std::strerror (errno);
        return -1;
    }

    struct stat info = {};

    if (::fstat (file, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (file);
        error = path + ": not a regular file";
        return -1;
    }

    ::fcntl (file, F_SETFL, ::fcntl (file, F_GETFL) & ~O_NONBLOCK);
    return file;
}

/** A new file that no folder names, readable as copyPathOf (the result); -1 with the reason
    in error when none can be made. */
inline int createAnonymousFile (const std::string& label, std::string& error)
{
    // In memory, so a temporary folder mounted noexec, missing or read-only does not matter.
    const int memory = ::memfd_create (label.c_str(), MFD_CLOEXEC);

    if (memory >= 0)
        return memory;

    // Where memory files are not allowed, a file in $TMPDIR (or /tmp), unlinked at once.
    const std::string memoryError = std::strerror (errno);
    const char* variable = std::getenv ("TMPDIR");
    const std::string folder = variable != nullptr && *variable != 0 ? variable : "/tmp";
    std::string name = folder + "/" + label + ".XXXXXX";
    const int file = ::mkostemp (name.data(), O_CLOEXEC);

    if (file < 0)
    {
        error = "memfd_create: " + memoryError + "; cannot create a file in " + folder + ": " + std::strerror (errno);
        return -1;
    }

    ::unlink (name.c_str());
    return file;
}

/** Copies the regular file at path into a new anonymous file; returns the open copy, or -1
    with the reason in error. */
inline int makePrivateCopy (const std::string& path, std::string& error)
{
    const int source = openRegularFile (path, error);

    if (source < 0)
        return -1;

    std::string reason;
    const int copy = createAnonymousFile (std::filesystem::path (path).filename().string(), reason);
    bool copied = copy >= 0;

    while (copied)
    {
        const auto written = ::sendfile (copy, source, nullptr, 1 << 30);

        if (written == 0)
            break;

        copied = written > 0 || errno == EINTR;

        if (! copied)
            reason = std::strerror (errno);
    }

    ::close (source);

    if (copied)
        return copy;

    if (copy >= 0)
        ::close (copy);

    error = path + ": cannot make a private copy: " + reason;
    return -1;
}

// The loader hands back the image it already holds for a path that is still loaded, so
// a sound rebuilt at the same path would keep its old code: every load opens a fresh
// private copy, a file no folder names, which the loader knows as "/proc/self/fd/<n>".
// Its descriptor stays open while the module is loaded, so that no other copy gets its
// number, and with it the name of this one.
inline void* openModule (const std::filesystem::path& path, std::string& error, int& copy)
{
    copy = makePrivateCopy (path.string(), error);

    if (copy < 0)
        return nullptr;

    const std::string copyPath = copyPathOf (copy);
    void* module = ::dlopen (copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        error = replaceAll (loaderError(), copyPath, path.string());
        ::close (copy);
        copy = -1;
    }

    return module;
}

inline void closeModule (void* module, int copy)
{
    ::dlclose (module);

    // A module the loader keeps (marked not to be unloaded, or still needed by another)
    // keeps its name as well: its descriptor stays open, or the next copy would be taken
    // for it.
    if (void* kept = ::dlopen (copyPathOf (copy).c_str(), RTLD_LAZY | RTLD_NOLOAD); kept != nullptr)
        ::dlclose (kept);
    else
        ::close (copy);
}
 #endif

inline void* findExport (void* module, const char* name) { return ::dlsym (module, name); }
#endif
} // namespace detail

//==============================================================================
/** One loaded module file; unloaded when the last reference goes. */
class Module
{
public:
    /** Loads the file at path with all its symbols bound at once and none shared; returns
        null with the loader's reason in error when it cannot. */
    static std::shared_ptr<Module> open (const std::filesystem::path& path, std::string& error)
    {
        int copy = -1;
        void* native = detail::openModule (path, error, copy);

        if (native == nullptr)
            return nullptr;

        return std::shared_ptr<Module> (new Module (native, copy));
    }

    ~Module() { detail::closeModule (native, copy); }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** The address of the named export, or null when the module lacks it. */
    void* find (const char* name) const { return detail::findExport (native, name); }

private:
    Module (void* handle, int copyDescriptor) : native (handle), copy (copyDescriptor) {}

    void* native;
    int copy; // the private copy the module was loaded from, on Linux
};

//==============================================================================
/** One pointer per Sound export, named like it; null where the module lacks it. */
struct Functions
{
    GetABIVersionFunction getMiniPluginABIVersion = nullptr;
    GetControlsFunction getControls = nullptr;
    CreateFunction soundCreate = nullptr;
    DestroyFunction soundDestroy = nullptr;
    OnControlFunction soundOnControl = nullptr;
    OnPresetFunction soundOnPreset = nullptr;
    GetNumChannelsFunction soundGetNumChannels = nullptr;
    GetNumControlsFunction soundGetNumControls = nullptr;
    GetControlNameFunction soundGetControlName = nullptr;
    GetControlTypeFunction soundGetControlType = nullptr;
    GetControlMinFunction soundGetControlMin = nullptr;
    GetControlMaxFunction soundGetControlMax = nullptr;
    GetControlDefaultFunction soundGetControlDefault = nullptr;
    GetControlValueFunction soundGetControlValue = nullptr;
    ProcessFunction soundProcess = nullptr;

    // Optional.
    ProcessWithInputFunction soundProcessWithInput = nullptr;
    GetNumPresetsFunction soundGetNumPresets = nullptr;
    GetPresetNameFunction soundGetPresetName = nullptr;

    /** Looks every export up in the module. */
    static Functions resolve (const Module& module)
    {
        Functions f;
        find (module, Exports::getMiniPluginABIVersion, f.getMiniPluginABIVersion);
        find (module, Exports::getControls, f.getControls);
        find (module, Exports::soundCreate, f.soundCreate);
        find (module, Exports::soundDestroy, f.soundDestroy);
        find (module, Exports::soundOnControl, f.soundOnControl);
        find (module, Exports::soundOnPreset, f.soundOnPreset);
        find (module, Exports::soundGetNumChannels, f.soundGetNumChannels);
        find (module, Exports::soundGetNumControls, f.soundGetNumControls);
        find (module, Exports::soundGetControlName, f.soundGetControlName);
        find (module, Exports::soundGetControlType, f.soundGetControlType);
        find (module, Exports::soundGetControlMin, f.soundGetControlMin);
        find (module, Exports::soundGetControlMax, f.soundGetControlMax);
        find (module, Exports::soundGetControlDefault, f.soundGetControlDefault);
        find (module, Exports::soundGetControlValue, f.soundGetControlValue);
        find (module, Exports::soundProcess, f.soundProcess);
        find (module, Exports::soundProcessWithInput, f.soundProcessWithInput);
        find (module, Exports::soundGetNumPresets, f.soundGetNumPresets);
        find (module, Exports::soundGetPresetName, f.soundGetPresetName);
        return f;
    }

    /** True when all fifteen required exports are present. */
    explicit operator bool() const
    {
        return getMiniPluginABIVersion != nullptr && getControls != nullptr && soundCreate != nullptr
            && soundDestroy != nullptr && soundOnControl != nullptr && soundOnPreset != nullptr
            && soundGetNumChannels != nullptr && soundGetNumControls != nullptr && soundGetControlName != nullptr
            && soundGetControlType != nullptr && soundGetControlMin != nullptr && soundGetControlMax != nullptr
            && soundGetControlDefault != nullptr && soundGetControlValue != nullptr && soundProcess != nullptr;
    }

private:
    template <typename Function>
    static void find (const Module& module, const Export<Function>& which, Function& function)
    {
        function = which.find ([&module] (const char* name) { return module.find (name); });
    }
};

//==============================================================================
/** One created sound. Keeps its module loaded; destroys the sound when reset or destroyed. */
class Instance
{
public:
    Instance() = default;
    ~Instance() { reset(); }

    Instance (Instance&& other) noexcept { *this = std::move (other); }

    Instance& operator= (Instance&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            handle = std::exchange (other.handle, nullptr);
            functions = std::exchange (other.functions, Functions());
            module = std::move (other.module);
            record = std::exchange (other.record, nullptr);
            channelCount = std::exchange (other.channelCount, 0);
            numControls = std::exchange (other.numControls, 0);
        }

        return *this;
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** True while the instance holds a sound. */
    explicit operator bool() const { return handle != nullptr; }

    /** The sound's control records, or null when empty. */
    const Parameters* controls() const { return record; }

    /** 1 or 2, or 0 when empty. */
    int channels() const { return channelCount; }

    /** 0 to 128, or 0 when empty. */
    int controlCount() const { return numControls; }

    /** The export's result, or 1 when empty. */
    std::int32_t setControl (std::int32_t index, float value)
    {
        return handle != nullptr ? functions.soundOnControl (handle, index, value) : 1;
    }

    /** The export's result, or 1 when empty. */
    std::int32_t setPreset (std::int32_t index)
    {
        return handle != nullptr ? functions.soundOnPreset (handle, index) : 1;
    }

    /** Fills channels() planar outputs; the export's result, or 1 when empty. */
    std::int32_t process (float** outputs, std::int32_t frames)
    {
        return handle != nullptr ? functions.soundProcess (handle, outputs, frames) : 1;
    }

    /** As process, passing the input on when the sound accepts one and dropping it when not. */
    std::int32_t processWithInput (const float** inputs, float** outputs, std::int32_t frames)
    {
        if (handle == nullptr)
            return 1;

        if (functions.soundProcessWithInput != nullptr)
            return functions.soundProcessWithInput (handle, inputs, outputs, frames);

        return functions.soundProcess (handle, outputs, frames);
    }

    /** True when the module exports soundProcessWithInput. */
    bool acceptsInput() const { return handle != nullptr && functions.soundProcessWithInput != nullptr; }

    /** 0 without the export or when empty. */
    std::int32_t presetCount() const
    {
        return handle != nullptr && functions.soundGetNumPresets != nullptr ? functions.soundGetNumPresets (handle) : 0;
    }

    /** "" without the export, when empty, or when the sound gives no name. */
    const char* presetName (std::int32_t index) const
    {
        if (handle == nullptr || functions.soundGetPresetName == nullptr)
            return "";

        const char* name = functions.soundGetPresetName (handle, index);
        return name != nullptr ? name : "";
    }

    /** Destroys the sound and lets go of the module; does nothing when empty. */
    void reset()
    {
        if (handle != nullptr)
            functions.soundDestroy (handle);

        handle = nullptr;
        functions = Functions();
        module.reset();
        record = nullptr;
        channelCount = 0;
        numControls = 0;
    }

private:
    friend class Library;

    Instance (Handle sound, const Functions& table, std::shared_ptr<Module> owner, const Parameters* parameters,
              int soundChannels, int soundControls)
        : handle (sound), functions (table), module (std::move (owner)), record (parameters),
          channelCount (soundChannels), numControls (soundControls)
    {}

    Handle handle = nullptr;
    Functions functions;
    std::shared_ptr<Module> module;
    const Parameters* record = nullptr;
    int channelCount = 0;
    int numControls = 0;
};

//==============================================================================
/** A loaded Sound mini-plugin, from which instances are created. */
class Library
{
public:
    /** Loads the module at path and checks it; on failure the library is left empty and
        error (when given) says why, on success error is cleared. */
    bool load (const std::filesystem::path& path, std::string* error = nullptr)
    {
        module.reset();
        functions = Functions();

        std::string reason;
        auto loaded = Module::open (path, reason);

        if (loaded == nullptr)
            return fail (error, reason);

        const auto table = Functions::resolve (*loaded);

        if (! table)
            return fail (error, "The library does not export the complete Vemra Sound mini-plugin ABI");

        if (table.getMiniPluginABIVersion() != ABI_VERSION)
            return fail (error, "The Sound mini-plugin ABI version is not supported");

        module = std::move (loaded);
        functions = table;

        if (error != nullptr)
            error->clear();

        return true;
    }

    bool isLoaded() const { return module != nullptr; }

    /** Creates a sound at the given rate; an empty instance, with error (when given) saying
        why, when nothing is loaded, the rate is not usable, creation fails or the sound
        reports impossible metadata (it is destroyed again). */
    Instance create (float sampleRate, std::string* error = nullptr) const
    {
        if (module == nullptr)
            return failed (error, "No Sound mini-plugin library is loaded");

        if (! (std::isfinite (sampleRate) && sampleRate > 0.0f))
            return failed (error, "The sample rate must be finite and greater than zero");

        const Handle sound = functions.soundCreate (sampleRate);

        if (sound == nullptr)
            return failed (error, "soundCreate failed");

        const int channels = functions.soundGetNumChannels (sound);
        const int controls = functions.soundGetNumControls (sound);
        const Parameters* parameters = functions.getControls (sound);

        const bool plausible = (channels == 1 || channels == 2) && controls >= 0
            && controls <= static_cast<int> (MAX_PARAMETERS) && parameters != nullptr
            && parameters->count == static_cast<std::uint32_t> (controls);

        if (! plausible)
        {
            functions.soundDestroy (sound);
            return failed (error, "The Sound mini-plugin returned invalid channel or control metadata");
        }

        if (error != nullptr)
            error->clear();

        return Instance (sound, functions, module, parameters, channels, controls);
    }

private:
    static bool fail (std::string* error, const std::string& reason)
    {
        if (error != nullptr)
            *error = reason;

        return false;
    }

    static Instance failed (std::string* error, const std::string& reason)
    {
        fail (error, reason);
        return {};
    }

    std::shared_ptr<Module> module;
    Functions functions;
};
} // namespace MiniPlugin::Sound
