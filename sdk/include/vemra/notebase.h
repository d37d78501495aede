// What every note (voice) of a synth has, mono or stereo: its synth, pitch, velocity, a view
// of the synth's controls, and the stage of its life.
//
//   Off -> Onset (inside start) -> Sustain -> Release (after release, unless off ended it)
//       -> Off (by stop, by the default off, or by the synth when process returned false)
//
// A note that releases at once needs nothing; one that fades out overrides off() (to
// release an envelope, say) and calls stop() when it is done.
#pragma once

#include "controller.h"
#include "controls.h"
#include "units.h"

namespace vemra
{
/** A note's window on its synth's controls: indexing reads the synth's collection, so note
    and synth see the same values. Without a synth it has no controls. */
struct ControlsView
{
    Controls* collection = nullptr;

    /** Control index of the synth (index must lie in [0, size())). */
    Control& operator[] (int index) const
    {
        if (collection != nullptr)
            return (*collection)[index];

        // A note that is not attached has no controls; reading one is the caller's fault, and
        // gets a blank control rather than a crash on the audio thread.
        static THREAD_LOCAL Control blank;
        blank = Control();
        return blank;
    }

    int size() const { return collection != nullptr ? static_cast<int> (collection->count) : 0; }
};

/** The state and events of a note of a synth of type SynthType. */
template <class SynthType>
struct NoteBase : Controller
{
    enum Stage
    {
        Onset,
        Sustain,
        Release,
        Off
    };

    Pitch pitch;
    Velocity velocity;
    ControlsView controls;
    Stage stage = Off;

    /** Joins the synth: its controls become this note's, then init() runs. */
    void attach (SynthType& owner)
    {
        synth = &owner;
        controls.collection = &owner.controls;
        init();
    }

    /** Starts the note: on() runs in Onset, and the note is in Sustain afterwards whatever
        on() did (a stop() inside on() does not end it). */
    void start (Pitch note, Velocity strength)
    {
        stage = Onset;
        pitch = note;
        velocity = strength;
        on (note, strength);
        stage = Sustain;
    }

    /** Releases the note: the first release moves it to Release and calls off(). Returns
        whether the note is now Off (at once with the default off()). */
    bool release (Velocity strength = 0)
    {
        if (stage == Off)
            return true;

        if (stage != Release)
        {
            stage = Release;
            off (strength);
        }

        return stage == Off;
    }

    /** Ends the note at once; returns true. */
    bool stop (Velocity strength = 0)
    {
        (void) strength;
        stage = Off;
        return true;
    }

    bool finished() const { return stage == Off; }

    /** A MIDI controller change, passed to the midi() event as status 0xB0. */
    void controlChange (int controller, int value) { midi (0xB0, controller, value); }

protected:
    /** Runs once the note has joined its synth. */
    virtual void init() {}

    /** The note starts (its pitch and velocity are already stored). */
    virtual event on (Pitch note, Velocity strength)
    {
        (void) note;
        (void) strength;
    }

    /** The note is released; by default it ends at once. */
    virtual event off (Velocity strength = 0)
    {
        (void) strength;
        stage = Off;
    }

private:
    SynthType* synth = nullptr;
};
} // namespace vemra
