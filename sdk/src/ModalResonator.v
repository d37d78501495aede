#include <vemra.h>

using namespace vemra::optimised;

// A modal resonator played from the keyboard: each note strikes eight resonant modes of an
// ideal object, each a decaying sine at one frequency, with a soft mallet. The mode
// frequencies are the textbook ratios of four shapes, derived from their equations of
// motion: a free bar (the roots of cos x cosh x = 1, squared, relative to the first), a
// circular membrane (zeros of the Bessel functions J0 to J4), a tuned bell (the partials
// bell founders aim for: hum, prime, tierce, quint, nominal and above) and a glass bowl
// (bending modes n = 2..9 of a thin ring, n(n^2 - 1) / sqrt(n^2 + 1), relative to n = 2).
// The mallet is a raised-cosine pulse: the longer it is ("Hardness" shortens it), the less
// it excites the high modes, as a soft mallet does. Higher modes die away faster as
// "Damping" rises; odd modes lean left and even modes right, and low notes sit left of high
// ones, as a row of bars seen from the player. A two-pole resonator struck by a unit
// impulse rings at 1 / sin(2 pi f / fs) times the impulse, so each mode's strike is scaled
// by that sine to give every mode the loudness its table entry asks for.
struct ModalResonator : Stereo::Synth
{
    static constexpr int count = 8;
    static constexpr float shapes[4][count] = {
        { 1, 2.7565f, 5.4039f, 8.9330f, 13.3443f, 18.6379f, 24.8139f, 31.8722f }, // bar
        { 1, 1.5933f, 2.1355f, 2.2954f, 2.6531f, 2.9173f, 3.1555f, 3.5001f },     // membrane
        { 0.5f, 1, 1.2f, 1.5f, 2, 2.5f, 2.667f, 3 },                              // bell
        { 1, 2.8284f, 5.4233f, 8.7706f, 12.8663f, 17.7088f, 23.2974f, 29.6319f }, // glass
    };
    static constexpr float loudness[count] = { 1, 0.8f, 0.65f, 0.55f, 0.45f, 0.38f, 0.32f, 0.27f };

    struct Voice : Note
    {
        Modal modes[count];
        float gainL[count] {}, gainR[count] {};
        int strike = 0, mallet = 1, length = 0; // samples: since the strike, of the mallet, to ring

        event on (Pitch pitch, Velocity v) override
        {
            const float frequency = pitch->Frequency;
            const int object = static_cast<int> (controls[0]);
            const float decay = controls[1] * pi / std::log (1000.0f); // a mode falls by e^-pi over its time
            const float damping = controls[2], place = clamp ((pitch - 36) / 60, 0, 1);

            for (int k = 0; k < count; ++k)
            {
                const float ratio = shapes[object][k], f = frequency * ratio;
                const float audible = f < 0.45f * fs ? 1.0f : 0.0f;
                const float time = decay / (1 + damping * 3 * max (ratio - 1, 0.0f)); // none outlasts the first
                modes[k] (f, time, audible * loudness[k] * v * std::sin (f * fs.w));

                const float angle = (place * 0.6f + 0.2f + (k % 2 ? -0.15f : 0.15f)) * pi / 2;
                gainL[k] = std::cos (angle);
                gainR[k] = std::sin (angle);
            }

            strike = 0;
            mallet = max (1, static_cast<int> (fs * 0.001f * (6 - controls[3])));
            length = static_cast<int> (controls[1] * fs); // the first mode, the longest, is down 60 dB
        }

        event off (Velocity) override {} // the object rings on after the key is let go

        void process() override
        {
            const float hit = strike < mallet ? (1 - std::cos (2 * pi * strike / mallet)) / mallet : 0.0f;

            Stereo::signal ring;
            for (int k = 0; k < count; ++k)
            {
                const signal mode = hit >> modes[k] >> signal();
                ring += Stereo::signal (mode * gainL[k], mode * gainR[k]);
            }
            ring * 5 * controls[4] >> out; // 5 = 0.25 x 20, undoing the modes' own input scale of 0.05

            if (++strike > length)
                stop();
        }
    };

    ModalResonator()
    {
        controls = {
            Menu ("Object", "Bar", "Membrane", "Bell", "Glass"),
            // For the first mode to fall by 60 dB. The library's resonator keeps its poles
            // inside 0.9999, which holds a mode for about 1.5 s at 44.1 kHz (less at higher
            // rates), so a longer time would change nothing.
            Dial ("Decay (s)", 0.05f, 1.5f, 1),
            Dial ("Damping", 0, 1, 0.4f),       // how much faster the higher modes die
            Dial ("Hardness", 0, 5, 3.5f),      // of the mallet: 6 ms (soft) to 1 ms (hard)
            Dial ("Level", 0, 1, 0.7f),
        };
        notes.add<Voice> (32);
    }
};
