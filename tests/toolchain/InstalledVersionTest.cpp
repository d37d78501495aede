// Reading the installed SDK's version from its DSP library header.
#include "toolchain/Folders.h"
#include "toolchain/InstalledVersion.h"
#include "toolchain/fixtures/TemporaryHome.h"
#include "toolchain/fixtures/TestArchive.h"

#include <gtest/gtest.h>

namespace
{
TEST (InstalledVersion, IsReadFromTheVersionLineOfTheHeader)
{
    // The first three components are packed one per byte with the first in the lowest byte, so
    // {0,7,15} gives 0x000f0700 and {12,0,255} gives 0x00ff000c. The fourth item may be any token
    // and spacing is free. Three or five items, a missing closing brace, a typed declaration or
    // empty text give 0.
    const struct
    {
        const char* header;
        juce::uint32 expected;
    } cases[] = {
        { "static constexpr version = { 0, 7, 15, VEMRA_DEBUG };", 0x000f0700 },
        { "// vemra.h\nstatic constexpr version = {1,2,3,0};\n", 0x00030201 },
        { "static constexpr version = {   12 ,  0, 255, x }", 0x00ff000c },
        { "static constexpr version = { 0, 7, 15 };", 0 },
        { "static constexpr version = { 0, 7, 15, 1, 2 };", 0 },
        { "static constexpr version = { 0, 7, 15, 1", 0 },
        { "static constexpr int version[] = { 0, 7, 15, 1 };", 0 },
        { "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        EXPECT_EQ (Toolchain::parseInstalledVersion (c.header), c.expected);
    }
}

TEST (InstalledVersion, ComesFromTheHeaderInTheDataFolderAndIsZeroWithoutIt)
{
    TestSupport::TemporaryHome home;
    // A fresh home has no header, so the version reads as 0.
    EXPECT_EQ (Toolchain::readInstalledVersion(), 0u);

    const auto header = Toolchain::getSdkIncludeFolder().getChildFile ("vemra.h").getFullPathName().toStdString();
    // Only the version line counts, even when it sits inside a namespace.
    TestSupport::writeTextFile (header,
                                "namespace vemra {\n    static constexpr version = { 0, 7, 15, VEMRA_DEBUG };\n}\n");

    EXPECT_EQ (Toolchain::readInstalledVersion(), 0x000f0700u);
}
} // namespace
