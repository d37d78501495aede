// The live controls of a real session described from the metadata of its workspace's
// session.json (no worker runs): keys, ranges, aliases and inputs, the widgets' keyed edits
// and presets in the queue.
#include "LiveControlsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace LiveControlsMetadata;

// Converts to std::string so EXPECT_EQ can compare with string literals and print both sides when
// they differ.
std::string str (const juce::String& s) { return s.toStdString(); }

// Each test gets a fresh fixture: a new temporary workspace and a session with no worker, so edits
// stay queued until takeQueued reads them out.
class LiveControlTablesTest : public LiveControlsFixture
{};

// The exact notices these tests expect from takeNotice() and getStatusText(); they are compared
// text for text, so any change of wording in the session fails the tests.
const char* const editQueueFull = "Control queue is full; the edit was not accepted.";
const char* const presetQueueFull = "Control queue is full; the preset was not accepted.";
const char* const presetNamesNotUnique = "Live presets need unique names; the preset was not queued.";
} // namespace

// From the cases, a key is "root", then each group whose span [start, start + length) holds the
// index, outer first, then the name, then how many earlier controls share that name. For example,
// filter index 3 lies past the group covering 0 to 2 and has one earlier Cutoff, so its key is
// "root/Cutoff/1". Indexes outside the list give an empty key.
TEST_F (LiveControlTablesTest, AControlsKeyNamesItsGroupsItsNameAndHowManyBeforeItShareTheNameUnlessTheMetadataGivesOne)
{
    // The group starts at 0 with length 3, so it covers indexes 0, 1 and 2. The second Cutoff, at
    // index 3, falls outside it.
    const auto filter = metadata ({ editable ("Drive"), editable ("Mix"), editable ("Cutoff"), editable ("Cutoff") },
                                  {}, "[{\"name\": \"Filter\", \"start\": 0, \"length\": 3}]");
    const auto gains = metadata ({ editable ("Gain"), editable ("Pan"), editable ("Gain") });
    // Inner covers only index 1, inside Outer's 0 to 2, so index 1 gets both group names. The
    // later B at 3 gets neither and counts as the second B.
    const auto nested = metadata ({ editable ("A"), editable ("B"), editable ("C"), editable ("B") }, {},
                                  "[{\"name\": \"Outer\", \"start\": 0, \"length\": 3}, "
                                  "{\"name\": \"Inner\", \"start\": 1, \"length\": 1}]");
    const struct
    {
        // A reference to one of the strings above, which outlive the cases array.
        const std::string& meta;
        int index;
        const char* key;
    } cases[] {
        { filter, 2, "root/Filter/Cutoff/0" }, // third in the group that starts at 0
        { filter, 3, "root/Cutoff/1" },        // past the group's end, second of its name
        { gains, 0, "root/Gain/0" },
        { gains, 2, "root/Gain/1" },
        { nested, 1, "root/Outer/Inner/B/0" },
        { nested, 3, "root/B/1" },
        { gains, -1, "" },
        { gains, 3, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meta + " #" + std::to_string (c.index));
        // The key is checked both from makeControlKey on the parsed metadata and through a
        // described session, so both paths must agree.
        EXPECT_EQ (str (BelmorTarpo::makeControlKey (juce::JSON::parse (c.meta), c.index)), c.key);
        describe (c.meta);
        // Indexes -1 and 3 fall outside gains' three controls, so only makeControlKey is checked
        // for them.
        if (c.index >= 0 && c.index < session.getLiveControlCount())
        {
            EXPECT_EQ (str (session.getControlKey (c.index)), c.key);
        }
    }

    // A key given in the metadata replaces the built one, yet that control still counts toward the
    // name's number: the second Gain gets "/1", not "/0".
    describe (metadata ({ editable ("Gain", 0, 1, 0, "\"key\": \"mine/Level\""), editable ("Gain") }));
    EXPECT_EQ (str (session.getControlKey (0)), "mine/Level");
    EXPECT_EQ (str (session.getControlKey (1)), "root/Gain/1");
}

