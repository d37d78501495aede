// The notes of a synth (up to 128 voices it owns) and the voice management that both the
// mono and the stereo synth run over them: allocation, event forwarding and rendering.
//
// Voice allocation takes, in order: the first free note; the released note started
// longest ago; the note started longest ago.
//
// A note that throws, or whose output is not finite, is stopped and reported on the
// console; the other notes play on and the mix keeps none of its faulty samples.
#pragma once

#include "array.h"
#include "config.h"
#include "debug.h"
#include "debugtrack.h"
#include "known.h"
#include "units.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

namespace vemra
{
/** The notes of a synth of type SynthType, of the note type NOTE: 128 slots, null until filled
    by add(). The notes are owned: the destructor deletes them. */
template <class SynthType, class NOTE>
struct Notes : Array<NOTE*, 128>
{
    SynthType& synth;
    std::uint32_t noteOns = 0;       // notes started so far
    std::uint32_t noteStart[128] {}; // the value of noteOns when each slot was last assigned

    explicit Notes (SynthType& owner) : synth (owner) {}
    Notes (const Notes&) = delete;
    Notes& operator= (const Notes&) = delete;

    ~Notes()
    {
        for (NOTE* note : *this)
            delete note;
    }

    /** Creates count notes of class N, attaches each to the synth and appends it; only as
        many as there are free slots are created. */
    template <class N>
    void add (int count)
    {
        static_assert (std::is_base_of_v<NOTE, N>, "the notes of this synth derive from its Note class");

        for (int i = 0; i < count && this->count < 128; ++i)
        {
            std::unique_ptr<N> note (new N());
            note->attach (synth);
            internal::bindBlockLoops (*note);
            Array<NOTE*, 128>::add (note.release());
        }
    }

    /** The slot to start the next note in (see the top of this file), stamped as the newest;
        -1 when there are no notes. */
    int assign()
    {
        int chosen = find ([] (const NOTE& note) { return note.stage == NOTE::Off; }, false);

        if (chosen < 0)
            chosen = find ([] (const NOTE& note) { return note.stage == NOTE::Release; }, true);

        if (chosen < 0)
            chosen = find ([] (const NOTE&) { return true; }, true);

        if (chosen >= 0)
            noteStart[chosen] = noteOns++;

        return chosen;
    }

    /** The slot of note, or -1 when it is not one of these. */
    int indexOf (const NOTE* note) const
    {
        if (note == nullptr)
            return -1;

        for (int i = 0; i < 128; ++i)
            if (this->items[i] == note)
                return i;

        return -1;
    }

private:
    /** The first note that matches, or (oldest) the matching note with the smallest stamp. */
    template <class Match>
    int find (Match&& matches, bool oldest) const
    {
        int chosen = -1;

        for (int i = 0; i < static_cast<int> (this->count); ++i)
        {
            const NOTE* note = this->items[i];

            if (note == nullptr || ! matches (*note))
                continue;

            if (! oldest)
                return i;

            if (chosen < 0 || noteStart[i] < noteStart[chosen])
                chosen = i;
        }

        return chosen;
    }
};

namespace internal
{
/** The voice management shared by the mono and the stereo synth. */
struct Voices
{
    /** The longest stretch of a block that the notes render at once (longer blocks go in
        pieces of this size, each with its own prepare()). */
    static constexpr int chunk = 16384;

    /** Runs call on note; a throw stops the note and is printed to the console. Returns
        false when it threw. */
    template <class NOTE, class Call>
    static bool guarded (NOTE& note, int index, Call&& call)
    {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
        try
        {
            call();
            return true;
        }
        catch (const std::exception& fault)
        {
            debug.print ("vemra: note %d stopped: %s\n", index, fault.what());
        }
        catch (...)
        {
            debug.print ("vemra: note %d stopped: it threw\n", index);
        }

        note.stop();
        return false;
#else
        (void) note;
        (void) index;
        call();
        return true;
#endif
    }

    /** Runs call on every note that is not Off, each guarded. */
    template <class NOTES, class Call>
    static void forEachPlaying (NOTES& notes, Call&& call)
    {
        for (int i = 0; i < static_cast<int> (notes.count); ++i)
            if (auto* note = notes.items[i]; note != nullptr && ! note->finished())
                guarded (*note, i, [&] { call (*note); });
    }

    template <class NOTES>
    static void noteOn (NOTES& notes, Pitch pitch, Velocity velocity)
    {
        const int index = notes.assign();

        if (index >= 0 && notes.items[index] != nullptr)
            guarded (*notes.items[index], index, [&] { notes.items[index]->start (pitch, velocity); });
    }

    template <class NOTES>
    static void noteOff (NOTES& notes, Pitch pitch, Velocity velocity)
    {
        using Note = std::remove_pointer_t<typename std::remove_reference_t<decltype (notes.items[0])>>;

        forEachPlaying (notes, [&] (auto& note) {
            if (note.stage == Note::Sustain && note.pitch.value == pitch.value)
                note.release (velocity);
        });
    }

    template <class NOTES>
    static bool playing (const NOTES& notes)
    {
        for (auto* note : notes)
            if (note != nullptr && ! note->finished())
                return true;

        return false;
    }

    /** Sets every control from the parameters (clamped). */
    template <class SynthType>
    static void take (SynthType& synth, const float* parameters)
    {
        if (parameters != nullptr)
            for (int i = 0; i < static_cast<int> (synth.controls.count); ++i)
                synth.controls[i].set (parameters[i]);
    }

    /** Copies every control's value into the parameters. */
    template <class SynthType>
    static void give (SynthType& synth, float* parameters)
    {
        if (parameters != nullptr)
            for (int i = 0; i < static_cast<int> (synth.controls.count); ++i)
                parameters[i] = synth.controls[i].value.value;
    }

    /** True when none of the n samples is infinite or NaN. */
    static bool allFinite (const float* samples, int n)
    {
        std::uint32_t special = 0;

        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            special |= static_cast<std::uint32_t> ((bits & 0x7F800000u) == 0x7F800000u);
        }

        return special == 0;
    }

    /** Renders every note that is not Off over a block of length samples. For each piece of
        the block, render(note, n) plays the note over n cleared scratch samples and returns
        the note's result; mix(offset, n) adds the scratch into the block at offset unless
        it holds a sample that is not finite, and returns whether it added. Each note taps
        the debug track at the block's own positions, and the track is left at the block's
        start for the post-processing. */
    template <class NOTES, class Render, class Mix>
    static void play (NOTES& notes, int length, Render&& render, Mix&& mix)
    {
        DebugTrack track;
        const int start = track.position();

        for (int offset = 0; offset < length; offset += chunk)
        {
            const int n = length - offset < chunk ? length - offset : chunk;

            for (int i = 0; i < static_cast<int> (notes.count); ++i)
            {
                auto* note = notes.items[i];
                if (note == nullptr || note->finished())
                    continue;

                track.seek (start + offset);
                bool sounding = true;

                if (! guarded (*note, i, [&] { sounding = render (*note, n); }))
                    continue;

                if (! mix (offset, n))
                {
                    debug.print ("vemra: note %d stopped: its output is not finite\n", i);
                    note->stop();
                }
                else if (! sounding)
                {
                    note->stop();
                }
            }
        }

        track.seek (start);
    }
};
} // namespace internal
} // namespace vemra
