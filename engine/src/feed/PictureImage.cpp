/*
 * Decodes a picture held in memory into a JUCE ARGB image no larger than maxSide on a side. It
 * converts each decoded BGRA pixel into JUCE's premultiplied form. It returns an empty image when
 * decoding fails.
 */
#include "engine/feed/PictureImage.h"

#include "platform/PictureDecoder.h"

namespace Engine::PictureImage
{
juce::Image decode (const void* data, size_t size, int maxSide)
{
    const auto decoded = Platform::PictureDecoder (maxSide).decode (data, size);
    if (! decoded)
        return {};
    const auto& picture = decoded.value();

    juce::Image image (juce::Image::ARGB, picture.width, picture.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto* source = picture.bgra.data();

    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            // The source bytes run blue, green, red, alpha and are read four per pixel, row by
            // row. The pixel is then premultiplied, since JUCE's ARGB images are stored that way.
            pixel->setARGB (source[3], source[2], source[1], source[0]);
            pixel->premultiply();
        }

    return image;
}
} // namespace Engine::PictureImage
