// Small pictures written by Debian's libpng and libjpeg, for the decoder's tests and the
// fuzz target's seeds, and the damage done to them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace PictureFiles
{
/** A width x height picture of one colour (blue, green, red, alpha) with a white square of 16
    pixels (one JPEG block) at the top left, so a decoder that flips or shifts rows is caught. */
inline std::vector<std::uint8_t> pixelsOf (int width, int height, std::uint32_t bgra)
{
    std::vector<std::uint8_t> pixels ((size_t) width * (size_t) height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy (&pixels[i], &bgra, 4);
    for (int y = 0; y < std::min (height, 16); ++y)
        std::memset (&pixels[(size_t) y * (size_t) width * 4], 0xff, (size_t) std::min (width, 16) * 4);
    return pixels;
}

inline std::string png (int width, int height, std::uint32_t bgra)
{
    const auto pixels = pixelsOf (width, height, bgra);
    png_image image;
    std::memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32) width;
    image.height = (png_uint_32) height;
    image.format = PNG_FORMAT_BGRA;

    png_alloc_size_t size = 0;
    png_image_write_to_memory (&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes (size, '\0');
    if (! png_image_write_to_memory (&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    bytes.resize (size);
    return bytes;
}

inline std::string jpeg (int width, int height, std::uint32_t bgra, bool progressive = false)
{
    const auto pixels = pixelsOf (width, height, bgra);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        auto* row = const_cast<JSAMPROW> (pixels.data() + (size_t) info.next_scanline * (size_t) width * 4);
        jpeg_write_scanlines (&info, &row, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    std::string bytes (reinterpret_cast<const char*> (buffer), size);
    std::free (buffer);
    return bytes;
}

inline std::uint32_t crc32Of (const std::string& bytes, size_t start, size_t length)
{
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = start; i < start + length; ++i)
    {
        crc ^= (std::uint8_t) bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian32 (std::string& bytes, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (char) (value >> (24 - 8 * i));
}

/** The PNG with its header's width, height and bit depth replaced and the header's CRC
    made right again, so only the values are wrong. */
inline std::string withHeader (std::string png, std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 8)
{
    putBigEndian32 (png, 16, width);
    putBigEndian32 (png, 20, height);
    png[24] = (char) bitDepth;
    putBigEndian32 (png, 29, crc32Of (png, 12, 17));
    return png;
}

/** The JPEG with the size in its first start-of-frame marker replaced. */
inline std::string withFrameSize (std::string jpeg, std::uint16_t width, std::uint16_t height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if ((std::uint8_t) jpeg[i] == 0xff
            && ((std::uint8_t) jpeg[i + 1] == 0xc0 || (std::uint8_t) jpeg[i + 1] == 0xc2))
        {
            jpeg[i + 5] = (char) (height >> 8), jpeg[i + 6] = (char) height;
            jpeg[i + 7] = (char) (width >> 8), jpeg[i + 8] = (char) width;
            break;
        }
    return jpeg;
}

inline std::string flipped (std::string bytes, size_t at)
{
    bytes[at] = (char) (bytes[at] ^ 0x5a);
    return bytes;
}
} // namespace PictureFiles
