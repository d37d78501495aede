/*
 * Exposes the two zip archives that are linked into the binary as byte ranges. Each is wrapped
 * once in a PackedArchive, whose size is the distance between the range's start and end symbols.
 */
#include "toolchain/EmbeddedArchives.h"

// Defined by the generated assembly of belmor_toolchain_archives (.incbin).
extern "C"
{
    __attribute__ ((visibility ("hidden"))) extern const char vemra_sdk_archive_start[];
    __attribute__ ((visibility ("hidden"))) extern const char vemra_sdk_archive_end[];
    __attribute__ ((visibility ("hidden"))) extern const char vemra_toolchain_archive_start[];
    __attribute__ ((visibility ("hidden"))) extern const char vemra_toolchain_archive_end[];
}

namespace Toolchain::EmbeddedArchives
{
const PackedArchive& sdk()
{
    // The function-local static is built on the first call only, so its SHA-256 hash is computed
    // once and every caller shares one object.
    static const PackedArchive archive ("vemra.zip", vemra_sdk_archive_start,
                                        (size_t) (vemra_sdk_archive_end - vemra_sdk_archive_start));
    return archive;
}

const PackedArchive& toolchain()
{
    static const PackedArchive archive ("toolchain.zip", vemra_toolchain_archive_start,
                                        (size_t) (vemra_toolchain_archive_end - vemra_toolchain_archive_start));
    return archive;
}
} // namespace Toolchain::EmbeddedArchives
