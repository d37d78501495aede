// The DSP library's controls, control collections and presets: factories, ranges and
// smoothing; the flat record as hosts read it; declarations that borrow controls and whole
// collections, the keys and scopes derived from them, and the faults they report.
#include "RecordBytes.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vemra;
using namespace RecordBytes;

namespace
{
/** Collections are half a megabyte: tests keep them on the heap, as sounds do. */
std::unique_ptr<Controls> makeControls() { return std::make_unique<Controls>(); }

// Collects each entry's key in index order, so a whole declaration is compared against one
// expected list.
std::vector<std::string> keysOf (const Controls& controls)
{
    std::vector<std::string> keys;
    for (int i = 0; i < (int) controls.count; ++i)
        keys.push_back (controls.key (i));
    return keys;
}

// Collects each entry's scope name in index order, alongside the keys derived within those scopes.
std::vector<std::string> scopesOf (const Controls& controls)
{
    std::vector<std::string> scopes;
    for (int i = 0; i < (int) controls.count; ++i)
        scopes.push_back (controls.scope (i));
    return scopes;
}

/** The message of the logic error that action throws, or "" when it throws none. */
std::string faultOf (const std::function<void()>& action)
{
    // Only std::logic_error is caught. Any other exception still escapes and fails the test
    // running the action.
    try
    {
        action();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}

// A sound member whose collection is declared in its constructor. Placed after a collection in an
// enclosing struct, it is born after that collection, which the birth-distance keys depend on.
struct Member
{
    Controls controls;
    Member() { controls = { Dial ("Pitch", 20, 2000, 440), Menu ("Wave", "Sine", "Square") }; }
};

//==============================================================================
struct FactoryCase
{
    const char* what;
    // This is built by the factory under test, and the fields after it are what it must hold.
    Control control;
    const char* name;
    Control::Type type;
    float min, max, initial;
    // The number of menu options, 0 for every factory that is not a menu.
    std::uint32_t options;
};

// A dial without bounds spans 0 to 1 from 0, and a toggle made on starts at 1. A menu's max is its
// option count less one: three options give 2, two give 1. Pitch bend spans 0 to 16384 from 8192.
TEST (Control, FactoriesSetNameTypeRangeAndStartingValueWithSmoothingAtZero)
{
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
        EXPECT_EQ ((float) c.control.value, c.initial);
        EXPECT_EQ ((float) c.control.smoothed, 0.0f);
        EXPECT_EQ (c.control.options.count, c.options);
    }

    // Size is x, y, width, height, so the placed menu's width is 3. A control made without a size
    // reports an automatic one.
    const auto menu = Menu ("Mode", Control::Size { 1, 2, 3, 4 }, "A", "B");
    EXPECT_EQ (menu.size.width, 3);
    EXPECT_STREQ (menu.options[1], "B");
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
    // A menu with no options holds 0 for inputs on either side. A range of a single value gives
    // that value for any input.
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

    // The loop takes each case by copy because the cases are const and each pass writes its
    // control three times.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ ((float) c.control.set (c.input), c.expected);

        // Each way of writing starts from a reset value, so each check stands on its own result.
        c.control = 0.0f;
        c.control = c.input; // assignment goes through set()
        EXPECT_EQ ((float) c.control, c.expected);

        // value is written directly, bypassing set(), so the feedback form << alone must clamp the
        // input.
        c.control.value = 0;
        c.control << vemra::signal (c.input);
        EXPECT_EQ ((float) c.control, c.expected);
    }

    auto dial = Dial ("d", 0, 1, 0.5f);
    dial += 2; // modulation by the sound itself is not clamped
    EXPECT_EQ ((float) dial, 2.5f);
    // 0.5 + 2 = 2.5 and then 2.5 × 2 = 5, both past the max of 1, and both kept.
    dial *= 2;
    EXPECT_EQ ((float) dial, 5.0f);
}

