// Writes the section finder's seed inputs into the folder given as the only argument: a
// small capsule in the source section and a marker in the marker section of each format the
// finder reads, each file behind the first byte that SectionFinderFuzzer.cpp reads.
#include "tool/capsule/SourceCapsule.h"

#include "../SectionImages.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace
{
using namespace SectionImages;

// Prefixes the byte the fuzzer reads to pick the section: 0 for the source section, 1 for the
// marker section.
void writeSeed (const juce::File& file, char form, const std::string& bytes)
{
    const auto seed = std::string (1, form) + bytes;

    if (! file.replaceWithData (seed.data(), seed.size()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

// Wraps a short payload in a capsule with makeSourceCapsule and appends one NUL byte after it; the
// payload itself is never unpacked.
std::string smallCapsule()
{
    const std::string payload = "PK\x03\x04 a payload the finder never opens";
    const auto capsule = Tarpo::makeSourceCapsule ({ (const std::uint8_t*) payload.data(), payload.size() });
    return std::string ((const char*) capsule.getData(), capsule.getSize()) + '\0';
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: section_seeds <corpus folder>\n", stderr);
        return 2;
    }

    try
    {
        const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

        if (! corpus.createDirectory())
            throw std::runtime_error ("cannot create the seed folder");

        const auto capsule = smallCapsule();
        // The explicit length keeps the two trailing NULs: the 13 characters of the JSON plus 2
        // give 15, where a plain C string would stop at the first NUL.
        const std::string marker ("{\"session\":1}\0\0", 15);
        // Each image carries a code section beside the source and marker sections; the Mach-O
        // images use their own section names for the same three parts.
        const std::vector<Section> sections { { ".text", "\x90\x90\xc3" }, { ".vsrc", capsule }, { ".vmark", marker } };
        const std::vector<Section> machOSections { { "__text", "\x90\x90\xc3" },
                                                   { "__source", capsule },
                                                   { "__marker", marker } };
        // Judging by the names below, the options pair reads as 64-bit then big-endian, so this
        // thin image is 64-bit little-endian and is reused inside both universal images.
        const auto thin = MachO::image (machOSections, { true, false });

        const std::pair<const char*, std::string> images[] {
            { "elf", Elf::image (sections) },
            { "pe", Pe::image (sections, 64) },
            { "macho64le", thin },
            { "macho64be", MachO::image (machOSections, { true, true }) },
            { "macho32le", MachO::image (machOSections, { false, false }) },
            { "macho32be", MachO::image (machOSections, { false, true }) },
            { "fat",
              Universal::image ({ { thin }, { MachO::image (machOSections, { false, true }), 7, 3 } },
                                { false, true }) },
            { "fat64le", Universal::image ({ { thin } }, { true, false }) },
        };

        // Every image is written once per form byte, so both sections are searched in each format:
        // 8 images give 16 seeds.
        for (auto& [name, image] : images)
        {
            writeSeed (corpus.getChildFile (juce::String (name) + "-source"), 0, image);
            writeSeed (corpus.getChildFile (juce::String (name) + "-marker"), 1, image);
        }

        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "section_seeds: %s\n", error.what());
        return 1;
    }
}