TEST_F (LiveControlTablesTest, TheSchemaDescribesRangesScopesAndCanonicalIndexesAndMoreThan128ControlsAreCut)
{
    std::vector<std::string> many;
    for (int i = 0; i < 130; ++i)
        many.push_back (editable ("C" + std::to_string (i), -i, i, 0));
    // Canonical 7 is larger than the control's own index 1, so the session is expected to clamp it
    // to 1. The scope members are expected back as given.
    many[1] = editable ("Alias", -1, 1, 0.5,
                        "\"canonical\": 7, \"scope\": \"root/Voice\", \"scopeStart\": 1, \"scopeSize\": 2");
    // A negative canonical index is expected to come out as 0.
    many[2] = editable ("Low", -2, 2, 0, "\"canonical\": -3");
    // Read before describe() so the check below shows that loading a schema raised the counter.
    const auto counter = session.getChangeCounter();
    describe (metadata (many, { "Warm", "Cold" }));

    // Only the first 128 of the 130 controls are kept. Index 128 therefore has an empty name and
    // its edit is refused.
    EXPECT_EQ (session.getLiveControlCount(), 128);
    EXPECT_GT (session.getChangeCounter(), counter);
    EXPECT_EQ (session.getControlMinimum (127), -127.0f);
    EXPECT_EQ (session.getControlMaximum (127), 127.0f);
    EXPECT_EQ (str (session.getLiveControlName (127)), "C127");
    EXPECT_EQ (str (session.getLiveControlName (128)), "");
    EXPECT_EQ (session.getControlValue (1), 0.5f);
    EXPECT_EQ (session.getCanonicalIndex (1), 1); // beyond its own index: clamped to it
    EXPECT_EQ (session.getCanonicalIndex (2), 0);
    EXPECT_EQ (session.getCanonicalIndex (5), 5);
    EXPECT_EQ (str (session.getControlScope (1)), "root/Voice");
    // A control with no scope in its metadata is expected to report "root".
    EXPECT_EQ (str (session.getControlScope (0)), "root");
    EXPECT_EQ (session.getControlType (0), 1);

    // Edits are refused when no instance is selected, so one is picked before queueing.
    session.selectInstance ("a");
    EXPECT_FALSE (session.queueLiveControl (128, 1.0f));
    EXPECT_TRUE (session.queueLiveControl (127, 1.0f));
    EXPECT_EQ (session.getLivePresetCount(), 2);
    EXPECT_EQ (session.getLivePresetNames(), juce::StringArray ({ "Warm", "Cold" }));
    EXPECT_EQ (str (session.getLivePresetName (1)), "Cold");
    EXPECT_EQ (str (session.getLivePresetName (2)), "");

    // The schema handed out is the caller's own: changing it changes nothing here.
    auto schema = session.getControlSchema();
    // This clears the presets only in the copy; the session must still report its two names.
    schema.getDynamicObject()->setProperty ("presets", juce::var());
    EXPECT_EQ (session.getLivePresetNames().size(), 2);
}

