// The mono note: one voice of a mono synth, a generator whose process() computes one sample.
//
//   struct Voice : Note
//   {
//       Sine sine;
//       event on (Pitch p, Velocity v) override { sine (p->Frequency, 0); }
//       void process() override { sine * velocity >> out; }
//   };
//
// Per-sample contract: process() and prepare() run on the audio thread. They must never
// allocate, lock, wait or throw.
#pragma once

#include "blockloops.h"
#include "buffer.h"
#include "generic.h"
#include "known.h"
#include "notebase.h"
#include "virtualloops.h"

namespace vemra
{
struct Synth;

/** A voice of a mono synth. */
struct Note : NoteBase<Synth>, Generator
{
    /** Runs once per block, before its first sample. */
    virtual void prepare() {}

    /** One sample into `out`. */
    void process() override = 0;

    /** One block: prepare(); then from the cursor to the end, `out` of each sample is added
        into the block and the debug track moves on with it. Returns true while the note is
        not finished. */
    virtual bool process (vemra::buffer& block)
    {
        if (blockLoop)
            return blockLoop (*this, block);

        return internal::VirtualLoops::add<Note> (*this, block);
    }

    /** Processes into the first of the given buffers. */
    bool process (vemra::buffer* blocks) { return process (blocks[0]); }

    /** The block loop above for a note that is exactly a T (see known.h). */
    template <class T>
    static bool processAs (Note& note, vemra::buffer& block)
    {
        return internal::BlockLoops::add<Note, T, vemra::buffer&> (note, block);
    }

    internal::BlockLoop<Note, vemra::buffer&, bool> blockLoop;
};
} // namespace vemra
