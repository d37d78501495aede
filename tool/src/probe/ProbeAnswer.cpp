/*
 * Keeps a cursor into the probe result's list of fields: take and expect move it forward one field
 * at a time, and a Reader walks the bytes inside one field. Every shortfall goes to cut, which
 * calls the handler and throws logic_error if the handler returns. Fields must therefore be read
 * in exactly the order the probe wrote them.
 */
#include "probe/ProbeAnswer.h"

#include "platform/SoundProbeFields.h"
#include "records/MiniPluginText.h"

#include <cstring>
#include <stdexcept>

namespace Tarpo
{
ProbeAnswer::ProbeAnswer (const Platform::LibraryProbe::Result& probe, std::function<void()> cutHandler)
    : result (probe), whenCut (std::move (cutHandler))
{}

const Platform::LibraryProbe::Field* ProbeAnswer::take (char tag)
{
    // Only the very next field can match. Fields are never skipped, and past the end the result is
    // null.
    if (next >= result.fields.size() || result.fields[next].tag != tag)
        return nullptr;
    return &result.fields[next++];
}

const Platform::LibraryProbe::Field& ProbeAnswer::expect (char tag)
{
    if (const auto* field = take (tag))
        return *field;
    // cut never returns, so expect needs no return on this path.
    cut();
}

void ProbeAnswer::cut() const
{
    whenCut();
    // whenCut raises; this keeps a handler that forgot to from reading on.
    throw std::logic_error ("the probe's answer was cut short");
}

const char* ProbeAnswer::Reader::bytes (std::size_t size)
{
    // The remaining bytes are compared with size instead of computing at + size, which cannot
    // overflow. For example, with 3 bytes left a 4-byte read cuts.
    if (from.bytes.size() - at < size)
        owner.cut();
    const char* start = from.bytes.data() + at;
    at += size;
    return start;
}

std::uint32_t ProbeAnswer::Reader::unsignedNumber()
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes (4));
    // The bytes are put together as little-endian whatever the host's order: 01 00 00 00 gives 1.
    return (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
}

float ProbeAnswer::Reader::real()
{
    const std::uint32_t bits = unsignedNumber();
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String ProbeAnswer::Reader::text()
{
    const std::uint32_t length = unsignedNumber();
    // The length is bounded by maxText before any of the text's bytes are read.
    if (length > Platform::SoundProbeFields::maxText)
        owner.cut();
    return MiniPlugin::MiniPluginText::toString (bytes (length), length);
}
} // namespace Tarpo