TEST_F (LiveControlTablesTest, AnEditIsClampedToItsRangeQueuedByKeyAndShownAtOnceOnEveryControlOfItsCanonicalGroup)
{
    // Gain and its alias share canonical index 0; Pan is another value.
    describe (metadata ({ editable ("Gain", -1, 1, 0), editable ("Pan", 0, 1, 0.5),
                          editable ("Level", -1, 1, 0, "\"canonical\": 0") }));
    session.selectInstance ("a");
    const float infinity = std::numeric_limits<float>::infinity();
    // The rows run in order: finite values are clamped to [-1, 1] and accepted. NaN and the
    // infinities are refused, so each leaves 0.5, the value the fourth row set, on show.
    const struct
    {
        float value;
        bool accepted;
        float shown;
    } cases[] {
        { 0.25f, true, 0.25f },          { 7.0f, true, 1.0f },      { -7.0f, true, -1.0f },     { 0.5f, true, 0.5f },
        { std::nanf (""), false, 0.5f }, { infinity, false, 0.5f }, { -infinity, false, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (session.queueLiveControl (0, c.value), c.accepted);
        EXPECT_EQ (session.getControlValue (0), c.shown);
        // Level has canonical 0, so it shows Gain's value at once, although only Gain was edited.
        EXPECT_EQ (session.getControlValue (2), c.shown);
        EXPECT_EQ (session.getControlValue (1), 0.5f);
    }

    // Editing the alias moves the first control too, and each key waits once, newest value.
    EXPECT_TRUE (session.queueLiveControl (2, -0.5f));
    EXPECT_EQ (session.getControlValue (0), -0.5f);
    // Each key holds one record with its newest value. Gain's last accepted value was 0.5, since
    // the refused rows queued nothing. The alias edit is queued under Level's own key, not Gain's.
    const auto queued = takeQueued();
    ASSERT_EQ (queued.size(), 2u);
    EXPECT_EQ (queued[0].instance, "a");
    EXPECT_EQ (queued[0].key, "root/Gain/0");
    EXPECT_EQ (queued[0].type, 1);
    EXPECT_EQ (queued[0].kind, QueuedEdit::controlEdit);
    EXPECT_EQ (queued[0].value, 0.5f);
    EXPECT_EQ (queued[1].key, "root/Level/0");
    EXPECT_EQ (queued[1].value, -0.5f);
    EXPECT_LT (queued[0].sequence, queued[1].sequence);
    EXPECT_EQ (str (session.takeNotice()), "");
}

TEST_F (LiveControlTablesTest, InputsOutsideIndexesAndEditsWithoutAnInstanceOrKeyAreRefusedSilently)
{
    // Nameless is not an input but has an empty key, so its edits have no key to queue under.
    describe (metadata ({ editable ("Gain", 0, 1, 0.5), control ("Note", 0, 127, 60, "\"input\": true"),
                          editable ("Nameless", 0, 1, 0.5, "\"key\": \"\"") }));
    const struct
    {
        const char* what;
        const char* instance;
        int index;
    } cases[] {
        { "an input", "a", 1 },   { "a negative index", "a", -1 }, { "the count", "a", 3 },
        { "no instance", "", 0 }, { "an empty key", "a", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty name stands for no selected instance.
        session.selectInstance (c.instance);
        EXPECT_FALSE (session.queueLiveControl (c.index, 0.9f));
        // A refusal must leave the queue, the notice and every shown value untouched.
        EXPECT_EQ (LiveControlsProbe::queuedCount (session), 0u);
        EXPECT_EQ (str (session.takeNotice()), "");
        EXPECT_EQ (session.getControlValue (0), 0.5f);
        EXPECT_EQ (session.getControlValue (1), 60.0f);
        EXPECT_EQ (session.getControlValue (2), 0.5f);
    }
}

TEST_F (LiveControlTablesTest, ASchemaThatSaysNothingOfInputsShowsEveryControlAsAnInputUntilTheWorkerDescribesThem)
{
    // control() writes no "input" member, while editable() writes "input": false. The session is
    // expected to treat the first two as inputs.
    describe (metadata ({ control ("Gain", 0, 1, 0.5), control ("Pan", 0, 1, 0.5), editable ("Level") }));
    session.selectInstance ("a");
    EXPECT_TRUE (session.isControlInput (0));
    EXPECT_TRUE (session.isControlInput (1));
    EXPECT_FALSE (session.isControlInput (2));
    EXPECT_FALSE (session.queueLiveControl (0, 1.0f));
    EXPECT_TRUE (session.queueLiveControl (2, 1.0f));
}

TEST_F (LiveControlTablesTest, TheQueueRefusesThe513thRecordWithTheNoticeWhileAnEditOfAWaitingKeyStillReplacesIt)
{
    std::vector<std::string> controls;
    for (int i = 0; i < 128; ++i)
        controls.push_back (editable ("C" + std::to_string (i), 0, 1, 0));
    // The 128 controls give each instance 128 distinct keys.
    describe (metadata (controls, { "Warm" }));

    // Four instances that never serve hold 4 x 128 edits of keys of their own.
    for (const auto* instance : { "a", "b", "c", "d" })
    {
        session.selectInstance (instance);
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE (session.queueLiveControl (i, 0.5f));
    }
    // Four instances times 128 keys make 512 records, each a distinct instance and key, which
    // fills the queue.
    EXPECT_EQ (LiveControlsProbe::queuedCount (session), 512u);
    EXPECT_EQ (str (session.takeNotice()), "");

    session.selectInstance ("e");
    // A fifth instance would need record 513, so the edit is refused and the notice is set.
    EXPECT_FALSE (session.queueLiveControl (3, 0.75f));
    EXPECT_EQ (str (session.takeNotice()), editQueueFull);
    EXPECT_EQ (str (session.getStatusText()), editQueueFull);
    EXPECT_EQ (session.getControlValue (3), 0.5f); // not shown: it was not accepted

    // A preset also needs a new record, so it is refused with its own notice.
    session.queueLivePreset (0);
    EXPECT_EQ (str (session.takeNotice()), presetQueueFull);
    EXPECT_EQ (str (session.getStatusText()), presetQueueFull);

    session.selectInstance ("d");
    // Instance d already has a record for C3, so the edit replaces that record instead of adding
    // one. The count stays at 512 and no notice is given.
    EXPECT_TRUE (session.queueLiveControl (3, 0.75f));
    EXPECT_EQ (str (session.takeNotice()), "");
    EXPECT_EQ (LiveControlsProbe::queuedCount (session), 512u);
    const auto queued = takeQueued ("d");
    ASSERT_EQ (queued.size(), 128u);
    EXPECT_EQ (queued.back().key, "root/C3/0"); // the replaced edit moved to the end
    EXPECT_EQ (queued.back().value, 0.75f);
}

TEST_F (LiveControlTablesTest, OneControlEdited10000TimesWaitsAsOneRecordWithItsLastValue)
{
    describe (metadata ({ editable ("Gain", 0, 10000, 0) }, { "Warm" }));
    session.selectInstance ("a");
    // Queued before the edits, so the preset record comes first in the queue.
    session.queueLivePreset (0);
    for (int i = 1; i <= 10000; ++i)
        ASSERT_TRUE (session.queueLiveControl (0, (float) i)) << i;
    // Index -1 queues a reset after the edit.
    session.queueLivePreset (-1);

    const auto queued = takeQueued();
    ASSERT_EQ (queued.size(), 3u);
    // A preset record's kind is its index in the list, here 0.
    EXPECT_EQ (queued[0].kind, 0);
    EXPECT_EQ (queued[1].kind, QueuedEdit::controlEdit);
    EXPECT_EQ (queued[1].value, 10000.0f);
    EXPECT_EQ (queued[2].kind, QueuedEdit::reset);
}

TEST_F (LiveControlTablesTest, PresetsAreQueuedByAUniqueNameAndMinusOneAsAReset)
{
    // The list holds Warm twice and one empty name. From the cases, only a choice of a repeated or
    // empty name is refused; Bright queues normally.
    describe (metadata ({ editable ("Gain") }, { "Warm", "Bright", "Warm", "" }));
    struct Case
    {
        const char* instance;
        int index;
        const char* notice;
        bool queued;
        const char* name;
    };
    // There are four presets, 0 to 3. Index -1 queues a reset, while 4 and -2 are ignored without
    // a notice.
    const Case cases[] {
        { "a", 1, "", true, "Bright" },
        { "a", -1, "", true, "" },
        { "a", 0, presetNamesNotUnique, false, "" }, // "Warm" twice
        { "a", 3, presetNamesNotUnique, false, "" }, // no name
        { "a", 4, "", false, "" },                   // outside the list: ignored
        { "a", -2, "", false, "" },
        { "", 1, "", false, "" },                   // no instance: nothing happens
        { "", 0, presetNamesNotUnique, false, "" }, // the names are checked first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " for \"" + c.instance + "\"");
        session.selectInstance (c.instance);
        session.queueLivePreset (c.index);
        EXPECT_EQ (str (session.takeNotice()), c.notice);
        // For the rows with no instance this reads the records under the empty name, which must be
        // none.
        const auto queued = takeQueued (c.instance);
        ASSERT_EQ (queued.size(), c.queued ? 1u : 0u);
        if (! c.queued)
            continue;
        EXPECT_EQ (queued[0].instance, c.instance);
        EXPECT_EQ (queued[0].key, c.name);
        EXPECT_EQ (queued[0].type, 0);
        // A preset record carries the name as its key, type 0 and value 0. Its kind is the index,
        // or reset for -1, whose key is empty.
        EXPECT_EQ (queued[0].kind, c.index >= 0 ? c.index : QueuedEdit::reset);
        EXPECT_EQ (queued[0].value, 0.0f);
    }
    // Every case took its instance's records, so nothing may remain queued.
    EXPECT_EQ (LiveControlsProbe::queuedCount (session), 0u);
}

TEST_F (LiveControlTablesTest, AValueWaitingForTheSelectedInstanceIsShownAfterASchemaReloadByKeyAndCanonicalGroup)
{
    describe (metadata ({ editable ("Gain", 0, 1, 0.1), editable ("Pan", 0, 1, 0.2), control ("Note", 0, 127, 60) }));
    session.selectInstance ("a");
    // Waiting records for instance "a" under root/Gain/0 and root/Pan/0.
    ASSERT_TRUE (session.queueLiveControl (0, 0.9f));
    ASSERT_TRUE (session.queueLiveControl (1, 0.8f));

    // The rebuilt sound moved Gain, gave it a new alias, and made Pan an input. The editable
    // build's metadata wins over the original's.
    const auto rebuilt = metadata ({ editable ("Width", 0, 1, 0.3), editable ("Gain", 0, 1, 0.1),
                                     editable ("Trim", 0, 1, 0.4, "\"canonical\": 1"),
                                     control ("Pan", 0, 1, 0.2, "\"input\": true") });
    const auto counter = session.getChangeCounter();
    // The editable metadata passed second is the one expected to describe the controls.
    describe (metadata ({ editable ("Gain") }), rebuilt);
    EXPECT_GT (session.getChangeCounter(), counter);
    ASSERT_EQ (session.getLiveControlCount(), 4);
    // Width has no waiting value, so it shows its initial 0.3.
    EXPECT_EQ (session.getControlValue (0), 0.3f);
    EXPECT_EQ (session.getControlValue (1), 0.9f); // its key's waiting value
    EXPECT_EQ (session.getControlValue (2), 0.9f); // its group's
    EXPECT_EQ (session.getControlValue (3), 0.8f); // an input shows its own key's value

    // Another instance has no waiting values; nor has the first once the worker took them.
    session.selectInstance ("b");
    // Instance b has no waiting records, so Gain shows its initial 0.1.
    describe (rebuilt);
    EXPECT_EQ (session.getControlValue (1), 0.1f);
    session.selectInstance ("a");
    // Emptying a's records, as the worker would, leaves the reload only the initial values.
    takeQueued();
    describe (rebuilt);
    EXPECT_EQ (session.getControlValue (1), 0.1f);
}
