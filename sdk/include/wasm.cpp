// The unit that builds one synth into a WebAssembly module (a wasm32-wasi reactor):
//
//   clang++-14 --target=wasm32-wasi -mexec-model=reactor -std=c++17 -O2 -fno-exceptions
//       -I <sdk>/include -I <sdk>/src -DSYNTH=Guitar include/wasm.cpp -o Guitar.wasm
//       -Wl,--export=malloc -Wl,--export=free
//
// SYNTH names the synth's class: StereoTest (below) or an example synth, whose file
// SYNTH.v is found on the include path. Without SYNTH the large additive stereo synth is
// built, with CHANNELS 2. CHANNELS is how many interleaved channels synthProcess writes.
//
// The exports use the plain C ABI and work on the module's one synth, so any WebAssembly
// host can call them with numbers and addresses in the module's memory (malloc and free are
// exported by the link for the host to place its buffers). The same unit builds natively
// too, which lets a host compare the two.
#include <vemra.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#define VEMRA_WASM_STRINGIFY2(x) #x
#define VEMRA_WASM_STRINGIFY(x) VEMRA_WASM_STRINGIFY2 (x)

#ifndef SYNTH
 #define SYNTH Partials
 #ifndef CHANNELS
  #define CHANNELS 2
 #endif
#endif

#ifndef CHANNELS
 #define CHANNELS 1
#endif

static_assert (CHANNELS == 1 || CHANNELS == 2, "CHANNELS is 1 (mono) or 2 (interleaved stereo)");

#define VEMRA_WASM_IS_StereoTest 1
#define VEMRA_WASM_CONCAT2(a, b) a##b
#define VEMRA_WASM_CONCAT(a, b) VEMRA_WASM_CONCAT2 (a, b)

#if VEMRA_WASM_CONCAT(VEMRA_WASM_IS_, SYNTH) != 1
 #include VEMRA_WASM_STRINGIFY (SYNTH.v)
#endif

using namespace vemra::optimised;

/** A stereo test: a sine in the left channel and one an octave higher in the right, both
    under one envelope, so a host can tell the channels apart. */
struct StereoTest : Stereo::Synth
{
    struct Voice : Note
    {
        Sine low, high;
        ADSR amp;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            low (frequency, 0);
            high (2 * frequency, 0);
            amp (0.005f, 0.05f, 0.7f, controls[1]);
        }

        event off (Velocity) override { amp.release(); }

        void process() override
        {
            const float gain = controls[0] * velocity * amp++;
            Stereo::signal (low (frequency) * gain, high (2 * frequency) * gain) >> out;

            if (amp.finished())
                stop();
        }
    };

    StereoTest()
    {
        controls = {
            Dial ("Level", 0, 1, 0.5f),
            Dial ("Release (s)", 0.01f, 2, 0.05f),
            Button ("Panic"),
        };
        notes.add<Voice> (8);
    }

    void onControl (int index, float value) override
    {
        Stereo::Synth::onControl (index, value);

        if (index == 2 && value > 0)
            allNotesOff();
    }
};

//==============================================================================
/** The synth with its note queues: events arrive between blocks with a time in seconds
    from the start of the next block, and take effect at that sample of it. */
class VSynth
{
public:
    static constexpr int queueSize = 1024;
    static constexpr int maxFrames = 16384;
    static constexpr int maxParameters = 128;

    explicit VSynth (float sampleRate)
    {
        vemra::fs = sampleRate;
        synth = std::make_unique<SYNTH>();
        vemra::internal::bindBlockLoops (*synth);
    }

    /** Queues a note event; returns how many events were dropped so far because the
        queue was full (a full queue drops the newest). */
    int queue (bool on, int pitch, float velocity, float seconds)
    {
        auto& events = queues[incoming];

        if (events.count >= queueSize)
            return ++dropped;

        const float offset = seconds * vemra::fs.f;
        const int frame = offset > 0 ? static_cast<int> (std::min (offset, static_cast<float> (maxFrames))) : 0;
        const float clamped = velocity > 0 ? std::min (velocity, 1.0f) : 0.0f;

        // Kept in time order here, so that the block never sorts (nor allocates); events
        // of one time keep the order they came in.
        int at = events.count++;
        for (; at > 0 && events.items[at - 1].frame > frame; --at)
            events.items[at] = events.items[at - 1];

        events.items[at] = { frame, std::clamp (pitch, 0, 127), clamped, on };
        return dropped;
    }

