// The legacy mini-plugin classes and their exports: an effect (audio in, audio out) or a
// synth (an effect that owns 128 notes) is one object that a host creates through an
// exported C function and then drives partly through further exports and partly through
// the object's virtual functions and member records, reached by pointer. The object layout
// and the order of the virtual functions are therefore fixed; the static assertions at the
// end stop a build whose layout has drifted.
//
// Two modes include this header. The adapters that wrap sounds written with the DSP library
// define VEMRA as 1 first and provide the exports themselves, from the export sets below;
// projects written directly against these classes (VEMRA 0 or undefined) end their source
// with EFFECT(name) or SYNTH(name).
//
// Every export catches every exception and reports it through its result: an exception
// that left a shared object would end the host process. For the same reason a failed
// assert or a call of abort() in the mini-plugin's own code stops at a trap instead, which
// the host's crash guard catches and reports like any other fault (see
// MINIPLUGIN_FAULT_TRAPS).
#pragma once

#include "miniplugin.h"
#include "vemra.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

//==============================================================================
// The export macros: each gives an exported C function its result type. Hosts tell a synth
// from an effect by a run-time type test across the module boundary, which needs the
// classes' type information visible even in modules built with hidden visibility.
#if defined(_WIN32)
 #define MINIPLUGIN_EXPORT extern "C" __declspec(dllexport)
 #define MINIPLUGIN_SHARED_TYPE
#else
 // Outside Windows, default visibility keeps each export in the dynamic symbol table even when a
 // module is built with hidden visibility. The extern "C" linkage leaves the names unmangled, so a
 // host can look up a function such as effectCreate by its plain name.
 #define MINIPLUGIN_EXPORT extern "C" __attribute__ ((visibility ("default")))
 // Marks Effect, Note and Synth so that their type information and virtual tables stay visible
 // outside the module. A run-time type test made in the host can then match them. On Windows it
 // expands to nothing.
 #define MINIPLUGIN_SHARED_TYPE __attribute__ ((visibility ("default")))
#endif

// The result form of effectCreate and synthCreate: the new object is handed out as an untyped
// pointer, and null means creation failed.
#define PTR_FUNCTION MINIPLUGIN_EXPORT void* MINIPLUGIN_CALL
// The result form of getControls, which hands out the address of an instance's parameters record,
// or null for a null instance.
#define CONTROLS_FUNCTION MINIPLUGIN_EXPORT const MiniPlugin::Parameters* MINIPLUGIN_CALL
#define STRING_FUNCTION MINIPLUGIN_EXPORT const char* MINIPLUGIN_CALL
#define FLOAT_FUNCTION MINIPLUGIN_EXPORT float MINIPLUGIN_CALL
// The result form of getMiniPluginABIVersion and getVersion, both plain 32-bit words with no
// failure case.
#define UINT_FUNCTION MINIPLUGIN_EXPORT std::uint32_t MINIPLUGIN_CALL
// The status result of most exports. For the forwarding exports, 0 is success and 1 is failure, as
// Exports::call returns them. getBackground uses the same form but always returns 1.
#define INT_FUNCTION MINIPLUGIN_EXPORT std::int32_t MINIPLUGIN_CALL
// The result form of effectDestroy and synthDestroy. These report nothing: a null instance or a
// throwing destructor is silently ignored.
#define VOID_FUNCTION MINIPLUGIN_EXPORT void MINIPLUGIN_CALL

// The inner step turns its argument into a string literal exactly as written. Used alone, it would
// not expand macros inside that argument.
#define MINIPLUGIN_STRINGIFY_TEXT(text) #text
// The extra level makes the preprocessor expand the argument before stringifying it. With
// PLUGIN_NAME defined as Reverb, MINIPLUGIN_STRINGIFY (PLUGIN_NAME.v) gives "Reverb.v", where the
// inner macro alone would give "PLUGIN_NAME.v".
#define MINIPLUGIN_STRINGIFY(text) MINIPLUGIN_STRINGIFY_TEXT (text)

// The sound's source file: its class name with the extension .v.
#ifndef PLUGIN_V
 #define PLUGIN_V MINIPLUGIN_STRINGIFY (PLUGIN_NAME.v)
#endif

// A project's picture: the plug-in window writes it as the file Background, which defines
// BACKGROUND as the picture's Base64 text.
#ifndef BACKGROUND
 #if __has_include("Background")
  #include "Background"
 #endif
#endif

#ifndef BACKGROUND
 // The integer 0 selects Background's int constructor. That constructor gives the empty text with
 // size 1, so getBackground still hands out a valid, terminated string when a project has no
 // picture.
 #define BACKGROUND 0
#endif

namespace vemra
{
// Declared only by name: this header passes graphs around only as pointers, so the full type is
// never needed here.
struct Graph;
// Like Graph, the console type is only ever pointed to here, in Debug and in the getDebugData
// export.
struct Console;
} // namespace vemra

namespace DSP
{
// The wavetable class is only named through pointers in WavetableSet and Synth::getWavetable, so
// its definition can stay in the helpers that own it.
class Wavetable;
} // namespace DSP