// One way of writing a value into a control. Every way listed below meets the same three
// non-finite inputs.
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

    // Each setter gets a new dial from -2 to 2 starting at 0.5. The collection and preset setters
    // borrow that dial, so their writes land on it.
    const Setter setters[] = {
        { "set", [] (Control& c, float x) { c.set (x); } },
        { "assigning a number", [] (Control& c, float x) { c = x; } },
        { "assigning a signal", [] (Control& c, float x) { c = vemra::signal (x); } },
        { "the feedback form", [] (Control& c, float x) { c << vemra::signal (x); } },
        { "a flow", [] (Control& c, float x) { vemra::signal (x) >> c; } },
        { "a control map",
          [] (Control& c, float x) {
              ControlMap map (c);
              // The map is bound to c at construction, so assigning a number to it writes to c.
              map = x;
          } },
        { "a control map's feedback form",
          [] (Control& c, float x) {
              ControlMap map (c);
              map << x;
          } },
        { "a collection's set",
          [] (Control& c, float x) {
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

    // NaN keeps the starting 0.5, and either infinity clamps to its end of -2 to 2. This holds
    // even through += and *=, which leave finite results unclamped.
    const struct
    {
        const char* what;
        float input, expected;
    } inputs[] = {
        { "NaN", nan, 0.5f },
        { "infinity", infinity, 2 },
        { "minus infinity", -infinity, -2 },
    };

    // Every setter meets every input on a fresh dial, 14 × 3 runs, each traced by setter and
    // input.
    for (auto& setter : setters)
        for (auto& input : inputs)
        {
            SCOPED_TRACE (std::string (setter.what) + " of " + input.what);
            auto dial = Dial ("d", -2, 2, 0.5f);
            setter.write (dial, input.input);
            EXPECT_EQ ((float) dial, input.expected);
        }

    // A range without bounds keeps the largest finite values.
    auto unbounded = Dial ("free", -infinity, infinity, 0);
    // With infinite bounds the result is still finite: +infinity becomes the largest float.
    unbounded.set (infinity);
    EXPECT_EQ ((float) unbounded, std::numeric_limits<float>::max());
    // The largest float times -infinity is -infinity, which becomes the most negative finite
    // float.
    unbounded *= -infinity;
    EXPECT_EQ ((float) unbounded, -std::numeric_limits<float>::max());
    // NaN leaves that value as it was.
    unbounded.set (nan);
    EXPECT_EQ ((float) unbounded, -std::numeric_limits<float>::max());
}

TEST (Control, NormaliseMapsTheRangeAndSetNormalisedDoesNotClamp)
{
    // (70 - 20) / (220 - 20) = 0.25. setNormalised(1.5) gives 20 + 1.5 × 200 = 320, past the max
    // and kept.
    auto dial = Dial ("d", 20, 220, 70);
    EXPECT_FLOAT_EQ (dial.normalised(), 0.25f);
    dial.setNormalised (1.5f);
    EXPECT_FLOAT_EQ ((float) dial, 320.0f);
    // With a zero-width range, normalise returns its argument held to 0..1: 1.5 gives 1, -2 gives
    // 0, and 0.25 passes through.
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (1.5f), 1.0f);
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (-2.0f), 0.0f);
    EXPECT_EQ (Dial ("flat", 3, 3).normalise (0.25f), 0.25f);
}

TEST (Control, SmoothingApproachesTheValueByOneThousandthPerStep)
{
    // The toggle's value is 1 and smoothed starts at 0, so after n calls smoothed is 1 - 0.999^n.
    auto toggle = Toggle ("On", true);
    vemra::signal last;
    for (int i = 0; i < 1000; ++i)
        last = toggle.smooth();

    // 1 - 0.999^1000 = 1 - e^(1000 ln 0.999)
    EXPECT_NEAR ((float) last, 1.0 - std::exp (1000.0 * std::log (0.999)), 1e-4);
    // After 1000 steps that is about 0.632, and the smoothed field agrees with the last value
    // smooth() returned.
    EXPECT_NEAR ((float) toggle.smoothed, 0.6323, 1e-3);
}

TEST (Control, ReadsAsItsValueInArithmeticMathsAndFlows)
{
    auto gain = Dial ("Gain", 0, 4, 2);
    vemra::signal out;

    // gain is 2, so gain × 3 = 6, gain + gain = 4, and sqrt reads sqrt(2).
    EXPECT_EQ ((float) (gain * 3), 6.0f);
    EXPECT_EQ ((float) (gain + gain), 4.0f);
    EXPECT_FLOAT_EQ ((float) sqrt (gain), std::sqrt (2.0f));
    gain >> out;
    EXPECT_EQ ((float) out, 2.0f);

    vemra::signal (9) >> gain; // a flow into a control goes through set()
    EXPECT_EQ ((float) gain, 4.0f);

    ControlMap map;
    // An unbound map reads 0.
    EXPECT_EQ ((float) map, 0.0f);
    // Assigning a control binds the map to it instead of writing 2. Later numbers go to gain,
    // clamped, so 7 becomes the max 4.
    map = gain;
    map = 1.5f;
    EXPECT_EQ ((float) gain, 1.5f);
    map << 7;
    EXPECT_EQ ((float) gain, 4.0f);
    // The map converts back to the very control it was bound to.
    EXPECT_EQ (&static_cast<Control&> (map), &gain);
}

