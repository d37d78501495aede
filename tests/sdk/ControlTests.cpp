// One control of the DSP library: its factories, range, clamping and smoothing, and how it
// reads in arithmetic, maths and flows.
#include "ControlsFixtures.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

using namespace vemra;
using namespace ControlsFixtures;

namespace
{
// One factory call together with the name, type, range, starting value and option count it should
// produce.
struct FactoryCase
{
    const char* what;
    Control control;
    const char* name;
    Control::Type type;
    float min, max, initial;
    std::uint32_t options;
};

TEST (Control, FactoriesSetNameTypeRangeAndStartingValueWithSmoothingAtZero)
{
    // A menu's range runs from 0 to its option count minus one. In the placed menu, the Size's
    // third field becomes its width, as checked below.
    const FactoryCase cases[] = {
        { "dial", Dial ("Cutoff", 20, 20000, 440), "Cutoff", Control::ROTARY, 20, 20000, 440, 0 },
        { "default dial", Dial ("Amount"), "Amount", Control::ROTARY, 0, 1, 0, 0 },
        { "button", Button ("Go"), "Go", Control::BUTTON, 0, 1, 0, 0 },
        { "toggle off", Toggle ("Bypass"), "Bypass", Control::TOGGLE, 0, 1, 0, 0 },
        { "toggle on", Toggle ("Bypass", true), "Bypass", Control::TOGGLE, 0, 1, 1, 0 },
        { "slider", Slider ("Pan", -1, 1, 0.25f), "Pan", Control::SLIDER, -1, 1, 0.25f, 0 },
        { "menu", Menu ("Wave", "Sine", "Saw", "Square"), "Wave", Control::MENU, 0, 2, 0, 3 },
        { "placed menu", Menu ("Mode", Control::Size { 1, 2, 3, 4 }, "A", "B"), "Mode", Control::MENU, 0, 1, 0, 2 },
        { "meter", Meter ("Level", -60, 0, -60), "Level", Control::METER, -60, 0, -60, 0 },
        { "pitch bend", PitchBend(), "PITCH\nBEND", Control::WHEEL, 0, 16384, 8192, 0 },
        { "mod wheel", ModWheel(), "MOD\nWHEEL", Control::WHEEL, 0, 127, 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_STREQ (c.control.name, c.name);
        EXPECT_EQ (c.control.type, c.type);
        EXPECT_EQ (c.control.min, c.min);
        EXPECT_EQ (c.control.max, c.max);
        EXPECT_EQ (c.control.initial, c.initial);
        // Whatever the initial value, value starts there and smoothed starts at 0.
        EXPECT_EQ ((float) c.control.value, c.initial);
        EXPECT_EQ ((float) c.control.smoothed, 0.0f);
        EXPECT_EQ (c.control.options.count, c.options);
    }

    const auto menu = Menu ("Mode", Control::Size { 1, 2, 3, 4 }, "A", "B");
    EXPECT_EQ (menu.size.width, 3);
    EXPECT_STREQ (menu.options[1], "B");
    // A factory called without a Size leaves the size automatic.
    EXPECT_TRUE (Dial ("x").size.isAuto());
}

struct SetCase
{
    const char* what;
    Control control;
    float input, expected;
};

TEST (Control, SetClampsToTheRangeAndAMenuWithoutOptionsHoldsItsMinimum)
{
    // A three-option menu clamps into 0..2. A menu with no options has the range 0..0, so any
    // input gives 0.
    const SetCase cases[] = {
        { "inside", Dial ("d", -1, 1), 0.5f, 0.5f },
        { "above", Dial ("d", -1, 1), 2, 1 },
        { "below", Dial ("d", -1, 1), -3, -1 },
        { "menu above its last option", Menu ("m", "a", "b", "c"), 5, 2 },
        { "menu below its first option", Menu ("m", "a", "b", "c"), -1, 0 },
        { "menu without options", Menu ("m"), 3, 0 },
        { "menu without options, negative", Menu ("m"), -3, 0 },
        { "single-value range", Dial ("d", 4, 4), 9, 4 },
    };

    // Cases are copied so that each control can be rewritten in the loop.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ ((float) c.control.set (c.input), c.expected);

        // Resetting to 0 first means the check sees the assignment's own result.
        c.control = 0.0f;
        c.control = c.input; // assignment goes through set()
        EXPECT_EQ ((float) c.control, c.expected);

        // Writing value directly skips set(), so any clamping seen next comes from the feedback
        // form.
        c.control.value = 0;
        c.control << vemra::signal (c.input);
        EXPECT_EQ ((float) c.control, c.expected);
    }

    auto dial = Dial ("d", 0, 1, 0.5f);
    // Compound arithmetic leaves finite results outside the range: 0.5 + 2 is 2.5 against a
    // maximum of 1, and 2.5 × 2 is 5.
    dial += 2; // modulation by the sound itself is not clamped
    EXPECT_EQ ((float) dial, 2.5f);
    dial *= 2;
    EXPECT_EQ ((float) dial, 5.0f);
}

struct Setter
{
    const char* what;
    std::function<void (Control&, float)> write; // writes a value that lands on x
};

TEST (Control, EverySetterKeepsTheValueFiniteAsHostParametersAre)
{
    // A NaN leaves the value as it was; an infinity clamps to the range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    // Each setter is arranged to land on x: -= receives -x, and /= receives 1 / x.
    const Setter setters[] = {
        { "set", [] (Control& c, float x) { c.set (x); } },
        { "assigning a number", [] (Control& c, float x) { c = x; } },
        { "assigning a signal", [] (Control& c, float x) { c = vemra::signal (x); } },
        { "the feedback form", [] (Control& c, float x) { c << vemra::signal (x); } },
        { "a flow", [] (Control& c, float x) { vemra::signal (x) >> c; } },
        { "a control map",
          [] (Control& c, float x) {
              ControlMap map (c);
              map = x;
          } },
        { "a control map's feedback form",
          [] (Control& c, float x) {
              ControlMap map (c);
              map << x;
          } },
        { "a collection's set",
          [] (Control& c, float x) {
              // c is added to a new collection, so that set() and the preset reach it through that
              // collection.
              auto controls = makeControls();
              *controls += c;
              controls->set (x);
          } },
        { "a preset",
          [] (Control& c, float x) {
              auto controls = makeControls();
              *controls += c;
              Presets presets;
              presets.add ("p", x);
              *controls = presets[0];
          } },
        { "setNormalised", [] (Control& c, float x) { c.setNormalised (x); } },
        { "+=", [] (Control& c, float x) { c += x; } },
        { "-=", [] (Control& c, float x) { c -= -x; } },
        { "*=", [] (Control& c, float x) { c *= x; } },   // from 0.5: x's sign and infinity
        { "/=", [] (Control& c, float x) { c /= 1 / x; } }, // 1 / infinity is 0: 0.5 / 0 is infinity
    };

    const struct
    {
        const char* what;
        float input, expected;
    } inputs[] = {
        { "NaN", nan, 0.5f },
        { "infinity", infinity, 2 },
        { "minus infinity", -infinity, -2 },
    };

    for (auto& setter : setters)
        for (auto& input : inputs)
        {
            SCOPED_TRACE (std::string (setter.what) + " of " + input.what);
            // Every pair starts from a fresh dial at 0.5 in -2..2, which is why a NaN is expected
            // to leave 0.5.
            auto dial = Dial ("d", -2, 2, 0.5f);
            setter.write (dial, input.input);
            EXPECT_EQ ((float) dial, input.expected);
        }

    // A range without bounds keeps the largest finite values.
    auto unbounded = Dial ("free", -infinity, infinity, 0);
    // An infinity clamps to the largest finite float. Multiplying by minus infinity then gives
    // −max, and a NaN leaves −max untouched.
    unbounded.set (infinity);
    EXPECT_EQ ((float) unbounded, std::numeric_limits<float>::max());
    unbounded *= -infinity;
    EXPECT_EQ ((float) unbounded, -std::numeric_limits<float>::max());
    unbounded.set (nan);
    EXPECT_EQ ((float) unbounded, -std::numeric_limits<float>::max());
}

TEST (Control, NormaliseMapsTheRangeAndSetNormalisedDoesNotClamp)
{
    // normalised is (70 − 20) / (220 − 20) = 0.25. setNormalised(1.5) gives 20 + 1.5 × 200 = 320,
    // with no clamp to 220.
    auto dial = Dial ("d", 20, 220, 70);
    EXPECT_FLOAT_EQ (dial.normalised(), 0.25f);
    dial.setNormalised (1.5f);
    EXPECT_FLOAT_EQ ((float) dial, 320.0f);
    // With min equal to max there is no width, and the input is clamped into 0..1: 1.5 gives 1, -2
    // gives 0, and 0.25 stays 0.25.
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (1.5f), 1.0f);
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (-2.0f), 0.0f);
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (0.25f), 0.25f);
}