namespace MiniPlugin
{
// Declared ahead because Note's constructor and Note::getSampleRate need Synth. Their bodies are
// written after Synth's definition, where owner->parameters and synth->getSampleRate() can be
// resolved.
class Synth;

//==============================================================================
/** The background picture as getBackground hands it out: the Base64 text and its size in
    bytes with the terminator; an empty text of size 1 when the project has no picture. */
struct Background
{
    // Points at a string literal with static storage, either the BACKGROUND text or "", so the
    // pointer stays valid for the module's whole lifetime and may be handed to the host as is.
    const char* data;
    // Counts the terminator. A 4-character text is a char[5], so N, and therefore size, is 5. The
    // empty case gives 1, never 0.
    std::int32_t size;

    // Takes the text as an array reference rather than a pointer, so its length N is known at
    // compile time. A plain const char* would not bind here. The constructor is not explicit and
    // is constexpr, so "picture { BACKGROUND }" in PLUGIN works for both a literal and 0 and is
    // still evaluated at compile time.
    template <std::size_t N>
    constexpr Background (const char (&text)[N]) : data (text), size (static_cast<std::int32_t> (N))
    {
        // The size is handed out as an int32_t, so the array length must fit in it. 0x7fffffff is
        // the largest int32_t value, and a larger picture stops the build instead of wrapping to a
        // negative size.
        static_assert (N <= 0x7fffffff, "the background picture is too large");
    }

    /** No picture (BACKGROUND is 0). */
    constexpr Background (int) : data (""), size (1) {}
};

//==============================================================================
/** What the last process call left for the plug-in's debug views. */
struct Debug
{
    // Filled by the derived class during processing and read back through getDebugAudio. The host
    // only ever sees it through that call or getDebugData, never through ownership: nothing here
    // frees it.
    const float* buffer = nullptr; // debug audio, or null when there is none
    // Handed to the host through getDebugGraph as a void pointer and cast back to vemra::Graph* by
    // Exports::getDebugData. Together the four fields take 8 + 8 + 8 + 4 bytes plus 4 bytes of
    // padding, the 32 bytes the static assertion checks.
    vemra::Graph* graph = nullptr;
    // Same path as the graph: getDebugConsole stores it as a void pointer and getDebugData
    // restores its type for the host.
    vemra::Console* console = nullptr;
    // Paired with buffer: getDebugAudio returns it even when the caller asks for no pointer, so a
    // host can query the count alone.
    std::int32_t size = 0; // number of debug audio samples

    // Assigns a value-initialised Debug, so all three pointers become null and size becomes 0 at
    // once. A process call that starts with it hands out no pointers left from an earlier block.
    void reset() { *this = Debug(); }
};

//==============================================================================
/** An effect: the object a legacy mini-plugin creates. Hosts read the members at their
    fixed offsets and call the virtual functions in their fixed order, so neither may
    change; there is no virtual destructor because a host never deletes the object itself
    (effectDestroy does, as the type it was created as). */
class MINIPLUGIN_SHARED_TYPE Effect
{
public:
    /** Processes sampleCount frames of two planar channels; inputs may alias outputs. */
    virtual void process (const float** inputs, float** outputs, int sampleCount) = 0;

    // Reached through effectOnControl or synthOnControl, which forward index and value unchecked
    // inside Exports::call. An exception thrown here becomes a result of 1 there. The default
    // ignores every control.
    virtual void onControl (int /*index*/, float /*value*/) {}
    // Reached through effectOnPreset or synthOnPreset, which pass the host's preset number
    // straight through. The default does nothing, so a class without presets needs no override.
    virtual void onPreset (int /*preset*/) {}

    // Older event forms, kept for their slots; hosts no longer send them.
    virtual void presetLoaded (int /*presetNumber*/, const char* /*presetName*/) {}
    // Like presetLoaded, it keeps its place in the virtual table: removing it would shift every
    // later function's slot and make hosts call the wrong one.
    virtual void optionChanged (int /*optionMenu*/, int /*item*/) {}
    // Its slot sits just before setSampleRate, so setSampleRate and the getters keep the positions
    // hosts call by.
    virtual void buttonPressed (int /*button*/) {}

    // Each concrete class must store a rate. The create exports here pass the rate to the
    // libraries before construction, and none of this header's exports call setSampleRate.
    virtual void setSampleRate (float rate) = 0;
    // Notes reach this through Note::getSampleRate, so a synth's notes always read the rate the
    // synth reports now rather than a copy.
    virtual float getSampleRate() const = 0;

    /** Stores the debug audio pointer when buffer is given; returns its sample count. */
    virtual int getDebugAudio (const float** buffer) const
    {
        // A null buffer is accepted so that a caller can ask for the sample count alone.
        // Exports::getDebugData always passes a local here.
        if (buffer != nullptr)
            *buffer = debug.buffer;

        // Returns the count even when no buffer was asked for. An int here and int32_t in
        // getDebugData match on the platforms the 64-bit layout assertions describe.
        return debug.size;
    }

    /** Stores the debug graph (a vemra::Graph, or null) when graph is given. */
    virtual void getDebugGraph (void** graph) const
    {
        // Takes void** rather than a typed pointer, so the virtual signature needs no Graph
        // definition. Exports::getDebugData casts the result back to vemra::Graph*.
        if (graph != nullptr)
            *graph = debug.graph;
    }

