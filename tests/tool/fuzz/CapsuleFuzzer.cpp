// libFuzzer entry for the source capsule reader: header checks, the archive, its entries
// and the manifest. Every input must end in a returned result or one of the reader's
// errors; a crash, a sanitizer report or a leak is a finding.
#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // The first byte says what the rest is. Even: a payload, given a valid header here so
    // that mutations reach the archive reader instead of stopping at the checksum. Odd: a
    // whole capsule file as it would be read from disk.
    const Tarpo::ByteView rest (data + 1, size - 1);

    try
    {
        if ((data[0] & 1) != 0)
        {
            Tarpo::unpackSourceCapsule (Tarpo::verifySourceCapsule (rest));
            return 0;
        }

        if (rest.size() > Tarpo::maximumCapsulePayloadSize)
            return 0;

        const auto capsule = Tarpo::makeSourceCapsule (rest);
        Tarpo::unpackSourceCapsule (Tarpo::verifySourceCapsule (Tarpo::viewOf (capsule)));
    }
    catch (const std::runtime_error&)
    {}

    return 0;
}
