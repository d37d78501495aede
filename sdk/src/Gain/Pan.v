#include <vemra.h>

using namespace vemra::optimised;

// Pan: places the input (left and right mixed to mono) between the speakers. With the
// constant-power law the two gains are the cosine and sine of one angle, so the loudness
// stays the same across the field and each side is at -3 dB in the centre; the linear law
// dips to -6 dB in the centre, which you hear as a hole in the middle.
struct Pan : Stereo::Effect
{
    Pan() { controls = { Dial ("Pan", -1, 1, 0), Menu ("Law", "Constant power", "Linear") }; }

    void process() override
    {
        const float position = controls[0].smooth(); // -1 left, 0 centre, 1 right
        const float source = in.mono();

        if (controls[1] == 0)
        {
            const float angle = (position + 1) * pi / 4; // 0 to a quarter turn
            out.l = source * cos (angle);
            out.r = source * sin (angle);
        }
        else
        {
            out.l = source * (1 - position) / 2;
            out.r = source * (1 + position) / 2;
        }
    }
};
