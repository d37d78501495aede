// Picture documents: a source whose first line is "#define BACKGROUND \" holds a picture as
// Base64 text, and its editor shows the picture instead of the text.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Code
{
/** The first line that makes a document a picture document. */
inline constexpr const char* pictureDocumentMarker = "#define BACKGROUND \\";

/** The largest picture side decoded; a larger picture is refused before it is decoded, so
    a small text cannot make the editor allocate gigabytes. */
inline constexpr int maxPictureSide = 4096;

/** True when the text's first line begins with the marker. */
bool isPictureDocument (const juce::String& firstLine);

/** The picture of a picture document's text: quotes, line breaks and backslashes removed,
    the "#define BACKGROUND " markers removed, the rest read as Base64 and decoded as PNG or
    JPEG by PictureImage (a GIF's size is read, but it is not decoded). Invalid or damaged
    data, fewer than 5 bytes, a format whose size cannot be read from its header, or a side
    above maxPictureSide give a null image. */
juce::Image decodePictureDocument (const juce::String& text);

/** Width and height from a PNG, JPEG or GIF header, without decoding; false when the bytes
    are none of those or the header is cut short. */
bool readPictureSize (const void* data, size_t size, int& width, int& height);
} // namespace Code