//==============================================================================
TEST (Controls, TheFlatRecordReadsBackAtTheMiniPluginOffsets)
{
    // All 128 slots are filled first, so the last slot's offsets and the arrays after the controls
    // are checked at full capacity.
    auto controls = makeControls();
    for (int i = 0; i < 128; ++i)
        controls->add ("Filler");

    EXPECT_EQ (controls->add(), nullptr) << "a full collection has no blank slot to give";

    (*controls)[0] = Dial ("Cutoff", 20, 20000, 440, { 1, 2, 3, 4 });
    (*controls)[1] = Menu ("Wave", "Sine", "Saw", "Square");
    (*controls)[127] = Slider ("Last", -1, 1, 0.25f);
    (*controls)[127].smoothed = 0.125f;
    // The overwrites above count as changes. changed() runs before the bytes are read, and the
    // value-seen words hold the values then assigned.
    ASSERT_TRUE (controls->changed());
    // Group 0's size gives x 5. Group 1 gets no size, and its width word shows the automatic -1.
    controls->group ("Osc", 2, 3, { 5, 6, 7, 8 });
    controls->group ("Amp", 126, 2);

    // The record base must sit at offset 0, since hosts read the collection's address as the
    // record.
    const void* record = static_cast<const internal::ControlsRecord*> (controls.get());
    ASSERT_EQ (record, (const void*) controls.get()) << "the record must start the collection";

    // Each word gives what it is, its byte offset from the record's start, and the 32 bits
    // expected there; floats compare by bit pattern. Options start at +72, 33 bytes each, so 128
    // options end at +4296, where value follows. The value-seen floats run from 550916 to 550916 +
    // 4 × 128 = 551428, the group count.
    const struct
    {
        const char* what;
        std::size_t offset;
        std::uint32_t bits;
    } words[] = {
        { "control count", 0, 128 },
        { "control 0 type", controlAt (0) + 36, bitsOf (1) },
        { "control 0 min", controlAt (0) + 40, bitsOf (20.0f) },
        { "control 0 max", controlAt (0) + 44, bitsOf (20000.0f) },
        { "control 0 initial", controlAt (0) + 48, bitsOf (440.0f) },
        { "control 0 x", controlAt (0) + 52, bitsOf (1) },
        { "control 0 height", controlAt (0) + 64, bitsOf (4) },
        { "control 0 option count", controlAt (0) + 68, 0 },
        { "control 0 value", controlAt (0) + 4296, bitsOf (440.0f) },
        { "control 0 smoothed", controlAt (0) + 4300, bitsOf (0.0f) },
        { "control 1 type", controlAt (1) + 36, bitsOf (5) },
        { "control 1 max", controlAt (1) + 44, bitsOf (2.0f) },
        { "control 1 automatic width", controlAt (1) + 60, bitsOf (-1) },
        { "control 1 option count", controlAt (1) + 68, 3 },
        { "control 127 type", controlAt (127) + 36, bitsOf (4) },
        { "control 127 value", controlAt (127) + 4296, bitsOf (0.25f) },
        { "control 127 smoothed", controlAt (127) + 4300, bitsOf (0.125f) },
        { "value seen for control 0", 550916, bitsOf (440.0f) },
        { "value seen for control 127", 550916 + 4 * 127, bitsOf (0.25f) },
        { "group count", 551428, 2 },
        { "group 0 x", groupAt (0) + 36, bitsOf (5) },
        { "group 0 start", groupAt (0) + 52, 2 },
        { "group 0 length", groupAt (0) + 56, 3 },
        { "group 1 width", groupAt (1) + 44, bitsOf (-1) },
        { "group 1 start", groupAt (1) + 52, 126 },
    };

    // Each offset is read as one 32-bit word, traced by name so a mismatch reports what the word
    // holds.
    for (auto& word : words)
    {
        SCOPED_TRACE (word.what);
        EXPECT_EQ (u32At (record, word.offset), word.bits);
    }

    // Captions are read as strings from a slot's start. Menu option 2 sits two 33-byte option
    // slots past +72.
    EXPECT_EQ (captionAt (record, controlAt (0)), "Cutoff");
    EXPECT_EQ (captionAt (record, controlAt (1) + 72 + 66), "Square");
    EXPECT_EQ (captionAt (record, controlAt (127)), "Last");
    EXPECT_EQ (captionAt (record, groupAt (0)), "Osc");
    EXPECT_EQ (captionAt (record, groupAt (1)), "Amp");

    // 70660 = 128 × 552 + 4: room for 128 presets and one 4-byte word.
    static_assert (sizeof (Preset) == 552 && sizeof (Presets) == 70660);
}

