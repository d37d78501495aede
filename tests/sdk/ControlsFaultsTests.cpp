// The faults a collection of controls reports: a copy of a collection that borrows from a
// destroyed one, a read of such a control, and every schema it cannot hold.
#include "ControlsFixtures.h"

#include <vemra.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

using namespace vemra;
using namespace ControlsFixtures;

namespace
{
TEST (Controls, ACopyThatFailsLeavesNoCollectionBehindInTheRegistry)
{
    // source borrows the member's controls, and destroying the member leaves source referring to
    // an owner that no longer exists.
    auto member = std::make_unique<Member>();
    auto source = makeControls();
    *source += member->controls;
    member.reset();

    // The copy reads the destroyed member and throws; its storage is free again at once and
    // is used here for a loose control, as any later allocation may be.
    auto storage = std::make_unique<unsigned char[]> (sizeof (Controls));
    EXPECT_EQ (faultOf ([&] { new (storage.get()) Controls (*source); }),
               "Referenced Controls owner has been destroyed");
    // The loose control sits where the failed copy's first item would have been, so a registry
    // entry left by that copy would claim it.
    auto* loose = new (storage.get() + offsetof (internal::ControlsRecord, items)) Control (Dial ("Loose"));

    int index = -1;
    // find must report no owner at all for this address.
    ASSERT_EQ (internal::ControlsRegistry::instance().find (loose, index).owner, nullptr)
        << "the registry still lists the copy that never existed";

    auto borrower = makeControls();
    *borrower += *loose;
    EXPECT_STREQ (borrower->scope (0), "control/Loose") << "a loose control is borrowed as standalone";
    // Setting the loose control shows through the borrower, since borrowing refers to the control
    // rather than copying its value.
    loose->set (0.75f);
    EXPECT_EQ ((float) (*borrower)[0], 0.75f);
}

TEST (Controls, ReadingAControlOfADestroyedCollectionIsAFault)
{
    auto member = std::make_unique<Member>();
    auto controls = makeControls();
    *controls += member->controls;
    member.reset();

    // Reading through a borrowed control of the destroyed member gives the same fault as copying
    // does.
    EXPECT_EQ (faultOf ([&] { (void) (*controls)[0]; }), "Referenced Controls owner has been destroyed");
}

struct FaultCase
{
    const char* what;
    std::function<void()> action;
    const char* message;
};

TEST (Controls, SchemaFaultsNameWhatWentWrong)
{
    static auto dial = Dial ("d");

    const FaultCase cases[] = {
        { "129 declared controls",
          [] {
              auto c = makeControls();
              // One dial more than a declaration may hold is pushed into a single group.
              Group big (std::initializer_list<ControlEntry> {});
              for (int i = 0; i < 129; ++i)
                  big.controls.push_back (Dial ("x"));
              *c = { big };
          },
          "Controls declaration capacity exceeded" },
        { "11 named groups",
          [] {
              // Eleven named groups, one more than a declaration takes.
              auto c = makeControls();
              *c = { { "1", { Dial ("x") } }, { "2", { Dial ("x") } }, { "3", { Dial ("x") } }, { "4", { Dial ("x") } },
                     { "5", { Dial ("x") } }, { "6", { Dial ("x") } }, { "7", { Dial ("x") } }, { "8", { Dial ("x") } },
                     { "9", { Dial ("x") } }, { "10", { Dial ("x") } }, { "11", { Dial ("x") } } };
          },
          "Controls declaration capacity exceeded" },
        { "a 129th control",
          [] {
              auto c = makeControls();
              // Adding one control at a time reaches the same limit, with its own message.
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
              c->add ("x");
              *c += (*c)[0];
          },
          "A Controls collection cannot reference its own storage" },
        { "a collection borrowing one that borrows from it",
          [] {
              auto a = makeControls();
              auto b = makeControls();
              a->add ("x");
              *b += (*a)[0];
              *a = { *b };
          },
          "Cannot change a Controls schema while it is referenced" },
        { "a group past the end",
          [] {
              auto c = makeControls();
              c->add ("x");
              // The group starts at 0 with length 2, while only one control exists.
              c->group ("g", 0, 2);
          },
          "Invalid Controls group" },
        { "a menu of 129 options",
          [] {
              auto c = makeControls();
              // 129 options for one menu, one over the option limit.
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
              c->setMetadata (1, "k", "s", 0, 1, false);
          },
          "Invalid Controls metadata" },
        { "metadata without a block",
          [] {
              auto c = makeControls();
              c->add ("a");
              c->setMetadata (0, "k", "", 0, 1, false);
          },
          "Invalid Controls metadata" },
        { "an alias of a later entry",
          [] {
              auto c = makeControls();
              *c = { Dial ("a"), Dial ("b") };
              // Entry 0 may not be an alias of entry 1, which comes after it.
              c->bindAlias (0, 1);
          },
          "Invalid proxy control alias" },
        { "changing a borrowed collection",
          [] {
              auto member = std::make_unique<Member>();
              auto c = makeControls();
              *c += member->controls;
              // c borrows the member's controls, so adding to them is refused.
              member->controls.add ("late");
          },
          "Cannot change a Controls schema while it is referenced" },
        { "a control of another thread's collection",
          [] {
              std::unique_ptr<Member> member;
              // The member is built on another thread, and one of its controls is then borrowed on
              // this one.
              std::thread ([&] { member = std::make_unique<Member>(); }).join();
              auto c = makeControls();
              *c += member->controls[0];
          },
          "An individual Control reference cannot cross construction threads" },
    };

    // Each case must throw exactly its message.
    for (auto& c : cases)
        EXPECT_EQ (faultOf (c.action), c.message) << c.what;

    // A fault leaves a collection usable: borrowing the standalone dial still works.
    auto controls = makeControls();
    *controls += dial;
    // After all these faults, a new collection still borrows the standalone dial as its one
    // control.
    EXPECT_EQ (controls->count, 1u);
}
} // namespace
