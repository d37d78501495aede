// libFuzzer entry for the section finder: ELF, PE, Mach-O and universal headers. Every input
// must end in a section that lies inside the input, or in one of the finder's errors; a
// crash, a sanitizer report, a leak or a section outside the input is a finding.
#include "tool/capsule/BinarySection.h"
#include "tool/capsule/SectionNames.h"
#include "tool/capsule/SourceCapsule.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // The first byte picks the section (even: the source, odd: the marker); the rest is the file.
    const Tarpo::ByteView file (data + 1, size - 1);
    const auto name = (data[0] & 1) != 0 ? Tarpo::markerSectionName : Tarpo::sourceSectionName;

    try
    {
        const auto section = Tarpo::findBinarySection (file, name);

        if (! section.empty()
            && (section.data() < file.data() || section.data() + section.size() > file.data() + file.size()))
            std::abort();

        Tarpo::verifySourceCapsule (section);
    }
    catch (const std::runtime_error&)
    {}

    return 0;
}