// The unnamed braces around Mute and Gain add entries without a group, so seven entries yield two
// groups.
TEST (Controls, DeclaringGroupsNumbersEntriesInOrderAndTitlesTheNamedOnes)
{
    auto controls = makeControls();
    auto gain = Dial ("Gain", 0, 2, 1);
    *controls = { { "Osc", { Dial ("Pitch"), Menu ("Wave", "Sine") } },
                  { Toggle ("Mute"), gain },
                  { "Wheels", { 1, 2, 3, 4 }, { PitchBend(), ModWheel() } },
                  Button ("Go") };

    ASSERT_EQ (controls->count, 7u);
    const char* names[] = { "Pitch", "Wave", "Mute", "Gain", "PITCH\nBEND", "MOD\nWHEEL", "Go" };
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ ((*controls)[i].name, names[i]) << i;

    ASSERT_EQ (controls->groups.count, 2u);
    EXPECT_STREQ (controls->groups[0].name, "Osc");
    EXPECT_EQ (controls->groups[0].start, 0u);
    EXPECT_EQ (controls->groups[0].length, 2u);
    EXPECT_STREQ (controls->groups[1].name, "Wheels");
    EXPECT_EQ (controls->groups[1].start, 4u);
    // Wheels starts at 4, after Osc's two entries and the two in unnamed braces.
    EXPECT_EQ (controls->groups[1].length, 2u);
    EXPECT_EQ (controls->groups[1].size.height, 4);
    EXPECT_EQ (controls->getGroup (5), &controls->groups[1]);
    EXPECT_FALSE (controls->inGroup (3));

    // A mutable control is borrowed: the sound's member and the entry are one control.
    gain = 1.5f;
    EXPECT_EQ ((float) (*controls)[3], 1.5f);
    (*controls)[3].set (0.25f);
    EXPECT_EQ ((float) gain, 0.25f);
    // Borrowing gain is the only reference here, and clear() below drops it along with the entries
    // and groups.
    EXPECT_TRUE (controls->hasReferences());

    controls->clear();
    EXPECT_EQ (controls->count, 0u);
    EXPECT_EQ (controls->groups.count, 0u);
    EXPECT_FALSE (controls->hasReferences());
    *controls += gain;
    EXPECT_STREQ (controls->key (0), "control/Gain") << "scopes start again from root";
}

TEST (Controls, AMemberCollectionInAGroupKeepsItsOrderUnderOneScopeAndGroup)
{
    struct Sound
    {
        Controls controls;
        Member osc;
        // osc is built before this body runs, one collection after controls, which gives its
        // entries the c1 prefix.
        Sound() { controls = { Dial ("Gain"), { "Osc", { osc.controls } } }; }
    };
    auto sound = std::make_unique<Sound>();
    auto& controls = sound->controls;

    ASSERT_EQ (controls.count, 3u);
    EXPECT_EQ (keysOf (controls), (std::vector<std::string> { "root/Gain/0", "c1/root/Pitch/0", "c1/root/Wave/0" }));
    EXPECT_EQ (scopesOf (controls), (std::vector<std::string> { "root", "c1", "c1" }));
    // Entry 2 is in the c1 block at 1 of size 2, and entry 0 is in the root block spanning all
    // three.
    EXPECT_EQ (controls.scopeStart (2), 1);
    EXPECT_EQ (controls.scopeSize (2), 2);
    EXPECT_EQ (controls.scopeStart (0), 0);
    EXPECT_EQ (controls.scopeSize (0), 3);
    ASSERT_EQ (controls.groups.count, 1u);
    EXPECT_EQ (controls.groups[0].start, 1u);
    EXPECT_EQ (controls.groups[0].length, 2u);

    controls[1].set (880);
    EXPECT_EQ ((float) sound->osc.controls[0], 880.0f);

    // The flat record follows the member once snapshotted.
    sound->osc.controls[1].set (1);
    // The member's write reaches the borrowed entry at once. The flat items array keeps Wave's
    // declared 0 until snapshot() refreshes it.
    EXPECT_EQ ((float) controls.items[2].value, 0.0f);
    EXPECT_EQ ((float) controls.snapshot()[2].value, 1.0f);
}