    /** Stores the debug console (a vemra::Console, or null) when console is given. */
    virtual void getDebugConsole (void** console) const
    {
        // Same pattern as the graph: the caller may pass null to skip it, and getDebugData
        // restores the vemra::Console* type.
        if (console != nullptr)
            *console = debug.console;
    }

    // Sits at offset 8, directly after the virtual table pointer, as the layout assertion checks.
    // getControls hands out its address, and every Note of a synth binds a reference to this same
    // record, so notes see any change made to it.
    Parameters parameters;
    // Starts at 552040, so the parameters record occupies 552032 bytes including any padding.
    // Notes share it by reference like the parameters.
    Presets presets;
    // The last member of Effect, at 622704. Its 32 bytes give the asserted size 622736, where
    // Synth's notes array then begins.
    Debug debug;

    // The effect exports, as hosts call them.
    using CreateFunction = void*(MINIPLUGIN_CALL*) (float sampleRate);
    using DestroyFunction = void (MINIPLUGIN_CALL*) (Effect*);
    using OnControlFunction = std::int32_t (MINIPLUGIN_CALL*) (Effect*, std::int32_t index, float value);
    using OnPresetFunction = std::int32_t (MINIPLUGIN_CALL*) (Effect*, std::int32_t preset);
    using ProcessFunction = std::int32_t (MINIPLUGIN_CALL*) (Effect*, const float** inputs, float** outputs,
                                                             std::int32_t frames);
};

//==============================================================================
/** One voice of a synth. It shares its synth's controls and presets by reference. */
class MINIPLUGIN_SHARED_TYPE Note
{
public:
    /** The synth must outlive the note. */
    explicit Note (Synth* owner);
    // Unlike Effect, a note has a virtual destructor. A note deleted through a Note pointer
    // therefore runs its own class's destructor.
    virtual ~Note() = default;

    // Reached through noteOnStart. The pitch and velocity arrive from the host as passed; nothing
    // here checks their ranges.
    virtual void onStartNote (int pitch, float velocity) = 0;

    /** Returns true when the note ends at once, false when it has a release phase. */
    virtual bool onStopNote (float velocity) = 0;

    // The defaults for the wheel, controller and control events do nothing, so a note class
    // overrides only the events it reacts to. Each is reached through its own note export wrapped
    // in Exports::call.
    virtual void onPitchWheel (int /*value*/) {}
    virtual void onControlChange (int /*controller*/, int /*value*/) {}
    // Per-note control changes, called through noteOnControl. They are separate from the synth's
    // own onControl, which synthOnControl calls on the synth object.
    virtual void onControl (int /*index*/, float /*value*/) {}
    // Called through noteOnPreset with the preset number unchanged. The note reads preset data
    // through the shared presets reference, not a copy.
    virtual void onPreset (int /*preset*/) {}

    /** Adds the note into channelCount planar outputs; returns true while it still sounds. */
    virtual bool process (float** outputs, int channelCount, int sampleCount) = 0;

    // Not virtual: it always forwards to the owning synth's virtual getSampleRate, so it is valid
    // only while synth points at a live synth.
    float getSampleRate() const;

    // A reference to owner->parameters, bound once in the constructor and never reseated. All
    // notes of a synth therefore read one shared record, and a note never holds its own copy.
    Parameters& parameters;
    // Shares the synth's presets record the same way, so a preset change made on the synth is seen
    // by every note without copying.
    Presets& presets;
    // Does not own the synth: nothing in Note deletes it. It is also the path getSampleRate takes
    // to reach the rate.
    Synth* synth;

    // The note exports, as hosts call them.
    using StartFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, std::int32_t pitch, float velocity);
    using StopFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, float velocity, bool* hasRelease);
    using PitchWheelFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, std::int32_t value);
    using ControlChangeFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, std::int32_t controller, std::int32_t value);
    using OnControlFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, std::int32_t index, float value);
    using OnPresetFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, std::int32_t preset);
    using ProcessFunction = std::int32_t (MINIPLUGIN_CALL*) (Note*, float** outputs, std::int32_t frames,
                                                             bool* shouldContinue);
};

//==============================================================================
/** The legacy wavetables of a synth, loaded by the C++-mode helpers (dsp.h), which own the
    wavetable class. */
struct WavetableSet
{
    // Virtual, so the delete in ~Synth runs the destructor of whichever set the helpers created,
    // even though the synth only knows this base.
    virtual ~WavetableSet() = default;

    /** The index-th wavetable, or null. */
    virtual DSP::Wavetable* get (int index) = 0;
};

/** A synth: an effect that owns up to 128 notes, which the host addresses one by one. */
class MINIPLUGIN_SHARED_TYPE Synth : public Effect
{
public:
    /** Without wavetables. */
    Synth() = default;

    /** Loads the 16 wavetables "<folder>Sound00.wav" to "<folder>Sound15.wav", ignoring
        errors; defined by the C++-mode helpers (dsp.h). */
    explicit Synth (const char* resourceFolder);

