#include "platform/PictureDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace Platform
{
namespace
{
// A progressive JPEG may hold any number of scans, each a pass over the whole picture; a few
// kilobytes of them would keep the message thread decoding for minutes.
constexpr int maxJpegScans = 256;

struct JpegErrors
{
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's own error_exit ends the process; its contract is that this never returns.
[[noreturn]] void jumpOut (j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    (*info->err->format_message) (info, errors->message);
    std::longjmp (errors->jump, 1);
}

// A warning is damage (cut data, a bad marker) that libjpeg papers over with grey rows.
void countWarnings (j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void limitScans (j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr> (info);
    if (decompress->input_scan_number > maxJpegScans)
    {
        auto* errors = reinterpret_cast<JpegErrors*> (info->err);
        std::snprintf (errors->message, sizeof (errors->message), "more than %d scans", maxJpegScans);
        std::longjmp (errors->jump, 1);
    }
}

// Everything the decode changes after setjmp lives behind a pointer, so nothing the jump
// returns to is an indeterminate local.
struct JpegRead
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    DecodedPicture picture;
    bool created = false;
};

[[gnu::noinline]] void allocateRows (JpegRead& r, std::size_t bytes) { r.picture.bgra.resize (bytes); }

// Only plain values and the record behind r live in this frame, so a jump back into it
// leaves nothing indeterminate; libjpeg's objects are destroyed on every way out.
bool readJpeg (JpegRead& r, const unsigned char* data, std::size_t size, int maxSide)
{
    r.info.err = jpeg_std_error (&r.errors.manager);
    r.errors.manager.error_exit = jumpOut;
    r.errors.manager.emit_message = countWarnings;
    r.errors.message[0] = 0;

    if (setjmp (r.errors.jump) != 0)
    {
        if (r.created)
            jpeg_destroy_decompress (&r.info);
        r.created = false;
        return false;
    }

    jpeg_create_decompress (&r.info);
    r.created = true;
    r.errors.progress.progress_monitor = limitScans;
    r.info.progress = &r.errors.progress;

    jpeg_mem_src (&r.info, data, (unsigned long) size);
    jpeg_read_header (&r.info, TRUE);

    if (r.info.image_width == 0 || r.info.image_height == 0 || r.info.image_width > (JDIMENSION) maxSide
        || r.info.image_height > (JDIMENSION) maxSide)
    {
        std::snprintf (r.errors.message, sizeof (r.errors.message),
                       "the picture is %u x %u pixels, allowed are 1 to %d a side", (unsigned) r.info.image_width,
                       (unsigned) r.info.image_height, maxSide);
        std::longjmp (r.errors.jump, 1);
    }

    r.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress (&r.info);
    if (r.info.output_components != 4 || r.info.output_width != r.info.image_width
        || r.info.output_height != r.info.image_height)
    {
        std::snprintf (r.errors.message, sizeof (r.errors.message), "unexpected pixel layout");
        std::longjmp (r.errors.jump, 1);
    }

    const std::size_t rowBytes = (std::size_t) r.info.output_width * 4;
    allocateRows (r, rowBytes * r.info.output_height);
    while (r.info.output_scanline < r.info.output_height)
    {
        JSAMPROW row = r.picture.bgra.data() + (std::size_t) r.info.output_scanline * rowBytes;
        if (jpeg_read_scanlines (&r.info, &row, 1) != 1)
        {
            std::snprintf (r.errors.message, sizeof (r.errors.message), "a row could not be read");
            std::longjmp (r.errors.jump, 1);
        }
    }

    jpeg_finish_decompress (&r.info);
    if (r.errors.manager.num_warnings > 0)
    {
        std::snprintf (r.errors.message, sizeof (r.errors.message), "its data is cut short or corrupt");
        std::longjmp (r.errors.jump, 1);
    }

    r.picture.width = (int) r.info.output_width;
    r.picture.height = (int) r.info.output_height;
    jpeg_destroy_decompress (&r.info);
    r.created = false;
    return true;
}
} // namespace

bool PictureDecoder::isPng (const void* data, std::size_t size) noexcept
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return size >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

bool PictureDecoder::isJpeg (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    return size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

Result<DecodedPicture> PictureDecoder::decode (const void* data, std::size_t size) const
{
    if (data != nullptr && isPng (data, size))
        return decodePng (data, size);
    if (data != nullptr && isJpeg (data, size))
        return decodeJpeg (data, size);

    return Failure { "not a PNG or JPEG picture" };
}

Result<void> PictureDecoder::checkSize (std::uint64_t width, std::uint64_t height) const
{
    if (width == 0 || height == 0 || width > (std::uint64_t) maxSide || height > (std::uint64_t) maxSide)
        return Failure { "the picture is " + std::to_string (width) + " x " + std::to_string (height)
                         + " pixels, allowed are 1 to " + std::to_string (maxSide) + " a side" };
    return {};
}

Result<DecodedPicture> PictureDecoder::decodePng (const void* data, std::size_t size) const
{
    // libpng's simplified reader runs every step inside its own setjmp and reports an error
    // by its return value, which is the contract JUCE's reader breaks.
    png_image image;
    std::memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;

    const auto damaged = [&image] {
        Failure failure { std::string ("damaged PNG: ") + image.message };
        png_image_free (&image);
        return failure;
    };

    if (! png_image_begin_read_from_memory (&image, data, size))
        return damaged();

    if (auto allowed = checkSize (image.width, image.height); ! allowed)
    {
        png_image_free (&image);
        return allowed.failure();
    }

    image.format = PNG_FORMAT_BGRA;
    DecodedPicture picture;
    picture.bgra.resize (PNG_IMAGE_SIZE (image));

    if (! png_image_finish_read (&image, nullptr, picture.bgra.data(), 0, nullptr) || PNG_IMAGE_FAILED (image))
        return damaged();

    picture.width = (int) image.width;
    picture.height = (int) image.height;
    png_image_free (&image);
    return picture;
}

Result<DecodedPicture> PictureDecoder::decodeJpeg (const void* data, std::size_t size) const
{
    auto read = std::make_unique<JpegRead>();
    if (! readJpeg (*read, static_cast<const unsigned char*> (data), size, maxSide))
        return Failure { std::string ("damaged JPEG: ") + read->errors.message };

    if (auto allowed = checkSize ((std::uint64_t) read->picture.width, (std::uint64_t) read->picture.height); ! allowed)
        return allowed.failure();

    return std::move (read->picture);
}
} // namespace Platform
