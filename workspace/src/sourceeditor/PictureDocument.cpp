/*
 * Turns a picture document (text whose first line starts with pictureDocumentMarker) into an
 * image. The text is stripped of quotes, line breaks, backslashes and a "#define BACKGROUND "
 * prefix, and the rest is decoded as base64. The width and height are then read from a PNG, JPEG
 * or GIF header, and sizes outside 1 to maxPictureSide are rejected before
 * Engine::PictureImage::decode runs.
 */
#include "workspace/sourceeditor/PictureDocument.h"

#include "engine/feed/PictureImage.h"

namespace Code
{
namespace
{
int bigEndian16 (const juce::uint8* p) noexcept { return (p[0] << 8) | p[1]; }

juce::int64 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::int64) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool readPngSize (const juce::uint8* p, size_t size, int& width, int& height)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // Needs 24 bytes: the 8-byte signature, then the first chunk with its type at offset 12, width
    // at 16 and height at 20. Values that do not fit in an int are rejected.
    if (size < 24 || std::memcmp (p, signature, sizeof (signature)) != 0 || std::memcmp (p + 12, "IHDR", 4) != 0)
        return false;

    const auto w = bigEndian32 (p + 16), h = bigEndian32 (p + 20);
    if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
        return false;

    width = (int) w;
    height = (int) h;
    return true;
}

bool readGifSize (const juce::uint8* p, size_t size, int& width, int& height)
{
    if (size < 10 || std::memcmp (p, "GIF8", 4) != 0)
        return false;

    // GIF stores 16-bit little-endian sizes; bytes 0x40 0x01 at offset 6 give a width of 320.
    width = p[6] | (p[7] << 8);
    height = p[8] | (p[9] << 8);
    return true;
}

bool isStartOfFrame (juce::uint8 marker) noexcept
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool readJpegSize (const juce::uint8* p, size_t size, int& width, int& height)
{
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;

    size_t i = 2;
    // Each segment is a 0xff marker followed by a big-endian length that counts its own two bytes,
    // so the next marker is at i + 2 + length.
    while (i + 4 <= size)
    {
        if (p[i] != 0xff)
            return false;

        const auto marker = p[i + 1];
        if (marker == 0xff)
        {
            ++i; // fill byte
            continue;
        }
        // These markers carry no length field, so only the two marker bytes are skipped.
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            i += 2;
            continue;
        }

        const auto length = (size_t) bigEndian16 (p + i + 2);
        // A length below 2 could not even cover its own field.
        if (length < 2)
            return false;

        if (isStartOfFrame (marker))
        {
            if (i + 9 > size)
                return false;
            // In a start-of-frame segment the height is at i + 5 and the width at i + 7; height
            // bytes 0x01 0xe0 give 480.
            height = bigEndian16 (p + i + 5);
            width = bigEndian16 (p + i + 7);
            return true;
        }
        i += 2 + length;
    }
    return false;
}
} // namespace

bool isPictureDocument (const juce::String& firstLine) { return firstLine.startsWith (pictureDocumentMarker); }

bool readPictureSize (const void* data, size_t size, int& width, int& height)
{
    const auto* p = static_cast<const juce::uint8*> (data);
    // The formats are tried in the order PNG, JPEG, GIF, and the first one that recognises the
    // header sets the size.
    return readPngSize (p, size, width, height) || readJpegSize (p, size, width, height)
        || readGifSize (p, size, width, height);
}

juce::Image decodePictureDocument (const juce::String& text)
{
    const auto base64 = text.removeCharacters ("\"\n\r\\").replace ("#define BACKGROUND ", "");

    juce::MemoryOutputStream bytes;
    if (! juce::Base64::convertFromBase64 (bytes, base64) || bytes.getDataSize() < 5)
        return {};

    int width = 0, height = 0;
    // A zero or negative size, or one larger than maxPictureSide, gives an empty image instead of
    // calling the decoder.
    if (! readPictureSize (bytes.getData(), bytes.getDataSize(), width, height) || width <= 0 || height <= 0
        || width > maxPictureSide || height > maxPictureSide)
        return {};

    // The decoder holds the size to the cap again, so a header that understated it does not
    // get past either.
    return Engine::PictureImage::decode (bytes.getData(), bytes.getDataSize(), maxPictureSide);
}
} // namespace Code