    /** Renders frames (at most maxFrames) into left and right (either may be null). */
    int process (float* left, float* right, int frames)
    {
        frames = std::clamp (frames, 0, maxFrames);

        auto& events = queues[incoming];
        incoming = 1 - incoming;
        queues[incoming].count = 0;

        std::fill (mixL, mixL + frames, 0.0f);
        std::fill (mixR, mixR + frames, 0.0f);

        int done = 0;
        for (int e = 0; e < events.count; ++e)
        {
            const auto& event = events.items[e];
            const int at = std::min (event.frame, frames);
            render (done, at);
            done = at;

            if (event.on)
                synth->noteOn (vemra::Pitch (static_cast<float> (event.pitch)), vemra::Velocity (event.velocity));
            else
                synth->noteOff (vemra::Pitch (static_cast<float> (event.pitch)), vemra::Velocity (event.velocity));
        }

        render (done, frames);
        events.count = 0;
        releaseButtons();

        if (left != nullptr)
            std::copy (mixL, mixL + frames, left);
        if (right != nullptr)
            std::copy (mixR, mixR + frames, right);

        return frames;
    }

    int controlCount() const { return static_cast<int> (synth->controls.count); }

    const vemra::Control* control (int index) const
    {
        return index >= 0 && index < controlCount() ? &synth->controls[index] : nullptr;
    }

    /** Sets a control (clamped to its range) and tells the synth; a button is pressed for
        the next block and then returns to 0. Returns the value held. */
    float setParameter (int index, float value)
    {
        if (index < 0 || index >= controlCount())
            return 0;

        auto& control = synth->controls[index];
        const float held = control.set (value).value.value;
        synth->onControl (index, held);

        if (control.type == vemra::Control::BUTTON && held != 0)
            pressed[index] = true;

        return held;
    }

    float getParameter (int index) const
    {
        const auto* c = control (index);
        return c != nullptr ? c->value.value : 0.0f;
    }

    /** Sets the first count controls from values; returns how many were set. */
    int setParameters (const float* values, int count)
    {
        if (values == nullptr)
            return 0;

        const int n = std::clamp (count, 0, std::min (maxParameters, controlCount()));

        for (int i = 0; i < n; ++i)
            setParameter (i, values[i]);

        return n;
    }

private:
    struct Event
    {
        int frame;
        int pitch;
        float velocity;
        bool on;
    };

    struct Queue
    {
        Event items[queueSize];
        int count = 0;
    };

    std::unique_ptr<SYNTH> synth;
    Queue queues[2];
    int incoming = 0;
    int dropped = 0;
    bool pressed[maxParameters] {};
    float mixL[maxFrames] {};
    float mixR[maxFrames] {};

    void render (int from, int to)
    {
        if (to > from)
            // The synth's own process() may hide the block process of its base.
            static_cast<vemra::Stereo::Synth&> (*synth).process (mixL + from, mixR + from, to - from);
    }

    void releaseButtons()
    {
        for (int i = 0; i < maxParameters; ++i)
            if (std::exchange (pressed[i], false))
            {
                synth->controls[i].set (0);
                synth->onControl (i, 0);
            }
    }
};

//==============================================================================
namespace
{
std::unique_ptr<VSynth> theSynth;
float* shared = nullptr;
int sharedCapacity = 0;

#ifdef BACKGROUND
const char background[] = BACKGROUND;
#else
const char background[] = "";
#endif
} // namespace

#if defined(__wasm__)
 #define WASM_EXPORT(name) extern "C" __attribute__ ((export_name (#name)))
#else
 #define WASM_EXPORT(name) extern "C" __attribute__ ((visibility ("default")))
