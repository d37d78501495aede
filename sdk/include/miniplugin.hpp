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
 #include <sys/sendfile.h>
 #include <unistd.h>
#else
 #error "miniplugin.hpp currently supports Windows, macOS and Linux"
#endif

namespace MiniPlugin::Sound
{
namespace detail
{
#if defined(_WIN32)
inline void* openModule (const std::filesystem::path& path, std::string& error)
{
    const HMODULE module = ::LoadLibraryW (path.c_str());

    if (module == nullptr)
        error = "LoadLibraryW failed with Windows error " + std::to_string (::GetLastError());

    return reinterpret_cast<void*> (module);
}

inline void closeModule (void* module) { ::FreeLibrary (static_cast<HMODULE> (module)); }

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
inline void* openModule (const std::filesystem::path& path, std::string& error)
{
    void* module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        error = loaderError();

    return module;
}
 #else
inline std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); ! from.empty() && at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    return text;
}

/** Copies the file into a new private file in $TMPDIR (or /tmp); returns the open copy,
        or -1 with the reason in error. */
inline int makePrivateCopy (const std::string& path, std::string& copyPath, std::string& error)
{
    const int source = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (source < 0)
    {
        error = path + ": cannot open shared object file: " + std::strerror (errno);
        return -1;
    }

    const char* folder = std::getenv ("TMPDIR");
    copyPath = std::string (folder != nullptr && *folder != 0 ? folder : "/tmp") + "/"
        + std::filesystem::path (path).filename().string() + ".XXXXXX";

    const int copy = ::mkostemp (copyPath.data(), O_CLOEXEC);
    bool copied = copy >= 0;

    while (copied)
    {
        const auto written = ::sendfile (copy, source, nullptr, 1 << 30);

        if (written == 0)
            break;

        copied = written > 0 || errno == EINTR;
    }

    if (! copied)
        error = path + ": cannot make a private copy: " + std::strerror (errno);

    ::close (source);

    if (copied)
        return copy;

    if (copy >= 0)
    {
        ::unlink (copyPath.c_str());
        ::close (copy);
    }

    return -1;
}

// The loader hands back the image it already holds for a path that is still loaded, so
// a sound rebuilt at the same path would keep its old code: every load opens a fresh
// private copy, which is deleted again as soon as it is mapped.
inline void* openModule (const std::filesystem::path& path, std::string& error)
{
    std::string copyPath;
    const int copy = makePrivateCopy (path.string(), copyPath, error);

    if (copy < 0)
        return nullptr;

    void* module = ::dlopen (copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        error = replaceAll (loaderError(), copyPath, path.string());

    ::unlink (copyPath.c_str());
    ::close (copy);
    return module;
}
 #endif

inline void closeModule (void* module) { ::dlclose (module); }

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
        void* native = detail::openModule (path, error);

        if (native == nullptr)
            return nullptr;

        return std::shared_ptr<Module> (new Module (native));
    }

    ~Module() { detail::closeModule (native); }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** The address of the named export, or null when the module lacks it. */
    void* find (const char* name) const { return detail::findExport (native, name); }

private:
    explicit Module (void* handle) : native (handle) {}

    void* native;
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
        find (module, "getMiniPluginABIVersion", f.getMiniPluginABIVersion);
        find (module, "getControls", f.getControls);
        find (module, "soundCreate", f.soundCreate);
        find (module, "soundDestroy", f.soundDestroy);
        find (module, "soundOnControl", f.soundOnControl);
        find (module, "soundOnPreset", f.soundOnPreset);
        find (module, "soundGetNumChannels", f.soundGetNumChannels);
        find (module, "soundGetNumControls", f.soundGetNumControls);
        find (module, "soundGetControlName", f.soundGetControlName);
        find (module, "soundGetControlType", f.soundGetControlType);
        find (module, "soundGetControlMin", f.soundGetControlMin);
        find (module, "soundGetControlMax", f.soundGetControlMax);
        find (module, "soundGetControlDefault", f.soundGetControlDefault);
        find (module, "soundGetControlValue", f.soundGetControlValue);
        find (module, "soundProcess", f.soundProcess);
        find (module, "soundProcessWithInput", f.soundProcessWithInput);
        find (module, "soundGetNumPresets", f.soundGetNumPresets);
        find (module, "soundGetPresetName", f.soundGetPresetName);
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
    static void find (const Module& module, const char* name, Function& function)
    {
        function = reinterpret_cast<Function> (module.find (name));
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
