#include "engine/hosts/HostControls.h"

#include "records/ControlRecords.h"
#include "records/MiniPluginText.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace Engine
{
/** The current shape, held against being rewritten while it is read. */
class HostControls::Reading
{
public:
    explicit Reading (const HostControls& owner) noexcept : controls (owner)
    {
        // A load that makes the other shape current between the two reads sends us round
        // again: we only ever stay inside the shape that was current when we entered it.
        for (;;)
        {
            index = controls.current.load();
            controls.readers[(size_t) index].fetch_add (1);
            if (controls.current.load() == index)
                break;
            controls.readers[(size_t) index].fetch_sub (1);
        }
    }

    ~Reading() { controls.readers[(size_t) index].fetch_sub (1); }

    Reading (const Reading&) = delete;
    Reading& operator= (const Reading&) = delete;

    const MiniPlugin::Parameters& shape() const noexcept { return *controls.shapes[(size_t) index]; }

    const MiniPlugin::Parameter* find (int control) const noexcept
    {
        const auto& records = shape();
        return control >= 0 && (std::uint32_t) control < records.count ? &records.items[control] : nullptr;
    }

private:
    const HostControls& controls;
    int index = 0;
};

HostControls::HostControls()
    : shapes { std::make_unique<MiniPlugin::Parameters>(), std::make_unique<MiniPlugin::Parameters>() }
{}

HostControls::~HostControls() = default;

int HostControls::size() const noexcept
{
    if (! isLoaded())
        return 0;

    const Reading reading (*this);
    return (int) reading.shape().count;
}

float HostControls::get (int index, bool normalised) const noexcept
{
    if (! isLoaded())
        return 0.0f;

    const Reading reading (*this);
    const auto* control = reading.find (index);
    if (control == nullptr)
        return 0.0f;

    const float value = values[(size_t) index].load();
    return normalised ? control->normalise (value) : value;
}

float HostControls::clamp (int index, float value) const noexcept
{
    const Reading reading (*this);
    const auto* control = reading.find (index);
    return control != nullptr ? MiniPlugin::ControlRecords::clamp (*control, value) : value;
}

bool HostControls::set (int index, float value, bool normalised, float* stored, float* previous) noexcept
{
    if (! std::isfinite (value))
        return false;

    // The value is stored while the shape it was clamped to is still held, so that a load,
    // once the old shape's readers have left, meets no late value from the old range.
    const Reading reading (*this);
    const auto* control = reading.find (index);
    if (control == nullptr)
        return false;

    const float updated = MiniPlugin::ControlRecords::clamp (
        *control, normalised ? control->min + control->range() * value : value);
    if (stored != nullptr)
        *stored = updated;

    const float before = values[(size_t) index].exchange (updated);
    if (previous != nullptr)
        *previous = before;
    return before != updated;
}

bool HostControls::replaceIfUnchanged (int index, float expected, float replacement) noexcept
{
    return values[(size_t) index].compare_exchange_strong (expected, replacement);
}

juce::String HostControls::name (int index) const
{
    if (! isLoaded())
        return {};

    decltype (MiniPlugin::Parameter::name) copy;
    {
        const Reading reading (*this);
        const auto* control = reading.find (index);
        if (control == nullptr)
            return {};
        copy = control->name;
    }

    return MiniPlugin::MiniPluginText::toString (copy.string, sizeof (copy.string));
}

bool HostControls::copyTo (MiniPlugin::Parameters& into) const noexcept
{
    into.count = 0;
    into.groups.count = 0;
    if (! isLoaded())
        return false;

    const Reading reading (*this);
    const auto& shape = reading.shape();
    std::copy_n (shape.items, shape.count, into.items);
    into.groups = shape.groups;
    into.count = shape.count;

    for (std::uint32_t i = 0; i < into.count; ++i)
        into.items[i].value = values[i].load();

    return true;
}

void HostControls::adopt (const MiniPlugin::Parameters& records, bool keepValues)
{
    prepare (records);
    commit (keepValues);
    settle();
}

void HostControls::prepare (const MiniPlugin::Parameters& records)
{
    const int next = 1 - current.load();

    // The readers still inside the shape we are about to write entered it before the last
    // load made the other one current; each reads a few fields, so this wait is short.
    waitForReaders (next);

    auto& fresh = *shapes[(size_t) next];
    const auto count = std::min<std::uint32_t> (records.count, MiniPlugin::MAX_PARAMETERS);
    std::copy_n (records.items, count, fresh.items);
    fresh.groups = records.groups;
    fresh.count = count;
}

void HostControls::commit (bool keepValues) noexcept
{
    const int previous = current.load();
    const int next = 1 - previous;
    const auto& kept = *shapes[(size_t) previous];
    const auto& fresh = *shapes[(size_t) next];

    for (std::uint32_t i = 0; i < fresh.count; ++i)
    {
        const auto& now = fresh.items[i];

        // A kept value is left where it is, never written back: automation may store a
        // newer one for the same control at any moment, and that one must survive too.
        if (keepValues && i < kept.count)
        {
            const auto& before = kept.items[i];
            const float keptValue = values[i].load();
            if (before.name == now.name && before.initial == now.initial && before.type == now.type
                && before.options.count == now.options.count && keptValue >= now.min && keptValue <= now.max)
                continue;
        }

        values[i].store (now.value);
    }

    current.store (next);
}

void HostControls::settle()
{
    const int now = current.load();
    const auto& fresh = *shapes[(size_t) now];

    // A value stored meanwhile through the old shape lies in the old range; once nobody
    // stores through it any more, every value is brought into its control's new range.
    waitForReaders (1 - now);
    for (std::uint32_t i = 0; i < fresh.count; ++i)
    {
        float value = values[i].load();
        while (! values[i].compare_exchange_weak (value, MiniPlugin::ControlRecords::clamp (fresh.items[i], value)))
        {}
    }

    loaded.store (true);
    generation.fetch_add (1);
}

void HostControls::waitForReaders (int shape) const noexcept
{
    while (readers[(size_t) shape].load() != 0)
        std::this_thread::yield();
}

void HostControls::unload() noexcept
{
    loaded.store (false);
    generation.fetch_add (1);
}
} // namespace Engine