    // The synth owns its wavetable set. Deleting a null pointer does nothing, so a synth built
    // with the default constructor destroys cleanly.
    virtual ~Synth() { delete wavetables; }

    // A copy would free the wavetables twice.
    Synth (const Synth&) = delete;
    // Declaring copying as deleted, together with the user-declared destructor, also means no
    // implicit move operations are generated. A Synth can be neither copied nor moved.
    Synth& operator= (const Synth&) = delete;

    /** The index-th legacy wavetable, or null when none are loaded. */
    DSP::Wavetable* getWavetable (int index) const { return wavetables != nullptr ? wavetables->get (index) : nullptr; }

    // The braces value-initialise all 128 slots to null, so an empty slot reads as null. At 8
    // bytes each, the array spans 1024 bytes from 622736 to 623760, just before the wavetable
    // pointer.
    Note* notes[128] {};

    // The synth exports, as hosts call them.
    using CreateFunction = void*(MINIPLUGIN_CALL*) (float sampleRate);
    using DestroyFunction = void (MINIPLUGIN_CALL*) (Synth*);
    using OnControlFunction = std::int32_t (MINIPLUGIN_CALL*) (Synth*, std::int32_t index, float value);
    using OnPresetFunction = std::int32_t (MINIPLUGIN_CALL*) (Synth*, std::int32_t preset);
    using ProcessFunction = std::int32_t (MINIPLUGIN_CALL*) (Synth*, const float** inputs, float** outputs,
                                                             std::int32_t frames);

private:
    // Null unless the resourceFolder constructor loads a set. getWavetable checks for null, so
    // callers get null rather than a crash when none are loaded.
    WavetableSet* wavetables = nullptr;
};

// The assert sits inside a comma expression in the first member initialiser, so the check runs
// before owner->parameters is dereferenced. The && with a string literal makes the message part of
// the printed assertion text. In builds without NDEBUG, a failure goes through assertionFailed and
// traps. With NDEBUG the check vanishes, and a non-null owner becomes a precondition the caller
// alone must keep.
inline Note::Note (Synth* owner)
    : parameters ((assert (owner != nullptr && "a note needs the synth it belongs to"), owner->parameters)),
      presets (owner->presets), synth (owner)
{}

// Defined here, after Synth is complete, because it needs the virtual call on the synth. The
// result follows any rate the synth's class reports at the moment of the call.
inline float Note::getSampleRate() const { return synth->getSampleRate(); }

//==============================================================================
// The common exports, as hosts call them.
using GetVersionFunction = std::uint32_t (MINIPLUGIN_CALL*)();
using GetBackgroundFunction = std::int32_t (MINIPLUGIN_CALL*) (const char** data, std::int32_t* size);
using GetDebugDataFunction = std::int32_t (MINIPLUGIN_CALL*) (Effect*, const float** buffer, std::int32_t* size,
                                                              vemra::Graph** graph, vemra::Console** console);

/** The sample rate of the libraries that C++-mode projects build on. The C++-mode helpers
    (dsp.h) specialise it for void to set STK's rate. */
template <typename = void>
struct LegacySampleRate
{
    // The general version ignores the rate. Being a class template, it can be specialised for void
    // after this header, as the helpers do, provided the specialisation is seen before EFFECT or
    // SYNTH instantiates LegacySampleRate<>.
    static void set (float) {}
};

//==============================================================================
/** What the exports do. Each catches every exception and reports it the way its result
    allows; a null instance or note is reported as a failure, never dereferenced. */
namespace Exports
{
/** The DSP library's version as a little-endian word: major, minor, build, extra. */
constexpr std::uint32_t versionWord()
{
    return std::uint32_t (vemra::version.major) | std::uint32_t (vemra::version.minor) << 8
        | std::uint32_t (vemra::version.build) << 16 | std::uint32_t (vemra::version.extra) << 24;
}

/** Stores the picture where the pointers are given; always succeeds. */
inline std::int32_t getBackground (const Background& picture, const char** data, std::int32_t* size) noexcept
{
    // Either pointer may be null. The caller then simply does not receive that part, and the
    // result is 1 in every case.
    if (data != nullptr)
        *data = picture.data;

    if (size != nullptr)
        *size = picture.size;

    // The value 1 here reports success. This differs from Exports::call, where 0 means success and
    // 1 means failure.
    return 1;
}

/** Runs prepare (which sets the sample rates), then creates an Object; null when
        either threw. */
template <typename Object, typename Base, typename Prepare>
Base* create (Prepare&& prepare) noexcept
{
    // Besides rejecting a wrong class at compile time, this makes the implicit conversion of new
    // Object() to Base* on the return line valid.
    static_assert (std::is_base_of_v<Base, Object>, "the created class must derive from the ABI class");

    try
    {
        // Runs first so the library sample rates are already set when Object's constructor runs.
        // If prepare throws, no object is allocated at all.
        prepare();
        // The parentheses value-initialise the object. For a class without a user-provided default
        // constructor, members without initialisers are zeroed first. An allocation failure throws
        // std::bad_alloc and is caught below like any constructor exception.
        return new Object();
    }
    catch (...)
    {
        // The host sees a null pointer from the create export instead of an exception crossing the
        // module boundary, and it must treat that as a failed creation.
        return nullptr;
    }
}

/** Deletes an object that create<Object> made; does nothing for null. */
template <typename Object, typename Base>
void destroy (Base* instance) noexcept
{
    // A null instance is a no-op, so a host may pass back the null a failed create returned.
    if (instance == nullptr)
        return;

    // Destructors are implicitly noexcept, so only a destructor declared noexcept(false) could
    // throw into this handler. Any exception caught here is dropped, since the export returns
    // nothing.
    try
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        // Exact: the object is deleted as the class it was created as.
        delete static_cast<Object*> (instance);
#pragma GCC diagnostic pop
    }
    catch (...)
    {}
}

