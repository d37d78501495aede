// A sound built as a user's build builds it, its adapter unit compiled into a mini-plugin of
// its own with the driver's options, and played through the exports a host calls: what the
// product runs, down to the module boundary and the thread-local reads of a shared object.
// The pair program (built with VEMRA_PAIR_MODULES) finds the modules in the folder of that
// name beside itself; the units that run without them play the adapter classes instead.
#pragma once

#include "HandPairs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>

namespace HandPairs
{
/** The export set a module is played through: the effect ABI's or the Sound ABI's. */
enum class Exports
{
    effect,
    sound
};

#ifdef VEMRA_PAIR_MODULES
/** The mini-plugin `module` (a file name without ".so") in the modules folder, created at
    44.1 kHz through its create export and played through its process export. */
class ExportedSound final : public Processor
{
public:
    ExportedSound (const std::string& module, Exports exports) : kind (exports)
    {
        const auto path = std::filesystem::read_symlink ("/proc/self/exe").parent_path()
                        / VEMRA_PAIR_MODULES / (module + ".so");
        library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            fail ("cannot load " + path.string() + ": " + ::dlerror());

        const char* prefix = exports == Exports::effect ? "effect" : "sound";
        const auto create = find<void* (*) (float)> (prefix + std::string ("Create"));
        destroy = find<void (*) (void*)> (prefix + std::string ("Destroy"));
        if (exports == Exports::effect)
            processEffect = find<std::int32_t (*) (void*, const float**, float**, std::int32_t)> ("effectProcess");
        else
            processSound =
                find<std::int32_t (*) (void*, const float**, float**, std::int32_t)> ("soundProcessWithInput");

        instance = create (44100.0f);
        if (instance == nullptr)
            fail (module + ": the create export gave no instance");
    }

    ~ExportedSound() override
    {
        destroy (instance);
        ::dlclose (library);
    }

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const float* inputs[2] = { inLeft, inRight };
        float* outputs[2] = { outLeft, outRight };
        const auto process = kind == Exports::effect ? processEffect : processSound;
        if (process (instance, inputs, outputs, n) != 0)
            fail ("the process export failed");
    }

private:
    template <class Function>
    Function find (const std::string& name)
    {
        void* const symbol = ::dlsym (library, name.c_str());
        if (symbol == nullptr)
            fail ("the module exports no " + name);
        return reinterpret_cast<Function> (symbol);
    }

    // A pair program without its modules measures nothing: it stops at once.
    [[noreturn]] static void fail (const std::string& message)
    {
        std::fprintf (stderr, "%s\n", message.c_str());
        std::exit (2);
    }

    Exports kind;
    void* library = nullptr;
    void* instance = nullptr;
    void (*destroy) (void*) = nullptr;
    std::int32_t (*processEffect) (void*, const float**, float**, std::int32_t) = nullptr;
    std::int32_t (*processSound) (void*, const float**, float**, std::int32_t) = nullptr;
};
#endif

/** A pair's library side played through the module's exports where the program has its
    modules, and through the adapter class Adapter (AdaptedSound.h) elsewhere. */
template <class Adapter>
Maker exportedOr (const char* module, Exports exports)
{
#ifdef VEMRA_PAIR_MODULES
    return [module, exports] { return std::unique_ptr<Processor> (new ExportedSound (module, exports)); };
#else
    (void) module;
    (void) exports;
    return maker<Adapter>();
#endif
}

/** A whole sound, stereo, played through its module's exports (or its adapter class) against
    the hand-written Hand, bit for bit. */
template <class Adapter, class Hand>
Pair wholeSound (std::string name, const char* module, Exports exports)
{
    return { std::move (name), exportedOr<Adapter> (module, exports), maker<Hand>(), 0, true };
}
} // namespace HandPairs
