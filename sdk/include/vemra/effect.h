// The effect and sound classes a user derives a sound from (mono forms; the stereo ones are
// in stereo.h). An effect turns each input sample into an output sample; a sound generates
// (its input is available but is silent unless used).
//
//   struct MyEffect : Effect
//   {
//       MyEffect() { controls = { Dial ("Gain", 0, 1, 0.5f) }; }
//       void process() override { in * controls[0] >> out; }
//   };
//
// Per-sample contract: process(), prepare() and the input hook run on the audio thread. They
// must never allocate, lock, wait or throw.
#pragma once

#include "blockloops.h"
#include "buffer.h"
#include "generic.h"
#include "known.h"
#include "pluginbase.h"
#include "through.h"
#include "virtualloops.h"

namespace vemra
{
/** A mono effect: process() turns `in` into `out` (a pass-through unless overridden). */
struct Effect : Plugin, Modifier
{
    /** Runs once per block, before its first sample. */
    virtual void prepare() {}

    /** One sample: out = in unless overridden. */
    void process() override { out = in; }

    /** One block, in place: prepare(); then from the cursor to the end, each sample is fed
        as the input, processed, replaced by `out`, and the debug track moves on with it. */
    virtual void process (vemra::buffer& block)
    {
        if (blockLoop)
            return blockLoop (*this, block);

        internal::VirtualLoops::modify<Effect> (*this, block);
    }

    /** The block loop above for an object that is exactly a T (see known.h). */
    template <class T>
    static void processAs (Effect& object, vemra::buffer& block)
    {
        internal::BlockLoops::modify<Effect, T, vemra::buffer&> (object, block);
    }

    /** The same loop reading the host's input and writing its outputs (see through.h). */
    template <class T>
    static void processThroughAs (Effect& object, const internal::Through& block)
    {
        internal::BlockLoops::through<Effect, T> (object, block);
    }

    /** The block process declared here, which a class may override. */
    using BlockProcess = void (Effect::*) (vemra::buffer&);
    static constexpr BlockProcess blockProcess() { return &Effect::process; }

    internal::BlockLoop<Effect, vemra::buffer&> blockLoop;
    internal::ThroughLoop<Effect> throughLoop { internal::reachedBy (static_cast<const Effect&> (*this),
                                                                     blockProcess()) };
};

/** A mono sound: it generates its output; out = 0 unless process() is overridden. */
struct Sound : Effect
{
    void process() override { out = 0; }
    using Effect::process;
};
} // namespace vemra
