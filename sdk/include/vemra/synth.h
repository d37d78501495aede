// The mono synth: it plays notes (voices of its Note class) and then post-processes their mix
// as an effect does (process() is out = in unless overridden).
//
//   struct MySynth : Synth
//   {
//       struct Voice : Note { ... };
//       MySynth() { notes.add<Voice> (16); }
//   };
//
// A host either plays the notes itself (the plug-ins' instrument build drives notes[n] and
// calls the effect loop for the post-processing) or lets the synth do it: noteOn, noteOff
// and process (samples, length).
#pragma once

#include "buffer.h"
#include "effect.h"
#include "note.h"
#include "notes.h"

namespace vemra
{
/** A mono synth: notes, then post-processing of their mix. */
struct Synth : Effect
{
    using Note = vemra::Note;

    Notes<Synth, Note> notes { *this };

    virtual ~Synth() = default;

    /** The synth's own event first, then the same call to every note that is not Off. */
    void onControl (int index, float value) override
    {
        Effect::onControl (index, value);
        internal::Voices::forEachPlaying (notes, [&] (Note& note) { note.onControl (index, value); });
    }

    void onPreset (int index) override
    {
        Effect::onPreset (index);
        internal::Voices::forEachPlaying (notes, [&] (Note& note) { note.onPreset (index); });
    }

    void onMIDI (int status, int byte1, int byte2) override
    {
        Effect::onMIDI (status, byte1, byte2);
        internal::Voices::forEachPlaying (notes, [&] (Note& note) { note.onMIDI (status, byte1, byte2); });
    }

    /** Starts a note in the slot that assign() gives (nothing without notes). */
    void noteOn (Pitch pitch, Velocity velocity) { internal::Voices::noteOn (notes, pitch, velocity); }

    /** Releases every sustained note of this pitch. */
    void noteOff (Pitch pitch, Velocity velocity = 0) { internal::Voices::noteOff (notes, pitch, velocity); }

    /** Releases every note that is not Off. */
    void allNotesOff (Velocity velocity = 0)
    {
        internal::Voices::forEachPlaying (notes, [&] (Note& note) { note.release (velocity); });
    }

    /** True while any note is not Off. */
    bool playing() const { return internal::Voices::playing (notes); }

    /** The slot of note, or -1. */
    int indexOf (const Note* note) const { return notes.indexOf (note); }

    using Effect::process;

    /** One block into the caller's samples, which it has cleared: with parameters, every
        control is set from them (clamped) first; every note that is not Off adds itself
        (and is stopped when it reports that it has finished); the post-processing runs over
        the mix; with parameters, every control's value is copied back into them. */
    void process (float* samples, int length, float* parameters = nullptr)
    {
        internal::Voices::take (*this, parameters);

        vemra::buffer mix (samples, length > 0 ? length : 0);

        internal::Voices::play (
            notes, mix.size,
            [this] (Note& note, int n) {
            vemra::buffer piece (scratch.data(), n);
            piece.clear();
            return note.process (piece);
            },
            [&] (int offset, int n) {
            if (! internal::Voices::allFinite (scratch.data(), n))
                return false;

            for (int i = 0; i < n; ++i)
                samples[offset + i] += scratch.data()[i];

            return true;
        });

        mix.rewind();
        process (mix);

        internal::Voices::give (*this, parameters);
    }

private:
    vemra::buffer scratch { internal::Voices::chunk };
};
} // namespace vemra