/** Runs action(*object): 0 when it returns, 1 for a null object or an exception. */
template <typename Object, typename Action>
std::int32_t call (Object* object, Action&& action) noexcept
{
    // A null object never reaches the action, and 1 reports it exactly as an exception would. The
    // host cannot tell the two apart.
    if (object == nullptr)
        return 1;

    try
    {
        // The action receives a reference whose static type is the export's class (Effect, Synth
        // or Note). Its calls therefore dispatch through the virtual table to the created class's
        // overrides.
        action (*object);
        // Only a normal return counts as success. The action's own return value, if any, is
        // ignored.
        return 0;
    }
    catch (...)
    {
        // Every exception type is swallowed here, so none ever leaves the noexcept export.
        return 1;
    }
}

/** Fills each output that is given; returns 0, or 1 (outputs cleared) for a null
        instance or an exception. */
inline std::int32_t getDebugData (const Effect* effect, const float** buffer, std::int32_t* size, vemra::Graph** graph,
                                  vemra::Console** console) noexcept
{
    // The four locals start empty so that unset outputs are well defined. The graph and console
    // are held as void* because that is the form the virtual getters store.
    const float* audio = nullptr;
    std::int32_t samples = 0;
    void* graphObject = nullptr;
    void* consoleObject = nullptr;

    // call receives a const Effect*, so the lambda takes a const reference and only the const
    // getters can be used. A null effect gives 1 without running the lambda.
    const auto result = call (effect, [&] (const Effect& object) {
        samples = object.getDebugAudio (&audio);
        object.getDebugGraph (&graphObject);
        object.getDebugConsole (&consoleObject);
    });

    // An exception thrown after getDebugAudio has already stored its pointer could leave some
    // locals filled and others empty. Clearing all of them hands the host one consistent empty
    // result whenever the result is 1.
    if (result != 0)
    {
        audio = nullptr;
        samples = 0;
        graphObject = consoleObject = nullptr;
    }

    // Each output pointer is optional and checked on its own. A host may ask for any subset of the
    // four values.
    if (buffer != nullptr)
        *buffer = audio;

    if (size != nullptr)
        *size = samples;

    // Restores the type that getDebugGraph erased to void*. No conversion happens beyond the cast
    // back.
    if (graph != nullptr)
        *graph = static_cast<vemra::Graph*> (graphObject);

    if (console != nullptr)
        *console = static_cast<vemra::Console*> (consoleObject);

    // 0 when the getters ran, 1 for a null instance or an exception. In the latter case every
    // given output holds null or 0.
    return result;
}

/** Stands in for input channels a host does not pass. */
inline constexpr int SILENCE_FRAMES = 2048;
// 2048 zeroed floats, 8192 bytes, shared read-only by every effect in the module. Since every
// sample is zero, each chunk may start reading at the same first element.
inline constexpr float silence[SILENCE_FRAMES] {};

// Reads channels[0] and channels[1], so a non-null array must have at least two entries. Both
// entries must be non-null for it to return true.
inline bool hasTwoChannels (const float* const* channels)
{
    return channels != nullptr && channels[0] != nullptr && channels[1] != nullptr;
}

/** Processes with silence in place of the missing inputs, at most SILENCE_FRAMES at a
        time; a block of 0 frames is still passed on once. */
inline void processWithSilence (Effect& effect, const float* const* inputs, float** outputs, int frames)
{
    // Counts the frames already passed on. Each chunk offsets the output pointers, and any present
    // input pointers, by this amount.
    int done = 0;

    // A do-while rather than a while loop, so a call with 0 frames still reaches effect.process
    // once, with a count of 0.
    do
    {
        // Cuts the block into pieces no longer than the silence buffer. 5000 frames become 2048,
        // 2048 and 904: done goes 2048, 4096, 5000, and the loop ends.
        const int count = std::min (frames - done, SILENCE_FRAMES);
        const float* in[2];
        // Both outputs must be non-null. Exports::process checks them with hasTwoChannels before
        // this function is reached.
        float* out[2] = { outputs[0] + done, outputs[1] + done };

        // Each channel is chosen on its own: a present input is advanced by done, while a missing
        // one, or a null inputs array, gets the silence buffer from its start.
        for (int channel = 0; channel < 2; ++channel)
            in[channel] = inputs != nullptr && inputs[channel] != nullptr ? inputs[channel] + done : silence;

        // in is an array of const float*, so it converts to the const float** that process takes.
        // An input given by the host may still alias its output here, as process allows.
        effect.process (in, out, count);
        done += count;
    } while (done < frames);
}