TEST (Control, SmoothingApproachesTheValueByOneThousandthPerStep)
{
    // The toggle's value is 1 and smoothed starts at 0. Each smooth() closes a thousandth of the
    // gap, so after n steps smoothed is 1 − 0.999^n, about 0.6323 for n = 1000.
    auto toggle = Toggle ("On", true);
    vemra::signal last;
    for (int i = 0; i < 1000; ++i)
        last = toggle.smooth();

    // 1 - 0.999^1000 = 1 - e^(1000 ln 0.999)
    EXPECT_NEAR ((float) last, 1.0 - std::exp (1000.0 * std::log (0.999)), 1e-4);
    // The field holds the same value that the last smooth() returned.
    EXPECT_NEAR ((float) toggle.smoothed, 0.6323, 1e-3);
}

TEST (Control, ReadsAsItsValueInArithmeticMathsAndFlows)
{
    auto gain = Dial ("Gain", 0, 4, 2);
    vemra::signal out;

    // gain reads as 2: 2 × 3 = 6 and 2 + 2 = 4.
    EXPECT_EQ ((float) (gain * 3), 6.0f);
    EXPECT_EQ ((float) (gain + gain), 4.0f);
    EXPECT_FLOAT_EQ ((float) sqrt (gain), std::sqrt (2.0f));
    gain >> out;
    EXPECT_EQ ((float) out, 2.0f);

    // 9 is clamped to the maximum of 4.
    vemra::signal (9) >> gain; // a flow into a control goes through set()
    EXPECT_EQ ((float) gain, 4.0f);

    // A map bound to no control reads 0.
    ControlMap map;
    EXPECT_EQ ((float) map, 0.0f);
    // Assigning a Control binds the map to it, as the address check below confirms. Numbers
    // assigned afterwards write through to gain.
    map = gain;
    map = 1.5f;
    EXPECT_EQ ((float) gain, 1.5f);
    // The feedback form also clamps: 7 becomes 4.
    map << 7;
    EXPECT_EQ ((float) gain, 4.0f);
    EXPECT_EQ (&static_cast<Control&> (map), &gain);
}
} // namespace