// A declaration paired with the keys it must yield, run on a fresh heap collection per case.
struct KeyCase
{
    const char* what;
    std::function<void (Controls&)> declare;
    std::vector<std::string> keys;
};

TEST (Controls, KeysNameEachEntryStablyAndEmptyTheAmbiguousOnes)
{
    // These are static so the capture-free lambdas below can name them. Both share the name Level
    // and differ only in identity.
    static auto first = Dial ("Level");
    static auto second = Dial ("Level");

    const KeyCase cases[] = {
        { "names count from 0 per name and group membership",
          [] (Controls& c) { c = { Dial ("Gain"), Dial ("Gain"), { "A", { Dial ("Gain") } }, Dial ("Pan") }; },
          { "root/Gain/0", "root/Gain/1", "root/A/Gain/0", "root/Pan/0" } },
        { "every containing group is named",
          [] (Controls& c) {
              c = { Dial ("x"), Dial ("y") };
              // Outer spans entries 0 and 1 and Inner only entry 1, so y's key names both,
              // outermost first.
              c.group ("Outer", 0, 2);
              c.group ("Inner", 1, 1);
          },
          { "root/Outer/x/0", "root/Outer/Inner/y/0" } },
        { "a standalone control is keyed by its name",
          [] (Controls& c) { c = { first, Dial ("Level") }; },
          { "control/Level", "root/Level/0" } },
        { "two standalone controls of one name have no key",
          [] (Controls& c) { c = { first, second }; },
          { "", "" } },
        { "the same standalone control twice gets a second scope",
          [] (Controls& c) { c = { first, first }; },
          { "control/Level", "control/Level@1" } },
        { "equal keys are emptied",
          [] (Controls& c) {
              c = { Dial ("a"), Dial ("b") };
              // Both entries get the key "same" in one root scope of start 0 and size 2, so both
              // keys are emptied.
              c.setMetadata (0, "same", "root", 0, 2, false);
              c.setMetadata (1, "same", "root", 0, 2, false);
          },
          { "", "" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto controls = makeControls();
        c.declare (*controls);
        EXPECT_EQ (keysOf (*controls), c.keys);
    }
}

TEST (Controls, ABorrowedControlOfALaterCollectionIsKeyedByItsBirthDistance)
{
    struct Sound
    {
        Controls controls;
        Member first;
        Member second;
        // Members are built after controls in declaration order, first and then second. The single
        // borrowed control gets a v prefix and the whole collection a c prefix, numbered 2 and 1
        // by how many collections later each was born.
        Sound() { controls = { second.controls[1], first.controls }; }
    };
    auto sound = std::make_unique<Sound>();

    EXPECT_EQ (keysOf (sound->controls),
               (std::vector<std::string> { "v2/root/Wave/0", "c1/root/Pitch/0", "c1/root/Wave/0" }));

    // An earlier collection has no distance: its controls are external.
    auto earlier = std::make_unique<Member>();
    // earlier precedes later, so there is no distance to count; the borrowed entries get empty
    // keys and an external scope.
    auto later = makeControls();
    *later += earlier->controls;
    EXPECT_EQ (keysOf (*later), (std::vector<std::string> { "", "" }));
    EXPECT_EQ (scopesOf (*later), (std::vector<std::string> { "external:1", "external:1" }));
}

TEST (Controls, ADialBorrowedTwiceSharesOneValueAndOneInputFlag)
{
    auto dial = Dial ("Depth");
    auto controls = makeControls();
    *controls = { dial, Dial ("Other"), dial };

    // One object under two indices: a value or an input flag set through either applies to both.
    EXPECT_EQ (&(*controls)[0], &(*controls)[2]);
    (*controls)[2].set (0.75f);
    EXPECT_EQ ((float) (*controls)[0], 0.75f);

    controls->markInput (2);
    EXPECT_TRUE (controls->isInput (0));
    EXPECT_FALSE (controls->isInput (1));
    EXPECT_TRUE (controls->isInput (2));
    controls->markInput (200); // out of range: ignored
    // Clearing through index 0 clears index 2 too.
    controls->markInput (0, false);
    EXPECT_FALSE (controls->isInput (2));

    (*controls)[0].set (1);
    controls->normalise (0.5f); // scales the shared dial once
    EXPECT_EQ ((float) dial, 0.5f);
}

TEST (Controls, APresetSetsEveryNonInputControlItHasAValueFor)
{
    auto controls = makeControls();
    *controls = { Dial ("a", 0, 1), Dial ("b", 0, 10), Dial ("c", 0, 1, 0.5f), Dial ("d") };
    // Only entry 1 is marked, so the preset below skips it alone.
    controls->markInput (1);

    Presets presets;
    presets.add ("Loud", 2.0f, 9.0f, 0.25f);
    *controls = presets[0];

    EXPECT_EQ ((float) (*controls)[0], 1.0f) << "clamped";
    EXPECT_EQ ((float) (*controls)[1], 0.0f) << "an input control keeps its value";
    EXPECT_EQ ((float) (*controls)[2], 0.25f);
    EXPECT_EQ ((float) (*controls)[3], 0.0f) << "beyond the preset's values";

    // set() with a list writes entries in order regardless of the input flag, so entry 1 takes 3.
    controls->set (0.5f, 3);
    EXPECT_EQ ((float) (*controls)[0], 0.5f);
    EXPECT_EQ ((float) (*controls)[1], 3.0f);
}

TEST (Presets, AssigningAppendsUpToTheFirstUnnamedPresetAndAtMost128)
{
    Presets presets = { { "Init", { 1, 2 } } };
    presets += Preset { "Two", { 3 } };

    auto more = std::make_unique<Presets>();
    more->add ("Three", 4);
    more->add ("");
    more->add ("Hidden", 5);
    // Appending stops at more's unnamed second preset, so Hidden is never added.
    presets = *more;
    presets = { { "Four", {} } };

    ASSERT_EQ (presets.count, 4u);
    const char* names[] = { "Init", "Two", "Three", "Four" };
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ (presets[i].name, names[i]);
    EXPECT_EQ (presets[0].values.count, 2u);
    EXPECT_EQ (presets[2].values[0], 4.0f);

    auto full = std::make_unique<Presets>();
    for (int i = 0; i < 130; ++i)
        full->add ("p", (float) i);
    // Only the first 128 of 130 adds are kept, and the later assignment adds nothing to a full
    // list.
    EXPECT_EQ (full->count, 128u);
    *full = presets;
    EXPECT_EQ (full->count, 128u);
}

TEST (Controls, ACopyOwnsItsControlsAndKeysThemFromRoot)
{
    auto member = std::make_unique<Member>();
    auto dial = Dial ("Gain");
    auto controls = makeControls();
    *controls = { dial, { "Osc", { member->controls } } };
    controls->markInput (0);

    // The copy owns every entry, so it holds no references and keys the member's entries under
    // root/Osc. The input mark on entry 0 is copied.
    auto copy = std::make_unique<Controls> (*controls);
    EXPECT_FALSE (copy->hasReferences());
    EXPECT_EQ (keysOf (*copy), (std::vector<std::string> { "root/Gain/0", "root/Osc/Pitch/0", "root/Osc/Wave/0" }));
    EXPECT_TRUE (copy->isInput (0));

    // The copy kept Pitch's 440 from copy time, so writes to the member, or its destruction below,
    // leave it unchanged.
    member->controls[0].set (100);
    EXPECT_EQ ((float) (*copy)[1], 440.0f);

    // The copy does not depend on the original's parts.
    member.reset();
    EXPECT_EQ ((float) (*copy)[1], 440.0f);
}

TEST (Controls, ACopyThatFailsLeavesNoCollectionBehindInTheRegistry)
{
    auto member = std::make_unique<Member>();
    auto source = makeControls();
    *source += member->controls;
    // source still borrows the member's collection, so copying source must read entries whose
    // owner is gone.
    member.reset();

    // The copy reads the destroyed member and throws; its storage is free again at once and
    // is used here for a loose control, as any later allocation may be.
    auto storage = std::make_unique<unsigned char[]> (sizeof (Controls));
    // Placement new into plain storage: the copy constructor throws the destroyed-owner fault,
    // leaving the storage allocated with no collection in it.
    EXPECT_EQ (faultOf ([&] { new (storage.get()) Controls (*source); }),
               "Referenced Controls owner has been destroyed");
    // The loose control sits where the failed copy's item 0 would have been. A registry entry left
    // by the copy would claim this address as that collection's entry.
    auto* loose = new (storage.get() + offsetof (internal::ControlsRecord, items)) Control (Dial ("Loose"));

    int index = -1;
    // find looks the address up among registered collections and fills index. A null owner means
    // no collection covers it.
    ASSERT_EQ (internal::ControlsRegistry::instance().find (loose, index).owner, nullptr)
        << "the registry still lists the copy that never existed";

    auto borrower = makeControls();
    *borrower += *loose;
    EXPECT_STREQ (borrower->scope (0), "control/Loose") << "a loose control is borrowed as standalone";
    // A write to the loose control reaches the borrower, so the borrowing refers to the control
    // itself.
    loose->set (0.75f);
    EXPECT_EQ ((float) (*borrower)[0], 0.75f);
}

TEST (Controls, ReadingAControlOfADestroyedCollectionIsAFault)
{
    auto member = std::make_unique<Member>();
    auto controls = makeControls();
    *controls += member->controls;
    member.reset();

    // Indexing an entry borrowed from a destroyed collection throws the fault, caught as a logic
    // error.
    EXPECT_EQ (faultOf ([&] { (void) (*controls)[0]; }), "Referenced Controls owner has been destroyed");
}

TEST (Controls, SetMetadataAndBindAliasRestoreAFlattenedSchema)
{
    auto controls = makeControls();
    *controls = { Dial ("a"), Dial ("b"), Dial ("c"), Dial ("d") };
    controls->setMetadata (0, "v1/root/a/0", "c1", 0, 2, false);
    controls->setMetadata (1, "v1/root/b/0", "c1", 0, 2, true);
    controls->setMetadata (2, "", "root", 2, 1, false);
    controls->setMetadata (3, "given", "root", 0, 4, false);
    // Entry 2 aliases the earlier entry 1, so both indices reach one control and share the input
    // flag setMetadata set on entry 1.
    controls->bindAlias (2, 1);

    EXPECT_EQ (scopesOf (*controls), (std::vector<std::string> { "c1", "c1", "external:metadata2", "root" }));
    EXPECT_EQ (keysOf (*controls), (std::vector<std::string> { "v1/root/a/0", "v1/root/b/0", "", "given" }));
    EXPECT_EQ (controls->scopeSize (0), 2);
    EXPECT_EQ (&(*controls)[2], &(*controls)[1]);
    EXPECT_TRUE (controls->isInput (2)) << "the alias shares the input flag";
}

// An action that must throw a logic error with exactly this message. Each action builds its own
// collections on the heap.
struct FaultCase
{
    const char* what;
    std::function<void()> action;
    const char* message;
};

TEST (Controls, SchemaFaultsNameWhatWentWrong)
{
    // This is borrowed at the end to show a collection still takes a borrowing after all the
    // faults above.
    static auto dial = Dial ("d");

    const FaultCase cases[] = {
        { "129 declared controls",
          [] {
              auto c = makeControls();
              Group big (std::initializer_list<ControlEntry> {});
              // 129 dials in one group, one past 128. The fault comes while the declaration is
              // flattened, with a message different from the one add() gives.
              for (int i = 0; i < 129; ++i)
                  big.controls.push_back (Dial ("x"));
              *c = { big };
          },
          "Controls declaration capacity exceeded" },
        { "11 named groups",
          [] {
              // Eleven named groups hold only eleven dials, far below 128 entries, so the capacity
              // exceeded is that of the groups.
              auto c = makeControls();
              *c = { { "1", { Dial ("x") } }, { "2", { Dial ("x") } }, { "3", { Dial ("x") } }, { "4", { Dial ("x") } },
                     { "5", { Dial ("x") } }, { "6", { Dial ("x") } }, { "7", { Dial ("x") } }, { "8", { Dial ("x") } },
                     { "9", { Dial ("x") } }, { "10", { Dial ("x") } }, { "11", { Dial ("x") } } };
          },
          "Controls declaration capacity exceeded" },
        { "a 129th control",
          [] {
              auto c = makeControls();
              // Adding one control at a time fails on the 129th.
              for (int i = 0; i < 129; ++i)
                  c->add ("x");
          },
          "Controls capacity exceeded" },
        { "a collection borrowing itself",
          [] {
              // Compilers differ on whether a lone entry in braces copies the collection
              // (clang) or borrows it (GCC); a second entry makes it a borrowing for both.
              auto c = makeControls();
              *c = { *c, Dial ("x") };
          },
          "A Controls collection cannot reference itself" },
        { "a collection borrowing its own item",
          [] {
              auto c = makeControls();
              // Entry 0 of c is then borrowed back into c.
              c->add ("x");
              *c += (*c)[0];
          },
          "A Controls collection cannot reference its own storage" },
        { "a collection borrowing one that borrows from it",
          [] {
              auto a = makeControls();
              auto b = makeControls();
              // b borrows an entry of a, so a is referenced, and redeclaring it to borrow b is
              // refused as a schema change.
              a->add ("x");
              *b += (*a)[0];
              *a = { *b };
          },
          "Cannot change a Controls schema while it is referenced" },
        { "a group past the end",
          [] {
              auto c = makeControls();
              c->add ("x");
              // There is one entry, but the group asks for entries 0 and 1.
              c->group ("g", 0, 2);
          },
          "Invalid Controls group" },
        { "a menu of 129 options",
          [] {
              auto c = makeControls();
              // 129 options, one more than the 128 option slots of a control.
              c->add ("m", Control::MENU,
                      { "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o",
                        "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o",
                        "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o",
                        "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o",
                        "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o",
                        "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o", "o" });
          },
          "Control options capacity exceeded" },
        { "metadata outside its scope",
          [] {
              auto c = makeControls();
              *c = { Dial ("a"), Dial ("b") };
              // Entry 1 claims a scope starting at 0 of size 1, which covers entry 0 only.
              c->setMetadata (1, "k", "s", 0, 1, false);
          },
          "Invalid Controls metadata" },
        { "metadata without a block",
          [] {
              auto c = makeControls();
              c->add ("a");
              // An empty scope name is refused.
              c->setMetadata (0, "k", "", 0, 1, false);
          },
          "Invalid Controls metadata" },
        { "an alias of a later entry",
          [] {
              auto c = makeControls();
              *c = { Dial ("a"), Dial ("b") };
              // Entry 0 cannot alias the later entry 1; an alias of an earlier entry, as in
              // bindAlias(2, 1), is accepted.
              c->bindAlias (0, 1);
          },
          "Invalid proxy control alias" },
        { "changing a borrowed collection",
          [] {
              auto member = std::make_unique<Member>();
              auto c = makeControls();
              *c += member->controls;
              // While c borrows member's collection, adding to that collection changes its schema
              // and is refused.
              member->controls.add ("late");
          },
          "Cannot change a Controls schema while it is referenced" },
        { "a control of another thread's collection",
          [] {
              std::unique_ptr<Member> member;
              // The thread is joined before the borrow, so the member exists; only its
              // construction thread differs.
              std::thread ([&] { member = std::make_unique<Member>(); }).join();
              auto c = makeControls();
              *c += member->controls[0];
          },
          "An individual Control reference cannot cross construction threads" },
    };

    // Each action's collections are held by unique_ptr, so they are freed as the exception leaves
    // the lambda.
    for (auto& c : cases)
        EXPECT_EQ (faultOf (c.action), c.message) << c.what;

    // A fault leaves a collection usable: borrowing the standalone dial still works.
    auto controls = makeControls();
    *controls += dial;
    EXPECT_EQ (controls->count, 1u);
}

TEST (Controls, ChangedReportsEachNewValueOnce)
{
    auto controls = makeControls();
    *controls = { Dial ("a"), Dial ("b") };
    // A fresh declaration is not a change. The write below is reported by exactly one call.
    EXPECT_FALSE (controls->changed());
    (*controls)[1].set (0.5f);
    EXPECT_TRUE (controls->changed());
    EXPECT_FALSE (controls->changed());
    // Over the values 0 and 0.5: rms is sqrt(0.25 / 2) = sqrt(0.125), mean is 0.25, and max is
    // 0.5.
    EXPECT_FLOAT_EQ (controls->rms(), std::sqrt (0.125f));
    EXPECT_FLOAT_EQ (controls->mean(), 0.25f);
    EXPECT_FLOAT_EQ (controls->max(), 0.5f);
}
} // namespace