/** Runs process over two planar channels; missing inputs are silence. Returns 1 for a
        null instance, missing outputs, a negative frame count or an exception. */
inline std::int32_t process (Effect* effect, const float** inputs, float** outputs, std::int32_t frames) noexcept
{
    // Checked before call, so missing outputs or a negative count give 1 without touching the
    // instance. With bad outputs a null instance also gives 1, the same value.
    if (! hasTwoChannels (outputs) || frames < 0)
        return 1;

    return call (effect, [&] (Effect& object) {
        // With both inputs present, the whole block goes to the effect in one call, whatever its
        // length. Only blocks that lack an input are chunked to SILENCE_FRAMES.
        if (hasTwoChannels (inputs))
            object.process (inputs, outputs, frames);
        else
            processWithSilence (object, inputs, outputs, frames);
    });
}

/** Stores whether the note has a release phase when hasRelease is given; a failed
        call stores false (the note ends) and returns 1. */
inline std::int32_t stopNote (Note* note, float velocity, bool* hasRelease) noexcept
{
    // Starts false, so an exception or a null note leaves "no release", meaning the note ends.
    bool releases = false;
    // onStopNote returns true when the note ends at once, so a release phase is its negation. For
    // example, false from the note becomes true here.
    const auto result = call (note, [&] (Note& object) { releases = ! object.onStopNote (velocity); });

    // Reports a release only when the call succeeded. A note that threw after deciding is still
    // reported as ending.
    if (hasRelease != nullptr)
        *hasRelease = result == 0 && releases;

    return result;
}

/** Runs the note over two planar outputs and stores whether it still sounds when
        shouldContinue is given; a failed call stores false (the note ends) and returns 1. */
inline std::int32_t processNote (Note* note, float** outputs, std::int32_t frames, bool* shouldContinue) noexcept
{
    // Both locals start at the failure values: sounding false and result 1. If the argument check
    // below fails, the host is told the note failed and has ended without the note being called.
    bool sounding = false;
    std::int32_t result = 1;

    // The note always receives a channel count of 2, because only two checked output pointers are
    // passed on. A note class need not handle other counts when called through these exports.
    if (hasTwoChannels (outputs) && frames >= 0)
        result = call (note, [&] (Note& object) { sounding = object.process (outputs, 2, frames); });

    // The note keeps sounding only if its process returned true and the call succeeded. Any
    // failure stores false.
    if (shouldContinue != nullptr)
        *shouldContinue = result == 0 && sounding;

    return result;
}
} // namespace Exports

//==============================================================================
/** Stops at a breakpoint instruction, which a debugger shows where it stands and a host's
    crash guard reports as a breakpoint; an undefined instruction follows in case someone
    steps over it. */
[[noreturn]] inline void trap() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // On x86, int3 is the one-byte breakpoint instruction. A debugger stops on it, and it raises
    // the breakpoint fault the host's crash guard reports.
    asm volatile("int3");
#endif
    // Reached after the breakpoint is stepped over, or directly on other architectures. The
    // compiler knows it never returns, which keeps the [[noreturn]] promise.
    __builtin_trap();
}

/** Prints the failed assertion as the C library would, then traps. */
[[noreturn]] inline void assertionFailed (const char* assertion, const char* file, unsigned int line,
                                          const char* function) noexcept
{
    // Mirrors the C library's assertion message layout. Null pieces print as "?" so that fprintf
    // never receives a null for %s. This function is what MINIPLUGIN_FAULT_TRAPS binds
    // __assert_fail to.
    std::fprintf (stderr, "%s:%u: %s: Assertion `%s' failed.\n", file != nullptr ? file : "?", line,
                  function != nullptr ? function : "?", assertion != nullptr ? assertion : "?");
    // Pushes the message out before the trap stops the process, so it is not left in a buffer.
    std::fflush (stderr);
    // Traps instead of returning or aborting, so a failed assert becomes a fault the host's guard
    // can catch.
    trap();
}

//==============================================================================
// Hosts read these offsets directly (64-bit layout).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert (sizeof (Debug) == 32 && offsetof (Debug, buffer) == 0 && offsetof (Debug, graph) == 8
                   && offsetof (Debug, console) == 16 && offsetof (Debug, size) == 24,
               "MiniPlugin::Debug ABI changed");
// Effect's first member follows the 8-byte virtual table pointer at offset 8. Presets begin at
// 552040 and debug at 622704, and 622704 + 32 gives the size 622736. Synth's notes then start at
// that size: 128 pointers of 8 bytes reach 623760, where the wavetable pointer ends the object at
// 623768. Any change to a member's type, or a new member or virtual function, that moves these
// numbers stops the build.
static_assert (offsetof (Effect, parameters) == 8 && offsetof (Effect, presets) == 552040
                   && offsetof (Effect, debug) == 622704 && sizeof (Effect) == 622736,
               "MiniPlugin::Effect ABI changed");