#endif

/** The buffer synthProcessShared renders into, capacity floats long (planar stereo). */
WASM_EXPORT (setBuffer) void setBuffer (float* buffer, int capacity)
{
    shared = capacity > 0 ? buffer : nullptr;
    sharedCapacity = shared != nullptr ? capacity : 0;
}

/** Makes the module's synth at the sample rate (replacing any); 1 when it was made. */
WASM_EXPORT (synthCreate) int synthCreate (float sampleRate)
{
    theSynth.reset();

    if (! (sampleRate > 0))
        return 0;

    theSynth = std::make_unique<VSynth> (sampleRate);
    return 1;
}

WASM_EXPORT (synthDestroy) void synthDestroy() { theSynth.reset(); }

/** The project's background picture as Base64 text; empty when it has none. */
WASM_EXPORT (getBackground) const char* getBackground() { return background; }

WASM_EXPORT (noteOnStart) int noteOnStart (int pitch, float velocity, float seconds)
{
    return theSynth != nullptr ? theSynth->queue (true, pitch, velocity, seconds) : 0;
}

WASM_EXPORT (noteOnStop) int noteOnStop (int pitch, float velocity, float seconds)
{
    return theSynth != nullptr ? theSynth->queue (false, pitch, velocity, seconds) : 0;
}

WASM_EXPORT (noteOnPitchWheel) void noteOnPitchWheel (int, float) { std::puts ("noteOnPitchWheel"); }

WASM_EXPORT (noteOnControlChange) void noteOnControlChange (int, int, float) { std::puts ("noteOnControlChange"); }

/** Renders frames into output: CHANNELS interleaved samples a frame. Returns the frames
    rendered (at most 16,384). */
WASM_EXPORT (synthProcess) int synthProcess (float* output, int frames)
{
    static float left[VSynth::maxFrames], right[VSynth::maxFrames];

    if (theSynth == nullptr || output == nullptr)
        return 0;

    const int n = theSynth->process (left, right, frames);

    for (int i = 0; i < n; ++i)
    {
        if constexpr (CHANNELS == 2)
        {
            output[2 * i] = left[i];
            output[2 * i + 1] = right[i];
        }
        else
        {
            output[i] = 0.5f * (left[i] + right[i]);
        }
    }

    return n;
}

/** Renders frames into output as planar stereo: frames left samples, then frames right. */
WASM_EXPORT (synthProcess2) int synthProcess2 (float* output, int frames)
{
    if (theSynth == nullptr || output == nullptr)
        return 0;

    const int n = std::clamp (frames, 0, VSynth::maxFrames);
    return theSynth->process (output, output + n, n);
}

/** synthProcess2 into the buffer of setBuffer, as many frames as it holds; renders nothing
    (and returns 0) while no buffer is set. */
WASM_EXPORT (synthProcessShared) int synthProcessShared (int frames)
{
    if (theSynth == nullptr || shared == nullptr)
        return 0;

    const int n = std::clamp (frames, 0, std::min (VSynth::maxFrames, sharedCapacity / 2));
    return theSynth->process (shared, shared + n, n);
}

WASM_EXPORT (setParameter) float setParameter (int index, float value)
{
    return theSynth != nullptr ? theSynth->setParameter (index, value) : 0.0f;
}

WASM_EXPORT (getParameter) float getParameter (int index)
{
    return theSynth != nullptr ? theSynth->getParameter (index) : 0.0f;
}

/** Sets the first count controls (at most 128 and the synth's count); returns how many. */
WASM_EXPORT (setParameters) int setParameters (const float* values, int count)
{
    return theSynth != nullptr ? theSynth->setParameters (values, count) : 0;
}

/** The control record at index, or null. */
WASM_EXPORT (getControl) const vemra::Control* getControl (int index)
{
    return theSynth != nullptr ? theSynth->control (index) : nullptr;
}

WASM_EXPORT (getControlCount) int getControlCount() { return theSynth != nullptr ? theSynth->controlCount() : 0; }
