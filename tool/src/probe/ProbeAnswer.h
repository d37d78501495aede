// Reads the library probe's Sound answer field by field, in the order the probe writes
// them. The answer comes from our own probe program, but what it carries comes from the
// sound: every read is bounded by its field, and a field that is short or missing is a
// failure, never a read past its end.
#pragma once

#include "platform/LibraryProbe.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Tarpo
{
class ProbeAnswer
{
public:
    /** whenCut is called (and must raise) when a field is missing or short. */
    ProbeAnswer (const Platform::LibraryProbe::Result& probe, std::function<void()> whenCut);

    /** The next field when it has this tag (and moves past it), else null. */
    const Platform::LibraryProbe::Field* take (char tag);

    /** take() of a field that must come next; whenCut when it does not. */
    const Platform::LibraryProbe::Field& expect (char tag);

    /** Reads the parts of one field in order. */
    class Reader
    {
    public:
        Reader (const Platform::LibraryProbe::Field& field, const ProbeAnswer& answer) : from (field), owner (answer) {}

        std::uint32_t unsignedNumber();
        std::int32_t number() { return (std::int32_t) unsignedNumber(); }
        float real();
        /** A text the sound handed out, as UTF-8 with every bad byte replaced. */
        juce::String text();
        /** The next size bytes. */
        const char* bytes (std::size_t size);

    private:
        const Platform::LibraryProbe::Field& from;
        const ProbeAnswer& owner;
        std::size_t at = 0;
    };

    Reader read (const Platform::LibraryProbe::Field& field) const { return Reader (field, *this); }

private:
    [[noreturn]] void cut() const;

    const Platform::LibraryProbe::Result& result;
    std::function<void()> whenCut;
    std::size_t next = 0;
};
} // namespace Tarpo
