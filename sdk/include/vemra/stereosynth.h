// The stereo synth and its two kinds of note: Stereo::Note (a stereo generator) and
// Stereo::Mono::Note (a mono generator heard in both channels). Inside a stereo synth's
// class, Note and Mono::Note name these two.
//
// Per-sample contract: process() and prepare() run on the audio thread. They must never
// allocate, lock, wait or throw.
#pragma once

#include "blockloops.h"
#include "buffer.h"
#include "generic.h"
#include "notebase.h"
#include "notes.h"
#include "stereo.h"
#include "virtualloops.h"

namespace vemra
{
namespace Stereo
{
struct Synth;

/** What the stereo synth holds of its notes, of either kind: a note that renders into a
    stereo buffer. */
struct Voice : NoteBase<Synth>
{
    /** Runs once per block, before its first frame. */
    virtual void prepare() {}

    /** One block added into the stereo buffer; returns true while the note is not finished. */
    virtual bool process (Stereo::buffer block) = 0;

    /** Processes two mono buffers (left, right) as one stereo buffer. */
    bool process (vemra::buffer* blocks) { return process (Stereo::buffer (blocks[0], blocks[1])); }
};

/** A voice of a stereo synth whose process() computes one stereo sample. */
struct Note : Voice, Generator
{
    void process() override = 0;

    /** One block: prepare(); then each frame's `out` is added into the buffer, and the
        debug track moves on with it. Returns true while the note is not finished. */
    bool process (Stereo::buffer block) override
    {
        if (blockLoop && internal::channelsApart (block))
            return blockLoop (*this, block);

        return internal::VirtualLoops::add<Note> (*this, block);
    }

    bool process (vemra::buffer* blocks) { return Voice::process (blocks); }

    /** The block loop above for a note that is exactly a T (see known.h). */
    template <class T>
    static bool processAs (Note& note, Stereo::buffer block)
    {
        return internal::BlockLoops::add<Note, T, Stereo::buffer> (note, block);
    }

    internal::BlockLoop<Note, Stereo::buffer, bool> blockLoop;
};

namespace Mono
{
/** A voice of a stereo synth whose process() computes one mono sample, added into both
    channels. */
struct Note : Voice, vemra::Generator
{
    void process() override = 0;

    bool process (Stereo::buffer block) override
    {
        if (blockLoop && internal::channelsApart (block))
            return blockLoop (*this, block);

        return internal::VirtualLoops::add<Note> (*this, block);
    }

    bool process (vemra::buffer* blocks) { return Voice::process (blocks); }

    /** The block loop above for a note that is exactly a T (see known.h). */
    template <class T>
    static bool processAs (Note& note, Stereo::buffer block)
    {
        return internal::BlockLoops::add<Note, T, Stereo::buffer> (note, block);
    }

    internal::BlockLoop<Note, Stereo::buffer, bool> blockLoop;
};
} // namespace Mono

/** A stereo synth: stereo notes (or mono ones heard in both channels), then stereo
    post-processing of their mix. Otherwise as the mono synth. */
struct Synth : Effect
{
    using Note = Stereo::Note;

    struct Mono
    {
        using Note = Stereo::Mono::Note;
    };

    Notes<Synth, Voice> notes { *this };

    virtual ~Synth() = default;

    void onControl (int index, float value) override
    {
        Effect::onControl (index, value);
        internal::Voices::forEachPlaying (notes, [&] (Voice& note) { note.onControl (index, value); });
    }

    void onPreset (int index) override
    {
        Effect::onPreset (index);
        internal::Voices::forEachPlaying (notes, [&] (Voice& note) { note.onPreset (index); });
    }

    void onMIDI (int status, int byte1, int byte2) override
    {
        Effect::onMIDI (status, byte1, byte2);
        internal::Voices::forEachPlaying (notes, [&] (Voice& note) { note.onMIDI (status, byte1, byte2); });
    }

    void noteOn (Pitch pitch, Velocity velocity) { internal::Voices::noteOn (notes, pitch, velocity); }
    void noteOff (Pitch pitch, Velocity velocity = 0) { internal::Voices::noteOff (notes, pitch, velocity); }

    void allNotesOff (Velocity velocity = 0)
    {
        internal::Voices::forEachPlaying (notes, [&] (Voice& note) { note.release (velocity); });
    }

    bool playing() const { return internal::Voices::playing (notes); }
    int indexOf (const Voice* note) const { return notes.indexOf (note); }

    using Effect::process;

    /** One block into the caller's left and right samples, as the mono synth's process. */
    void process (float* left, float* right, int length, float* parameters = nullptr)
    {
        internal::Voices::take (*this, parameters);

        const int size = left != nullptr && right != nullptr && length > 0 ? length : 0;
        vemra::buffer l (left, size), r (right, size);

        internal::Voices::play (
            notes, size,
            [this] (Voice& note, int n) {
            vemra::buffer pieceL (scratchL.data(), n), pieceR (scratchR.data(), n);
            pieceL.clear();
            pieceR.clear();
            return note.process (Stereo::buffer (pieceL, pieceR));
            },
            [&] (int offset, int n) {
            if (! internal::Voices::allFinite (scratchL.data(), n)
                || ! internal::Voices::allFinite (scratchR.data(), n))
                return false;

            for (int i = 0; i < n; ++i)
            {
                left[offset + i] += scratchL.data()[i];
                right[offset + i] += scratchR.data()[i];
            }

            return true;
        });

        l.rewind();
        r.rewind();
        process (Stereo::buffer (l, r));

        internal::Voices::give (*this, parameters);
    }

private:
    vemra::buffer scratchL { internal::Voices::chunk };
    vemra::buffer scratchR { internal::Voices::chunk };
};
} // namespace Stereo
} // namespace vemra
