// Writes the fuzzer's seed inputs into the folder given as the only argument: a small
// project packed by the tool's own packer, once as a payload and once as a whole capsule,
// each behind the first byte that CapsuleFuzzer.cpp reads.
#include "tool/capsule/CapsulePacker.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/files/ScopeGuards.h"

#include <cstdio>
#include <exception>

namespace
{
// The leading byte is the form the fuzzer reads first (0 for a payload, 1 for a whole capsule); a
// failed write throws, which makes main return 1.
void writeSeed (const juce::File& file, std::uint8_t form, Tarpo::ByteView bytes)
{
    juce::MemoryOutputStream seed;
    seed.writeByte ((char) form);
    seed.write (bytes.data(), bytes.size());

    if (! file.replaceWithData (seed.getData(), seed.getDataSize()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

// Lays out a project, an SDK header and a staging folder under the given folder, then packs them
// with the tool's own packer.
juce::MemoryBlock packSmallProject (const juce::File& folder)
{
    const auto project = folder.getChildFile ("project"), sdk = folder.getChildFile ("sdk");
    const auto root = folder.getChildFile ("stage");
    root.createDirectory();

    // The files give the archive a nested folder, an empty file and a non-ASCII UTF-8 path; that
    // literal is split before "e.h" so the last hex escape does not absorb the following "e",
    // which is itself a hex digit.
    const char* files[][2] {
        { "MySound.v", "struct MySound : Sound { Parameter gain { \"Gain\", 0.0, 1.0, 0.5 }; };\n" },
        { "helpers/VSoundUtils.h", "#pragma once\ninline float half (float x) { return x * 0.5f; }\n" },
        { "notes/empty.txt", "" },
        { "Kl\xc3\xa4nge/Gr\xc3\xbc\xc3\x9f"
          "e.h",
          "// non-ASCII\n" },
    };

    for (auto& [path, text] : files)
    {
        // Paths are decoded as UTF-8 so the non-ASCII name reaches the file system intact.
        const auto file = project.getChildFile (juce::String::fromUTF8 (path));
        // The parent folder is made first so nested paths such as helpers/ and notes/ exist before
        // their files are written.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    sdk.getChildFile ("vemra.h").create();
    sdk.getChildFile ("vemra.h").replaceWithText ("#pragma once\nnamespace vemra { struct Sound {}; }\n");

    // The manifest object is owned by the var below through JUCE's reference counting once it is
    // wrapped.
    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("format", 1);
    manifest->setProperty ("name", "MySound");
    manifest->setProperty ("entry", "MySound.v");
    manifest->setProperty ("kind", "sound");
    manifest->setProperty ("mode", "vemra");
    manifest->setProperty ("projectId", "0123456789abcdef0123456789abcdef");
    manifest->setProperty ("compilerOptions", juce::Array<juce::var> { "-O2" });
    juce::var manifestValue (manifest);

    return Tarpo::packSourceCapsule (root, project, sdk, manifestValue);
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 marks a usage error, 1 any failure while building or writing the seeds.
    if (argc != 2)
    {
        std::fputs ("usage: capsule_seeds <corpus folder>\n", stderr);
        return 2;
    }

    try
    {
        // A relative corpus folder resolves against the current working directory.
        const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        const auto work =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vemra-seeds", "");
        const Tarpo::TreeGuard removeWork (work);

        if (! corpus.createDirectory() || ! work.createDirectory())
            throw std::runtime_error ("cannot create the seed folders");

        const auto capsule = packSmallProject (work);
        // The packed capsule goes through the same check the fuzzer applies, so both seeds start
        // from a capsule that verifies, and the payload seed is taken from that verified capsule.
        const auto verified = Tarpo::verifySourceCapsule (Tarpo::viewOf (capsule));
        writeSeed (corpus.getChildFile ("payload"), 0, Tarpo::getCapsulePayload (verified));
        writeSeed (corpus.getChildFile ("capsule"), 1, verified);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "capsule_seeds: %s\n", error.what());
        return 1;
    }
}
