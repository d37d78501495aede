// The keys and scopes a collection of controls derives from its declaration: stable per name
// and group, empty where ambiguous, by birth distance for a borrowed control, from root for a
// copy, and as restored from a flattened schema.
#include "ControlsFixtures.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vemra;
using namespace ControlsFixtures;

namespace
{
struct KeyCase
{
    const char* what;
    std::function<void (Controls&)> declare;
    std::vector<std::string> keys;
};

// Each case pairs a declaration with the keys it must yield, in entry order. Every declaration
// runs on a fresh heap collection, so no case sees another's entries.
TEST (Controls, KeysNameEachEntryStablyAndEmptyTheAmbiguousOnes)
{
    // These are static because the case lambdas capture nothing and can only name objects with
    // static storage. Both dials are named Level, so only their identity tells them apart.
    static auto first = Dial ("Level");
    static auto second = Dial ("Level");

    const KeyCase cases[] = {
        { "names count from 0 per name and group membership",
          [] (Controls& c) { c = { Dial ("Gain"), Dial ("Gain"), { "A", { Dial ("Gain") } }, Dial ("Pan") }; },
          { "root/Gain/0", "root/Gain/1", "root/A/Gain/0", "root/Pan/0" } },
        { "every containing group is named",
          [] (Controls& c) {
              c = { Dial ("x"), Dial ("y") };
              // Outer covers entries 0 and 1 and Inner only entry 1, so y's key lists both groups,
              // outermost first, while x's lists only Outer.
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
              // The arguments after the key are the scope, its start and size, and the input flag.
              // Both entries are given the key "same", so neither keeps it.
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
        // The body runs after both members are built, in declaration order after controls. A
        // single borrowed control gets a v prefix and a whole collection a c prefix. The 1 in c1
        // and the 2 in v2 match first and second being the first and second collections born after
        // controls.
        Sound() { controls = { second.controls[1], first.controls }; }
    };
    auto sound = std::make_unique<Sound>();

    EXPECT_EQ (keysOf (sound->controls),
               (std::vector<std::string> { "v2/root/Wave/0", "c1/root/Pitch/0", "c1/root/Wave/0" }));

    // An earlier collection has no distance: its controls are external.
    auto earlier = std::make_unique<Member>();
    // earlier is built before later, so there is no forward distance to count. Both borrowed
    // entries get an empty key and an external scope.
    auto later = makeControls();
    *later += earlier->controls;
    EXPECT_EQ (keysOf (*later), (std::vector<std::string> { "", "" }));
    EXPECT_EQ (scopesOf (*later), (std::vector<std::string> { "external:1", "external:1" }));
}

TEST (Controls, ACopyOwnsItsControlsAndKeysThemFromRoot)
{
    auto member = std::make_unique<Member>();
    auto dial = Dial ("Gain");
    auto controls = makeControls();
    *controls = { dial, { "Osc", { member->controls } } };
    controls->markInput (0);

    // The copy owns its entries, so it holds no references and keys the member's entries under
    // root/Osc instead of the c1 prefix a borrowing gives. The input mark on entry 0 comes along.
    auto copy = std::make_unique<Controls> (*controls);
    EXPECT_FALSE (copy->hasReferences());
    EXPECT_EQ (keysOf (*copy), (std::vector<std::string> { "root/Gain/0", "root/Osc/Pitch/0", "root/Osc/Wave/0" }));
    EXPECT_TRUE (copy->isInput (0));

    // The copy took Pitch's value at copy time, 440, so this write to the member does not reach
    // it.
    member->controls[0].set (100);
    EXPECT_EQ ((float) (*copy)[1], 440.0f);

    // The copy does not depend on the original's parts.
    member.reset();
    EXPECT_EQ ((float) (*copy)[1], 440.0f);
}

TEST (Controls, SetMetadataAndBindAliasRestoreAFlattenedSchema)
{
    auto controls = makeControls();
    *controls = { Dial ("a"), Dial ("b"), Dial ("c"), Dial ("d") };
    controls->setMetadata (0, "v1/root/a/0", "c1", 0, 2, false);
    controls->setMetadata (1, "v1/root/b/0", "c1", 0, 2, true);
    controls->setMetadata (2, "", "root", 2, 1, false);
    controls->setMetadata (3, "given", "root", 0, 4, false);
    // Entry 2 becomes an alias of the earlier entry 1. Both indices then reach one control, which
    // shares the input flag that setMetadata set on entry 1.
    controls->bindAlias (2, 1);

    EXPECT_EQ (scopesOf (*controls), (std::vector<std::string> { "c1", "c1", "external:metadata2", "root" }));
    EXPECT_EQ (keysOf (*controls), (std::vector<std::string> { "v1/root/a/0", "v1/root/b/0", "", "given" }));
    EXPECT_EQ (controls->scopeSize (0), 2);
    EXPECT_EQ (&(*controls)[2], &(*controls)[1]);
    EXPECT_TRUE (controls->isInput (2)) << "the alias shares the input flag";
}
} // namespace
