// FNV-1a written from its definition, for tests that check the product's hashes of composed
// texts; the published vectors of each width anchor it.
#pragma once

#include <string_view>

namespace TestSupport
{
template <typename Hash>
Hash referenceFnv1a (std::string_view bytes, Hash offsetBasis, Hash prime)
{
    Hash h = offsetBasis;
    for (unsigned char c : bytes)
        h = Hash ((h ^ c) * prime);
    return h;
}
} // namespace TestSupport
