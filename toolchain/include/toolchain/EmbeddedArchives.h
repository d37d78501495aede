// The SDK and toolchain archives that are built into this module.
#pragma once

#include "toolchain/PackedArchive.h"

namespace Toolchain::EmbeddedArchives
{
/** The SDK archive "vemra.zip": include/ (the SDK headers) and src/ (templates and
    examples). Hashed once, on first use. */
const PackedArchive& sdk();

/** The toolchain archive: the programs unpacked into the data folder. Hashed once, on
    first use. */
const PackedArchive& toolchain();
} // namespace Toolchain::EmbeddedArchives
