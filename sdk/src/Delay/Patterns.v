#include <vemra.h>

using namespace vemra::optimised;

// Patterns: a multi-tap delay. One delay line is read at several distances at once, each
// tap with its own level, so one note comes back as a rhythm. The taps are measured in
// beats and follow the tempo dial; the menu picks one of three patterns (our own): steady
// quarter notes, dotted eighths (the galloping echo of many guitar parts) and a triplet
// shuffle. The tempo is smoothed, so turning it glides the echoes instead of clicking;
// choosing another pattern moves the taps at once, and a click then is the sound of the
// switch.
struct Patterns : Effect
{
    struct Tap
    {
        float beats, level;
    };

    static constexpr int taps = 4;
    static constexpr Tap patterns[3][taps] = {
        { { 1, 0.6f }, { 2, 0.4f }, { 3, 0.25f }, { 4, 0.15f } },
        { { 0.75f, 0.6f }, { 1.5f, 0.45f }, { 2.25f, 0.3f }, { 3, 0.2f } },
        { { 2 / 3.0f, 0.55f }, { 1, 0.35f }, { 5 / 3.0f, 0.3f }, { 2, 0.2f } },
    };

    Delay<> delay;

    Patterns()
    {
        controls = { Menu ("Pattern", "Quarter notes", "Dotted eighths", "Triplets"),
                     Dial ("Tempo (BPM)", 60, 180, 110), Dial ("Echo level", 0, 1, 0.6f) };
        delay.resize (4 * fs.i);                  // four beats at 60 BPM
        controls[1].smoothed = controls[1].value; // the first echoes do not glide in
    }

    void process() override
    {
        const Tap* pattern = patterns[(int) controls[0]];
        const float beat = 60 / controls[1].smooth() * fs; // samples
        in >> delay;

        signal echoes = 0;
        for (int i = 0; i < taps; ++i)
            echoes += delay.tap (pattern[i].beats * beat) * pattern[i].level;

        in + echoes * controls[2] >> out;
    }
};
