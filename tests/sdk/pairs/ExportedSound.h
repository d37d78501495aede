// A sound built as a user's build builds it, its adapter unit compiled into a mini-plugin of
// its own with the driver's options, and played through the exports a host calls: what the
// product runs, down to the module boundary and the thread-local reads of a shared object.
// The pair program (built with VEMRA_PAIR_MODULES) finds the modules in the folder of that
// name beside itself; the units that run without them play the adapter classes instead.
#pragma once

#include "HandPairs.h"

#include <plugin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace HandPairs
{
/** The export set a module is played through: the effect ABI's or the Sound ABI's. */
enum class Exports
{
    effect,
    sound
};

#ifdef VEMRA_PAIR_MODULES
/** A mini-plugin of the modules folder (a file name without ".so"), loaded for its exports. */
class PairModule
{
public:
    explicit PairModule (const std::string& module)
    {
        const auto path = std::filesystem::read_symlink ("/proc/self/exe").parent_path() / VEMRA_PAIR_MODULES
            / (module + ".so");
        library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            fail ("cannot load " + path.string() + ": " + ::dlerror());
    }

    ~PairModule() { ::dlclose (library); }

    PairModule (const PairModule&) = delete;
    PairModule& operator= (const PairModule&) = delete;

    template <class Function>
    Function find (const std::string& name) const
    {
        void* const symbol = ::dlsym (library, name.c_str());
        if (symbol == nullptr)
            fail ("the module exports no " + name);
        return reinterpret_cast<Function> (symbol);
    }

    /** A pair program without its modules measures nothing: it stops at once. */
    [[noreturn]] static void fail (const std::string& message)
    {
        std::fprintf (stderr, "%s\n", message.c_str());
        std::exit (2);
    }

private:
    void* library = nullptr;
};

/** An effect or Sound module created at 44.1 kHz through its create export and played
    through its process export. */
class ExportedSound final : public Processor
{
public:
    ExportedSound (const std::string& module, Exports exports) : library (module)
    {
        const std::string prefix = exports == Exports::effect ? "effect" : "sound";
        const auto create = library.find<void* (*) (float)> (prefix + "Create");
        destroy = library.find<void (*) (void*)> (prefix + "Destroy");
        process = library.find<Process> (exports == Exports::effect ? "effectProcess" : "soundProcessWithInput");

        instance = create (44100.0f);
        if (instance == nullptr)
            PairModule::fail (module + ": the create export gave no instance");
    }

    ~ExportedSound() override { destroy (instance); }

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const float* inputs[2] = { inLeft, inRight };
        float* outputs[2] = { outLeft, outRight };
        if (process (instance, inputs, outputs, n) != 0)
            PairModule::fail ("the process export failed");
    }

private:
    using Process = std::int32_t (*) (void*, const float**, float**, std::int32_t);

    PairModule library;
    void* instance = nullptr;
    void (*destroy) (void*) = nullptr;
    Process process = nullptr;
};

/** A synth module's notes played through their exports as a host plays them (NoteHost):
    started through noteOnStart, rendered through noteProcess. The first `settling` samples
    are played at creation. */
class ExportedSynth final : public NoteHost
{
public:
    /** Starts note slot i at notes[i] (pitch, velocity). */
    ExportedSynth (const std::string& module, const std::vector<std::pair<int, float>>& notes, int settling)
        : NoteHost ((int) notes.size()), library (module)
    {
        const auto create = library.find<MiniPlugin::Synth::CreateFunction> ("synthCreate");
        destroy = library.find<MiniPlugin::Synth::DestroyFunction> ("synthDestroy");
        renderNote = library.find<MiniPlugin::Note::ProcessFunction> ("noteProcess");
        const auto start = library.find<MiniPlugin::Note::StartFunction> ("noteOnStart");

        synth = static_cast<MiniPlugin::Synth*> (create (44100.0f));
        if (synth == nullptr)
            PairModule::fail (module + ": the create export gave no instance");

        for (std::size_t i = 0; i < notes.size(); ++i)
            if (start (synth->notes[i], notes[i].first, notes[i].second) != 0)
                PairModule::fail (module + ": a note did not start");

        settle (settling);
    }

    ~ExportedSynth() override { destroy (synth); }

private:
    void render (int note, float** outputs, int n) override
    {
        bool sounding = false;
        if (renderNote (synth->notes[note], outputs, n, &sounding) != 0)
            PairModule::fail ("the note's process export failed");
    }

    PairModule library;
    MiniPlugin::Synth* synth = nullptr;
    MiniPlugin::Synth::DestroyFunction destroy = nullptr;
    MiniPlugin::Note::ProcessFunction renderNote = nullptr;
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
