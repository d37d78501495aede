// Writes the picture decoder's seed inputs into the folder given as the only argument: small
// PNG and JPEG pictures written by libpng and libjpeg, whole and damaged as users' files are.
#include "PictureFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
bool writeSeed (const std::string& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream out (folder + "/" + name, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return (bool) out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: picture_seeds <corpus folder>\n", stderr);
        return 2;
    }

    const std::string folder = argv[1];
    std::error_code ignored;
    std::filesystem::create_directories (folder, ignored);
    constexpr std::uint32_t colour = 0xc0'20'80'40;
    const auto png = PictureFiles::png (24, 17, colour);
    const auto jpeg = PictureFiles::jpeg (24, 17, colour);
    const auto progressive = PictureFiles::jpeg (24, 17, colour, true);

    const std::pair<const char*, std::string> seeds[] = {
        { "picture.png", png },
        { "picture.jpg", jpeg },
        { "progressive.jpg", progressive },
        { "cut.png", png.substr (0, png.size() / 2) },
        { "cut.jpg", jpeg.substr (0, jpeg.size() / 2) },
        { "broken-crc.png", PictureFiles::flipped (png, 30) },
        { "huge.png", PictureFiles::withHeader (png, 100000, 100000) },
        { "huge.jpg", PictureFiles::withFrameSize (jpeg, 65000, 65000) },
    };

    for (const auto& [name, bytes] : seeds)
        if (! writeSeed (folder, name, bytes))
        {
            std::fprintf (stderr, "cannot write %s/%s\n", folder.c_str(), name);
            return 1;
        }
    return 0;
}
