#include <vemra.h>

using namespace vemra::optimised;

// FM built from the library's operators. An Operator is an oscillator with an envelope and
// an amplitude of its own whose input shifts its phase (in turns), so operators chain with
// the flow operator: `tine >> body >> carrier` makes each one modulate the next. This patch
// is an electric piano of three sine operators:
//   tine     14 times the note's frequency, gone within 60 ms: the metallic strike;
//   body     at the note's frequency, fading from bright to mellow over 1.5 s;
//   carrier  at the note's frequency: what is heard, with a long piano-like decay.
// The amplitude of a modulator is its modulation index in turns (1 turn = 2 pi radians).
struct Operators : Synth
{
    struct PianoNote : Note
    {
        Operator<Sine> tine, body, carrier;

        // The envelopes get their points here, as the note is made: a note that starts only
        // restarts them, and so allocates nothing while playing.
        PianoNote()
        {
            tine.env = { { 0, 1 }, { 0.06f, 0 } };
            body.env = { { 0, 1 }, { 1.5f, 0.25f } };
            carrier.env = { { 0, 0 }, { 0.003f, 1 }, { 6, 0 } };
        }

        event on (Pitch pitch, Velocity velocity) override
        {
            const float f = pitch->Frequency;
            tine (14 * f, 0);
            body (f, 0);
            carrier (f, 0);

            tine.env.restart();
            body.env.restart();
            carrier.env.restart();

            // The dials set the modulators' amplitudes as each note starts; harder notes are
            // brighter as well as louder.
            tine.amp = controls[1] * velocity;
            body.amp = controls[0] * velocity;
            carrier.amp = velocity;
        }

        // The key let go: the carrier fades out over a quarter of a second.
        event off (Velocity) override { carrier.env.release (0.25f); }

        void process() override
        {
            // The chain returns the carrier; reading it as a signal runs it.
            const signal piano = tine >> body >> carrier;
            piano * controls[2] >> out;

            if (carrier.env.finished())
                stop();
        }
    };

    Operators()
    {
        controls = { Dial ("Brightness", 0, 1, 0.3f), Dial ("Tine", 0, 1, 0.5f), Dial ("Level", 0, 1, 0.3f) };
        notes.add<PianoNote> (16);
    }
};
