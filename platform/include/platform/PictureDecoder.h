// Decoding the pictures users and mini-plugins hand over (a project's background, a
// mini-plugin's background). Their bytes may be damaged or hostile, and the image readers
// JUCE brings crash on damaged PNG and JPEG data with Debian's libraries (an error callback
// that returns where libpng needs it to jump, a division by zero on a cut JPEG). This drives
// libpng and libjpeg directly with their error contracts kept, and refuses a picture larger
// than the caller allows before anything of its size is allocated.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
/** Pixels as blue, green, red, alpha bytes in rows from the top, alpha not premultiplied. */
struct DecodedPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;

    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
};

class PictureDecoder
{
public:
    /** Pictures wider or taller than maxSide pixels are refused. */
    explicit PictureDecoder (int maxSide) noexcept : maxSide (maxSide) {}

    /** The PNG or JPEG picture in the bytes; fails with the reason when the bytes are
        neither, are damaged or cut short (any warning counts), or the picture is larger
        than allowed. No byte sequence makes it crash or write out of bounds. */
    Result<DecodedPicture> decode (const void* data, std::size_t size) const;

    static bool isPng (const void* data, std::size_t size) noexcept;
    static bool isJpeg (const void* data, std::size_t size) noexcept;

private:
    Result<DecodedPicture> decodePng (const void* data, std::size_t size) const;
    Result<DecodedPicture> decodeJpeg (const void* data, std::size_t size) const;
    Result<void> checkSize (std::uint64_t width, std::uint64_t height) const;

    int maxSide;
};
} // namespace Platform
