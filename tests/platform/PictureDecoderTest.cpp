/*
 * Feeds Platform::PictureDecoder bytes produced by the PictureFiles helpers and checks what comes
 * back: for good PNG and JPEG input, a BGRA buffer of width × height × 4 bytes with the right
 * colours; for damaged or oversized input, a failure that carries a message. The decoder is built
 * with 4096, and the cases show that a width of 4096 is accepted while 4097 is refused. Colours
 * are read back as little-endian 32-bit words and compared channel by channel, with some tolerance
 * for lossy JPEG.
 */
#include "platform/PictureDecoder.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
constexpr std::uint32_t teal = 0xff'20'80'40; // alpha, red, green, blue as one little-endian word

// Reads the four bytes at the row-major offset (y × width + x) × 4; for x 36, y 20 and width 37
// that is 776 × 4 = 3104.
std::uint32_t pixelAt (const Platform::DecodedPicture& picture, int x, int y)
{
    std::uint32_t pixel = 0;
    std::memcpy (&pixel, picture.bgra.data() + ((size_t) y * (size_t) picture.width + (size_t) x) * 4, 4);
    return pixel;
}

// Compares each of the four 8-bit channels on its own, so one channel that is off by more than the
// tolerance fails the whole pixel.
bool isNear (std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

// The seed makes the bytes the same on every run; the prefix is kept, and each generated number
// adds only its low byte until the string reaches count.
std::string randomBytes (size_t count, unsigned seed, const std::string& start = {})
{
    std::mt19937 random (seed);
    std::string bytes = start;
    while (bytes.size() < count)
        bytes += (char) random();
    return bytes;
}
} // namespace

TEST (PictureDecoder, ValidPngAndJpegPicturesDecodeToTheirSizeAndColours)
{
    const Platform::PictureDecoder decoder (4096);
    struct Case
    {
        const char* what;
        std::string bytes;
        int tolerance;
    };
    // The JPEG cases allow up to 6 per channel because JPEG is lossy; the PNG cases must match
    // exactly.
    const Case cases[] = {
        { "a PNG", PictureFiles::png (37, 21, teal), 0 },
        { "a JPEG", PictureFiles::jpeg (37, 21, teal), 6 },
        { "a progressive JPEG", PictureFiles::jpeg (37, 21, teal, true), 6 },
        { "a PNG as large as allowed", PictureFiles::png (4096, 3, teal), 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto decoded = decoder.decode (c.bytes.data(), c.bytes.size());
        ASSERT_TRUE (decoded) << decoded.error();
        const auto& picture = decoded.value();
        ASSERT_FALSE (picture.isEmpty());
        EXPECT_EQ (picture.bgra.size(), (size_t) picture.width * (size_t) picture.height * 4);
        // The bottom-right and middle pixels lie outside the white square and the top-left pixel
        // lies inside it, so rows that were flipped or shifted would fail one of these checks.
        EXPECT_TRUE (isNear (pixelAt (picture, picture.width - 1, picture.height - 1), teal, c.tolerance))
            << std::hex << pixelAt (picture, picture.width - 1, picture.height - 1);
        EXPECT_TRUE (isNear (pixelAt (picture, picture.width / 2, picture.height / 2), teal, c.tolerance));
        EXPECT_TRUE (isNear (pixelAt (picture, 0, 0), 0xffffffff, c.tolerance)) << "the top left is white";
    }

    // The loop only checks that the buffer fits width × height, so the exact size of 37 × 21 is
    // checked here.
    const auto png = PictureFiles::png (37, 21, teal);
    const auto picture = decoder.decode (png.data(), png.size());
    ASSERT_TRUE (picture) << picture.error();
    EXPECT_EQ (picture.value().width, 37);
    EXPECT_EQ (picture.value().height, 21);
}

TEST (PictureDecoder, DamagedOrOversizedFilesDecodeToNoPictureWithAReason)
{
    const Platform::PictureDecoder decoder (4096);
    const auto png = PictureFiles::png (64, 48, teal);
    const auto jpeg = PictureFiles::jpeg (64, 48, teal);
    const auto progressive = PictureFiles::jpeg (64, 48, teal, true);

    struct Case
    {
        std::string what;
        std::string bytes;
    };
    // Every case must fail; the cases cover truncation, random bytes after a valid start, values
    // made wrong behind a correct CRC, and dimensions over the limit.
    std::vector<Case> cases = {
        { "nothing", "" },
        { "random bytes", randomBytes (4096, 1) },
        { "random bytes behind a PNG signature", randomBytes (4096, 2, png.substr (0, 8)) },
        { "random bytes behind a PNG header", randomBytes (4096, 3, png.substr (0, 33)) },
        { "random bytes behind a JPEG start", randomBytes (4096, 4, jpeg.substr (0, 3)) },
        { "random bytes behind JPEG tables", randomBytes (4096, 5, jpeg.substr (0, jpeg.size() / 3)) },
        { "a PNG header's CRC broken", PictureFiles::flipped (png, 30) },
        { "a PNG's image data broken", PictureFiles::flipped (png, png.size() - 20) },
        { "a PNG header with bit depth 3", PictureFiles::withHeader (png, 64, 48, 3) },
        { "a PNG header with no width", PictureFiles::withHeader (png, 0, 48) },
        { "a PNG header claiming 100000 x 100000", PictureFiles::withHeader (png, 100000, 100000) },
        { "a PNG header claiming 4097 x 10", PictureFiles::withHeader (png, 4097, 10) },
        { "a PNG header claiming more rows than its data holds", PictureFiles::withHeader (png, 64, 4000) },
        { "a JPEG frame claiming 65000 x 65000", PictureFiles::withFrameSize (jpeg, 65000, 65000) },
        { "a JPEG frame claiming no width", PictureFiles::withFrameSize (jpeg, 0, 48) },
        { "a JPEG's data broken",
          PictureFiles::flipped (PictureFiles::flipped (jpeg, jpeg.size() - 40), jpeg.size() - 41) },
    };
    // A PNG is an 8-byte signature and then a header chunk of 25 bytes, so 8 and 33 cut right at
    // those boundaries, while 20 and 45 cut in the middle of a chunk.
    for (const size_t cut : { (size_t) 8, (size_t) 20, (size_t) 33, (size_t) 45, png.size() / 2, png.size() - 13 })
        cases.push_back ({ "a PNG cut after " + std::to_string (cut) + " bytes", png.substr (0, cut) });
    for (const size_t cut : { (size_t) 3, (size_t) 100, jpeg.size() / 2, jpeg.size() - 2 })
        cases.push_back ({ "a JPEG cut after " + std::to_string (cut) + " bytes", jpeg.substr (0, cut) });
    cases.push_back ({ "a progressive JPEG cut in half", progressive.substr (0, progressive.size() / 2) });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto picture = decoder.decode (c.bytes.data(), c.bytes.size());
        // gtest evaluates the streamed message only when the expectation fails, so value() is read
        // only if the decode wrongly succeeded.
        EXPECT_FALSE (picture) << "decoded to " << picture.value().width << " x " << picture.value().height;
        EXPECT_FALSE (picture.error().empty());
    }
}