// The wavetable pointer is the last member, at 623,760.
static_assert (offsetof (Synth, notes) == 622736 && sizeof (Synth) == 623768, "MiniPlugin::Synth ABI changed");
#pragma GCC diagnostic pop
} // namespace MiniPlugin

//==============================================================================
// The C library's abort() and the function a failed assert calls would end the host
// process, guards or not. Every mini-plugin gets its own hidden versions instead (PLUGIN
// expands this once per module): they bind every call in the module's own code, which
// then traps. Calls inside other libraries (libstdc++'s std::terminate, for one) still
// reach the C library's abort.
#if defined(__linux__) && defined(__ELF__)
// The names are bound by assembler aliases rather than by defining abort and __assert_fail
// in C++, where a compiler would keep the C library's declaration and its visibility.
 #define MINIPLUGIN_FAULT_TRAPS                                                                       \
  extern "C" __attribute__ ((visibility ("hidden"), noreturn, used)) void miniPluginAbort() noexcept  \
  {                                                                                                   \
   MiniPlugin::trap();                                                                                \
  }                                                                                                   \
  extern "C" __attribute__ ((visibility ("hidden"), noreturn, used)) void miniPluginAssertionFailed ( \
      const char* assertion, const char* file, unsigned int line, const char* function) noexcept      \
  {                                                                                                   \
   MiniPlugin::assertionFailed (assertion, file, line, function);                                     \
  }                                                                                                   \
  asm(".globl abort\n.hidden abort\n.set abort, miniPluginAbort\n"                                    \
      ".globl __assert_fail\n.hidden __assert_fail\n.set __assert_fail, miniPluginAssertionFailed\n");
#else
 #define MINIPLUGIN_FAULT_TRAPS
#endif

//==============================================================================
// The export sets. PLUGIN gives the common exports for instances of the given class; the
// effect and synth sets give everything but the create function, which each mode writes
// with its own sample-rate setting and the class it creates.

#define PLUGIN(Class)                                                                                              \
 MINIPLUGIN_FAULT_TRAPS                                                                                            \
 UINT_FUNCTION getMiniPluginABIVersion() { return MiniPlugin::ABI_VERSION; }                                       \
 UINT_FUNCTION getVersion() { return MiniPlugin::Exports::versionWord(); }                                         \
 CONTROLS_FUNCTION getControls (Class* instance) { return instance != nullptr ? &instance->parameters : nullptr; } \
 INT_FUNCTION getBackground (const char** data, std::int32_t* size)                                                \
 {                                                                                                                 \
  static constexpr MiniPlugin::Background picture { BACKGROUND };                                                  \
  return MiniPlugin::Exports::getBackground (picture, data, size);                                                 \
 }                                                                                                                 \
 INT_FUNCTION getDebugData (Class* instance, const float** buffer, std::int32_t* size, vemra::Graph** graph,       \
                            vemra::Console** console)                                                              \
 {                                                                                                                 \
  return MiniPlugin::Exports::getDebugData (instance, buffer, size, graph, console);                               \
 }                                                                                                                 \
 static_assert (                                                                                                   \
     std::is_same_v<                                                                                               \
         decltype (&getVersion),                                                                                   \
         MiniPlugin::                                                                                              \
             GetVersionFunction> && std::is_same_v<decltype (&getBackground), MiniPlugin::GetBackgroundFunction>,  \
     "the common exports must match their function types");

/** effectDestroy, effectOnControl, effectOnPreset and effectProcess for objects created as
    Object; effectCreate is the mode's and comes first. */
#define MINIPLUGIN_EFFECT_EXPORTS(Object)                                                                                                                                                                                                                                                                                                                                                             \
 VOID_FUNCTION effectDestroy (MiniPlugin::Effect* instance) { MiniPlugin::Exports::destroy<Object> (instance); }                                                                                                                                                                                                                                                                                      \
 INT_FUNCTION effectOnControl (MiniPlugin::Effect* instance, std::int32_t index, float value)                                                                                                                                                                                                                                                                                                         \
 {                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (instance, [=] (auto& object) { object.onControl (index, value); });                                                                                                                                                                                                                                                                                               \
 }                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION effectOnPreset (MiniPlugin::Effect* instance, std::int32_t preset)                                                                                                                                                                                                                                                                                                                      \
 {                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (instance, [=] (auto& object) { object.onPreset (preset); });                                                                                                                                                                                                                                                                                                      \
 }                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION effectProcess (MiniPlugin::Effect* instance, const float** inputs, float** outputs, std::int32_t frames)                                                                                                                                                                                                                                                                                \
 {                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::process (instance, inputs, outputs, frames);                                                                                                                                                                                                                                                                                                                            \
 }                                                                                                                                                                                                                                                                                                                                                                                                    \
 static_assert (std::is_same_v<decltype (&effectCreate),                                                                                                                                                                                                                                                                                                                                              \
                               MiniPlugin::                                                                                                                                                                                                                                                                                                                                                           \
                                   Effect::                                                                                                                                                                                                                                                                                                                                                           \
                                       CreateFunction> && std::is_same_v<decltype (&effectDestroy), MiniPlugin::Effect::DestroyFunction> && std::is_same_v<decltype (&effectOnControl), MiniPlugin::Effect::OnControlFunction> && std::is_same_v<decltype (&effectOnPreset), MiniPlugin::Effect::OnPresetFunction> && std::is_same_v<decltype (&effectProcess), MiniPlugin::Effect::ProcessFunction>, \
                "the effect exports must match their function types");

