// The pictures the window shows (a mini-plugin's background, a project's Background): whole
// PNG and JPEG files become images of their size and colours, damaged ones no image at all.
#include "engine/feed/PictureImage.h"

#include "../../platform/PictureFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr std::uint32_t halfTransparentTeal = 0x80'20'80'40; // alpha, red, green, blue

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (PictureImage, WholePicturesBecomeImagesOfTheirSizeAndColours)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        juce::Colour colour;
        int tolerance;
    };
    const Case cases[] = {
        { "a PNG with half-transparent pixels", PictureFiles::png (40, 30, halfTransparentTeal),
          juce::Colour (0x80208040), 2 },
        { "a JPEG", PictureFiles::jpeg (40, 30, halfTransparentTeal), juce::Colour (0xff208040), 6 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = Engine::PictureImage::decode (c.bytes.data(), c.bytes.size(), 4096);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 40);
        EXPECT_EQ (image.getHeight(), 30);
        EXPECT_TRUE (isNear (image.getPixelAt (30, 20), c.colour, c.tolerance)) << image.getPixelAt (30, 20).toString();
        EXPECT_TRUE (isNear (image.getPixelAt (2, 2), juce::Colours::white, c.tolerance)) << "the top left is white";
    }
}

TEST (PictureImage, DamagedOrOversizedPicturesBecomeNoImage)
{
    // JUCE's own readers crash on the cut files with Debian's libpng and libjpeg.
    const auto png = PictureFiles::png (40, 30, halfTransparentTeal);
    const auto jpeg = PictureFiles::jpeg (40, 30, halfTransparentTeal);
    const std::pair<const char*, std::string> cases[] = {
        { "a cut PNG", png.substr (0, png.size() / 2) },
        { "a PNG with a broken header", PictureFiles::flipped (png, 30) },
        { "a cut JPEG", jpeg.substr (0, jpeg.size() / 2) },
        { "a PNG above the limit", PictureFiles::png (65, 2, halfTransparentTeal) },
        { "a GIF", "GIF89a\x2c\x01\x02\x00\x00\x00\x00" },
        { "nothing", "" },
    };

    for (const auto& [what, bytes] : cases)
        EXPECT_TRUE (Engine::PictureImage::decode (bytes.data(), bytes.size(), 64).isNull()) << what;
}
