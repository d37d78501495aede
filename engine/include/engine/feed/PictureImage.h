// The pictures the window and the code panel show (a project's background, a mini-plugin's
// background) come from files and libraries that may be damaged; every one is decoded here,
// through Platform::PictureDecoder, and never by JUCE's image readers, which crash on
// damaged PNG and JPEG data with Debian's libraries.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Engine::PictureImage
{
/** The PNG or JPEG picture in the bytes as a premultiplied ARGB image, or a null image when
    the bytes hold no whole picture of those formats or one wider or taller than maxSide. */
juce::Image decode (const void* data, size_t size, int maxSide);
} // namespace Engine::PictureImage