/** synthDestroy, synthOnControl, synthOnPreset, synthProcess and the note exports for
    objects created as Object; synthCreate is the mode's and comes first. */
#define MINIPLUGIN_SYNTH_EXPORTS(Object)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                              \
 VOID_FUNCTION synthDestroy (MiniPlugin::Synth* instance) { MiniPlugin::Exports::destroy<Object> (instance); }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        \
 INT_FUNCTION synthOnControl (MiniPlugin::Synth* instance, std::int32_t index, float value)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                           \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (instance, [=] (auto& object) { object.onControl (index, value); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                               \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION synthOnPreset (MiniPlugin::Synth* instance, std::int32_t preset)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (instance, [=] (auto& object) { object.onPreset (preset); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION synthProcess (MiniPlugin::Synth* instance, const float** inputs, float** outputs, std::int32_t frames)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                  \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::process (instance, inputs, outputs, frames);                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                            \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnStart (MiniPlugin::Note* note, std::int32_t pitch, float velocity)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (note, [=] (auto& object) { object.onStartNote (pitch, velocity); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                              \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnStop (MiniPlugin::Note* note, float velocity, bool* hasRelease)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                   \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::stopNote (note, velocity, hasRelease);                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                  \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnPitchWheel (MiniPlugin::Note* note, std::int32_t value)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                           \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (note, [=] (auto& object) { object.onPitchWheel (value); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                       \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnControlChange (MiniPlugin::Note* note, std::int32_t controller, std::int32_t value)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                               \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (note, [=] (auto& object) { object.onControlChange (controller, value); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnControl (MiniPlugin::Note* note, std::int32_t index, float value)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                 \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (note, [=] (auto& object) { object.onControl (index, value); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                   \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteOnPreset (MiniPlugin::Note* note, std::int32_t preset)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                              \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::call (note, [=] (auto& object) { object.onPreset (preset); });                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                          \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 INT_FUNCTION noteProcess (MiniPlugin::Note* note, float** outputs, std::int32_t frames, bool* shouldContinue)                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                        \
 {                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
  return MiniPlugin::Exports::processNote (note, outputs, frames, shouldContinue);                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 }                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    \
 static_assert (                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      \
     std::is_same_v<decltype (&synthCreate),                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                          \
                    MiniPlugin::Synth::CreateFunction> && std::is_same_v<decltype (&synthDestroy), MiniPlugin::Synth::DestroyFunction> && std::is_same_v<decltype (&synthOnControl), MiniPlugin::Synth::OnControlFunction> && std::is_same_v<decltype (&synthOnPreset), MiniPlugin::Synth::OnPresetFunction> && std::is_same_v<decltype (&synthProcess), MiniPlugin::Synth::ProcessFunction> && std::is_same_v<decltype (&noteOnStart), MiniPlugin::Note::StartFunction> && std::is_same_v<decltype (&noteOnStop), MiniPlugin::Note::StopFunction> && std::is_same_v<decltype (&noteOnPitchWheel), MiniPlugin::Note::PitchWheelFunction> && std::is_same_v<decltype (&noteOnControlChange), MiniPlugin::Note::ControlChangeFunction> && std::is_same_v<decltype (&noteOnControl), MiniPlugin::Note::OnControlFunction> && std::is_same_v<decltype (&noteOnPreset), MiniPlugin::Note::OnPresetFunction> && std::is_same_v<decltype (&noteProcess), MiniPlugin::Note::ProcessFunction>, \
     "the synth exports must match their function types");

//==============================================================================
#if ! (defined(VEMRA) && VEMRA)
// C++ mode: the project's source ends with EFFECT(name) or SYNTH(name), naming its class,
// which must be default-constructible.

/** The exports of an effect of class name: the DSP library's and the helpers' sample
    rates are set before the object is created. */
 #define EFFECT(name)                                                           \
  PLUGIN (MiniPlugin::Effect)                                                   \
  PTR_FUNCTION effectCreate (float sampleRate)                                  \
  {                                                                             \
   return MiniPlugin::Exports::create<name, MiniPlugin::Effect> ([sampleRate] { \
vemra::fs = sampleRate;                                                              \
MiniPlugin::LegacySampleRate<>::set (sampleRate);                                    \
   });                                                                          \
  }                                                                             \
  MINIPLUGIN_EFFECT_EXPORTS (name)

/** The exports of a synth of class name: the helpers' sample rate is set before the
    object is created. */
 #define SYNTH(name)                                                        \
  PLUGIN (MiniPlugin::Synth)                                                \
  PTR_FUNCTION synthCreate (float sampleRate)                               \
  {                                                                         \
   return MiniPlugin::Exports::create<name, MiniPlugin::Synth> (            \
       [sampleRate] { MiniPlugin::LegacySampleRate<>::set (sampleRate); }); \
  }                                                                         \
  MINIPLUGIN_SYNTH_EXPORTS (name)
#endif
