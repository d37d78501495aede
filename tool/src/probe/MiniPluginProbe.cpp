/*
 * Runs a mini-plugin binary through the library probe in Sound mode and turns the probe's answer
 * into a description of its channels, controls, presets and groups, ready to be written as JSON.
 * probeMiniPlugin opens the file, hands its descriptor to LibraryProbe::run, and then reads the
 * answer through ProbeAnswer in the order the probe writes it: a refusal or "loaded", the ABI
 * version, the mask of optional exports, creation, the control record, per-control metadata,
 * presets, channels, "destroyed" and "end". Each check that fails raises through fail with a
 * message naming the step. A missing or short field goes to a cut handler that picks its message
 * from how far loading got and how the probe ended. inspectMiniPlugin saves the resulting
 * description to a file.
 */
#include "tool/probe/MiniPluginProbe.h"

#include "files/ToolError.h"
#include "platform/RegularFile.h"
#include "platform/SoundProbeFields.h"
#include "probe/ProbeAnswer.h"
#include "records/ControlRecords.h"
#include "records/MiniPluginText.h"
#include "tool/json/JsonFile.h"

#include <miniplugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace Tarpo
{
namespace
{
namespace Fields = Platform::SoundProbeFields;
using MiniPlugin::ControlRecords::Part;

// Shared prefixes, so every load failure and every instantiation failure starts with the same
// words whichever step raised it.
const juce::String couldNotLoad = "Could not load original Sound mini-plugin";
const juce::String couldNotInstantiate = "Could not instantiate original Sound";

class OpenFile
{
public:
    // When opening fails the constructor raises with the platform's error text, so descriptor is
    // only set on success.
    explicit OpenFile (const juce::File& file)
    {
        auto opened = Platform::openRegularFile (file.getFullPathName().toStdString());
        if (! opened)
            fail (couldNotLoad + ": " + juce::String::fromUTF8 (opened.error().c_str()));
        descriptor = opened.value();
    }

    // The destructor closes the descriptor at scope exit, and copying is deleted so only one
    // object ever closes it.
    ~OpenFile() { ::close (descriptor); }
    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    int descriptor = -1;
};

juce::String seconds (int milliseconds)
{
    // Whole seconds print with no fraction, anything else with one decimal: 5000 gives "5" and
    // 2500 gives "2.5".
    return milliseconds % 1000 == 0 ? juce::String (milliseconds / 1000) : juce::String (milliseconds / 1000.0, 1);
}

/** How a probe that did not get to its answer's end ended. */
juce::String howItEnded (const Platform::LibraryProbe::Result& probe, int timeoutMs)
{
    // The checks run in order: timeout, then signal, then exit code, and last the probe's own
    // detail text. When strsignal gives null, only the signal number is shown.
    if (probe.timedOut)
        return "no answer in " + seconds (timeoutMs) + " s";
    if (probe.signalNumber != 0)
    {
        const char* name = ::strsignal (probe.signalNumber);
        return "it ended with signal " + juce::String (probe.signalNumber)
            + (name != nullptr ? " (" + juce::String::fromUTF8 (name) + ")" : juce::String());
    }
    if (probe.exitCode >= 0)
        return "it exited with code " + juce::String (probe.exitCode);
    return juce::String::fromUTF8 (probe.detail.c_str());
}

juce::var sizeOf (const MiniPlugin::Parameter::Size& size)
{
    return juce::Array<juce::var> { size.x, size.y, size.width, size.height };
}

// Each fixed-size char field is passed with its array size, so the text read stays within that
// field.
juce::String textOf (const char* field, std::size_t size) { return MiniPlugin::MiniPluginText::toString (field, size); }

[[noreturn]] void refuse (const MiniPlugin::ControlRecords::Problem& problem)
{
    // Maps the part the checker blamed to a message prefix; any part other than options, numbers
    // or groups reads "Invalid original controls".
    const juce::String what = problem.part == Part::options ? "Invalid menu options"
        : problem.part == Part::numbers                     ? "Non-finite control metadata"
        : problem.part == Part::groups                      ? "Invalid control groups"
                                                            : "Invalid original controls";
    fail (what + ": " + problem.detail);
}

juce::var describeControl (const MiniPlugin::Parameter& control)
{
    // The object is returned inside a juce::var, which holds it by reference count.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", textOf (control.name.string, sizeof (control.name.string)));
    object->setProperty ("type", (int) control.type);
    // Floats are widened to double so the JSON writer prints them through its number path.
    object->setProperty ("min", (double) control.min);
    object->setProperty ("max", (double) control.max);
    object->setProperty ("initial", (double) control.initial);
    object->setProperty ("size", sizeOf (control.size));

    juce::Array<juce::var> options;
    // This runs only after the record has passed checkSound for every part but the groups, which
    // include the options.
    for (std::uint32_t i = 0; i < control.options.count; ++i)
        options.add (textOf (control.options.items[i].string, sizeof (control.options.items[i].string)));
    object->setProperty ("options", options);
    return object;
}

/** Adds the keys whose exports the sound has from one metadata field. */
void addMetadata (juce::DynamicObject& control, ProbeAnswer::Reader field, std::uint32_t present)
{
    // All six parts are read whatever the mask says, so the reader keeps to the field's layout.
    // The mask only decides which of them become properties.
    const auto key = field.text();
    const auto scope = field.text();
    const auto scopeStart = field.number();
    const auto scopeSize = field.number();
    const auto input = field.number();
    const auto canonical = field.number();

    if ((present & Fields::hasKey) != 0)
        control.setProperty ("key", key);
    if ((present & Fields::hasScope) != 0)
        control.setProperty ("scope", scope);
    if ((present & Fields::hasScopeStart) != 0)
        control.setProperty ("scopeStart", scopeStart);
    if ((present & Fields::hasScopeSize) != 0)
        control.setProperty ("scopeSize", scopeSize);
    // The probe sends input as a number; any non-zero value is stored as true.
    if ((present & Fields::hasInput) != 0)
        control.setProperty ("input", input != 0);
    if ((present & Fields::hasCanonical) != 0)
        control.setProperty ("canonical", canonical);
}

juce::Array<juce::var> describePresets (ProbeAnswer& answer)
{
    juce::Array<juce::var> presets;
    // The preset count field is optional; without it the sound has no presets.
    const auto* countField = answer.take (Fields::presetCount);
    if (countField == nullptr)
        return presets;

    const std::int32_t count = answer.read (*countField).number();
    // Negative counts and counts above Fields::maxPresets are refused before any preset field is
    // read.
    if (count < 0 || count > Fields::maxPresets)
        fail ("Invalid preset count: it declares " + juce::String (count) + " presets (at most "
              + juce::String (Fields::maxPresets) + ")");

    for (std::int32_t p = 0; p < count; ++p)
    {
        // Each preset is its own field: a name, a value count, and then that many floats.
        auto field = answer.read (answer.expect (Fields::preset));
        const auto name = field.text();
        const std::int32_t valueCount = field.number();
        if (valueCount < 0 || valueCount > Fields::maxPresetValues)
            fail ("Invalid preset value count: preset " + juce::String (p) + " declares " + juce::String (valueCount)
                  + " values (at most " + juce::String (Fields::maxPresetValues) + ")");

        juce::Array<juce::var> values;
        for (std::int32_t v = 0; v < valueCount; ++v)
        {
            const float value = field.real();
            // NaN and infinite preset values are refused here, since the JSON writer cannot write
            // them.
            if (! std::isfinite (value))
                fail ("Non-finite control metadata: preset " + juce::String (p) + " has a value that is not finite");
            values.add ((double) value);
        }

        auto* preset = new juce::DynamicObject();
        preset->setProperty ("name", name);
        preset->setProperty ("values", values);
        presets.add (preset);
    }

    return presets;
}

juce::var describeGroups (const MiniPlugin::Parameters& record)
{
    juce::Array<juce::var> groups;
    // This is only reached after any group problem has been refused, so groups.count has passed
    // checkSound.
    for (std::uint32_t i = 0; i < record.groups.count; ++i)
    {
        const auto& group = record.groups.items[i];
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", textOf (group.name.string, sizeof (group.name.string)));
        object->setProperty ("start", (juce::int64) group.start);
        object->setProperty ("length", (juce::int64) group.length);
        object->setProperty ("size", sizeOf (group.size));
        groups.add (object);
    }
    return groups;
}
} // namespace

juce::var probeMiniPlugin (const juce::File& binary, int timeoutMs)
{
    const auto path = binary.getFullPathName();
    // The OpenFile sits in an inner block, so the descriptor is closed as soon as run returns,
    // before the answer is read.
    Platform::LibraryProbe::Result probe;
    {
        const OpenFile file (binary);
        probe = Platform::LibraryProbe::run (file.descriptor, Platform::LibraryProbe::Mode::sound, timeoutMs);
    }

    // notRun means the probe never started, and its detail text gives the reason.
    if (probe.outcome == Platform::LibraryProbe::Outcome::notRun)
        fail (couldNotLoad + ": " + juce::String::fromUTF8 (probe.detail.c_str()));

    // Loading ended the probe, or did not finish: the library never got to its sound.
    bool loaded = false;
    // The cut handler chooses its message by progress. Before the "loaded" field has been read, a
    // cut is a load failure. After it, a cut is an instantiation failure that reports how the
    // probe ended, unless the probe's outcome was "loaded", in which case the answer itself was
    // cut short.
    ProbeAnswer answer (probe, [&] {
        if (! loaded)
            fail (couldNotLoad + ": " + howItEnded (probe, timeoutMs));
        if (probe.outcome != Platform::LibraryProbe::Outcome::loaded)
            fail (couldNotInstantiate + ": " + howItEnded (probe, timeoutMs));
        fail (couldNotInstantiate + ": the probe's answer was cut short");
    });

    // Any "/proc/self/fd/3" in the refusal text is replaced with the binary's path, so the message
    // names the file the user gave.
    if (const auto* refused = answer.take (Fields::refused))
        fail (couldNotLoad + ": "
              + juce::String::fromUTF8 (refused->bytes.data(), (int) refused->bytes.size())
                    .replace ("/proc/self/fd/3", path));

    answer.expect (Fields::loaded);
    // From here on, a missing field counts as an instantiation failure rather than a load failure.
    loaded = true;

    // A missing export can be reported before or after the ABI version field, so both spots are
    // checked.
    if (const auto* missing = answer.take (Fields::missing))
        fail ("Missing Sound ABI function: "
              + juce::String::fromUTF8 (missing->bytes.data(), (int) missing->bytes.size()));
    if (answer.read (answer.expect (Fields::abiVersion)).unsignedNumber() != MiniPlugin::ABI_VERSION)
        fail ("Unsupported mini-plugin ABI");
    if (const auto* missing = answer.take (Fields::missing))
        fail ("Missing Sound ABI function: "
              + juce::String::fromUTF8 (missing->bytes.data(), (int) missing->bytes.size()));

    // A bit mask of optional exports, tested field by field in addMetadata against the
    // Fields::has* bits.
    const std::uint32_t present = answer.read (answer.expect (Fields::optional)).unsignedNumber();
    if (answer.take (Fields::createdNothing) != nullptr)
        fail (couldNotInstantiate);
    answer.expect (Fields::created);

    // The record as the sound handed it out, checked as the Sound host checks it.
    const auto& recordField = answer.expect (Fields::controls);
    if (recordField.bytes.empty())
        fail ("Invalid original controls: it hands out no controls");
    // Made on the heap, since the record holds MAX_PARAMETERS items as well as the groups.
    auto record = std::make_unique<MiniPlugin::Parameters>();
    {
        auto field = answer.read (recordField);
        record->count = field.unsignedNumber();
        // At most MAX_PARAMETERS items are copied even when count claims more, while count keeps
        // the claimed value for checkSound to judge. Each bytes() call cuts the answer when the
        // field is shorter than asked.
        const auto sent = std::min (record->count, MiniPlugin::MAX_PARAMETERS);
        std::memcpy ((void*) record->items, field.bytes (sizeof (record->items[0]) * sent),
                     sizeof (record->items[0]) * sent);
        // The groups follow the items that were sent and are copied whole.
        std::memcpy ((void*) &record->groups, field.bytes (sizeof (record->groups)), sizeof (record->groups));
    }

    const auto problem = MiniPlugin::ControlRecords::checkSound (*record);
    // A group problem is held back until the fields before it have been read and checked, so
    // problems in controls, metadata, presets or channels are reported first.
    if (problem.found() && problem.part != Part::groups)
        refuse (problem);

    juce::Array<juce::var> controls;
    for (std::uint32_t i = 0; i < record->count; ++i)
        controls.add (describeControl (record->items[i]));

    // Metadata comes only when a metadataVersion field is present and non-zero. There is then one
    // controlMetadata field per control, in control order.
    if (const auto* version = answer.take (Fields::metadataVersion);
        version != nullptr && answer.read (*version).unsignedNumber() != 0)
        for (auto& control : controls)
            addMetadata (*control.getDynamicObject(), answer.read (answer.expect (Fields::controlMetadata)), present);

    const auto presets = describePresets (answer);

    const std::int32_t channels = answer.read (answer.expect (Fields::channels)).number();
    // Only one or two channels are accepted.
    if (channels != 1 && channels != 2)
        fail ("Unsupported Sound channel count: it has " + juce::String (channels) + " channels");

    // The groups come last, as the record's last part.
    if (problem.found())
        refuse (problem);

    // Both closing fields must follow, or the cut handler raises.
    answer.expect (Fields::destroyed);
    answer.expect (Fields::end);

    // The order the properties are set in does not matter once written, since toSortedJson sorts
    // keys.
    auto* metadata = new juce::DynamicObject();
    metadata->setProperty ("channels", channels);
    metadata->setProperty ("controls", controls);
    metadata->setProperty ("presets", presets);
    metadata->setProperty ("groups", describeGroups (*record));
    return metadata;
}

void inspectMiniPlugin (const juce::File& binary, const juce::File& output)
{
    // Called with only the binary, so probeMiniPlugin's default timeout applies.
    saveJsonAtomically (output, probeMiniPlugin (binary));
}
} // namespace Tarpo
