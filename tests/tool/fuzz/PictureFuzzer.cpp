// libFuzzer entry for the picture decoder: every input must end in a picture whose pixels
// fill exactly its size within the allowed sides, or in no picture with a reason; a crash, a
// sanitizer report or a leak is a finding.
#include "platform/PictureDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // A small limit keeps each run fast; the size checks are the same at any limit.
    constexpr int maxSide = 512;
    const Platform::PictureDecoder decoder (maxSide);

    const auto decoded = decoder.decode (data, size);
    if (! decoded)
    {
        if (decoded.error().empty())
            std::abort();
        return 0;
    }

    const auto& picture = decoded.value();
    if (picture.isEmpty() || picture.width > maxSide || picture.height > maxSide
        || picture.bgra.size() != (size_t) picture.width * (size_t) picture.height * 4)
        std::abort();

    return 0;
}
