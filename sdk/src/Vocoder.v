#include <vemra.h>

using namespace vemra::optimised;

// A sixteen-band vocoder: the input (a voice, say) is split into bands by band-pass
// filters spaced evenly in pitch from 120 Hz to 7.5 kHz, a follower measures the level in
// each band, and the same bands of a built-in carrier (saws at a held note, a chord, or
// noise for a whisper) are played at those levels, so the carrier speaks with the input's
// vowels. "Shift" moves the carrier's bands up or down against the input's, which makes the
// voice sound smaller or larger. Consonants such as s and t have little in the carrier's
// bands to borrow, so "Sibilance" lets the input's own top end through. A second follower
// per band measures the carrier, and each carrier band is divided by its own level before it
// takes the input's: a saw's harmonics fall with frequency, and without this the low bands
// would drown the upper formants that make vowels and words clear. The bands alternate left
// and right, spreading the voice across the stereo field.
struct Vocoder : Stereo::Effect
{
    static constexpr int bands = 16;

    BPF analysis[bands], synthesis[bands];
    Envelope::Follower level[bands], carrierLevel[bands];
    HPF sibilance;
    Saw saws[3];
    Noise noise;
    float centre[bands] {};

    Vocoder()
    {
        controls = {
            Dial ("Pitch", 24, 72, 45), // MIDI note of the carrier
            Menu ("Carrier", "Saw", "Chord", "Noise"),
            Dial ("Shift", 0.5f, 2, 1),         // carrier bands / input bands
            Dial ("Response (ms)", 5, 100, 20), // how long the followers take to let go
            Dial ("Sibilance", 0, 1, 0.3f),
            Dial ("Width", 0, 1, 0.7f),
            Dial ("Dry level", 0, 1, 0), // the dry input
        };

        for (int b = 0; b < bands; ++b)
        {
            centre[b] = 120 * std::pow (7500.0f / 120, b / (bands - 1.0f));
            analysis[b] (centre[b], 5);
            carrierLevel[b].set (0.005f, 0.05f);
        }
        sibilance (6000);
    }

    void process() override
    {
        const float root = Pitch (controls[0])->Frequency;
        const int carrier = static_cast<int> (controls[1]);
        const float shift = controls[2], width = controls[5];

        // Root, fifth and octave for the chord; the saw alone otherwise.
        signal source = saws[0] (root);
        if (carrier == 1)
            source = (source + saws[1] (root * 1.4983f) + saws[2] (root * 2)) * 0.6f;
        else if (carrier == 2)
            source = noise * 1.5f;

        const signal voice = in.mono();
        Stereo::signal sum;
        for (int b = 0; b < bands; ++b)
        {
            level[b].set (0.002f, controls[3] / 1000);
            const signal loudness = voice >> analysis[b] >> level[b] >> signal();
            const signal band = source >> synthesis[b] (min (centre[b] * shift, 0.45f * fs), 5) >> signal();
            const signal flat = band / max (band >> carrierLevel[b] >> signal(), 0.01f);

            const float side = b % 2 ? width : -width;
            sum += Stereo::signal (1 - side, 1 + side) * flat * loudness * 0.2f;
        }

        sum + Stereo::signal (voice >> sibilance >> signal()) * controls[4] + in * controls[6] >> out;
    }
};
