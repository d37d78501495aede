// Tests of the memory region and the WAV reader. The fixtures in fixtures/wav were written by
// other tools (Python's wave module and sox, see wavfixtures.py): channel 0 of frame k holds
// (k - 32) / 32 in every sample format, every other channel 0.5. Malformed files are made by
// editing a good one, and are read from allocations of their exact size, so that the
// address sanitizer catches any read past their end.
#include <vemra.h>

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/UnblockingFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vemra;
using Bytes = std::vector<std::uint8_t>;

// Fixtures are read from the source tree, not from the build folder.
std::filesystem::path fixture (const std::string& name)
{
    return TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "wav" / name;
}

Bytes readBytes (const std::string& name)
{
    std::ifstream file (fixture (name), std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (file), {});
}

/** The offset of the first chunk with this id after the RIFF header (found by walking). */
size_t chunkAt (const Bytes& bytes, const char* id)
{
    // The walk starts after the 12-byte RIFF header and steps over 8 bytes of header plus the
    // chunk's size rounded up to even: a 17-byte "fmt " chunk at 12 puts the next chunk at 12 + 8
    // + 18 = 38. Sizes are read in host order, which matches the file's little-endian order on
    // little-endian hosts.
    for (size_t offset = 12; offset + 8 <= bytes.size();)
    {
        if (std::memcmp (&bytes[offset], id, 4) == 0)
            return offset;
        std::uint32_t size;
        std::memcpy (&size, &bytes[offset + 4], 4);
        offset += 8 + size + (size & 1);
    }
    // Returning 0 after the failure makes callers' edits land inside the RIFF header instead of
    // past the end of the bytes.
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

// Writes the value's bytes in host order at offset, which must leave room for sizeof (T) bytes.
template <class T>
void put (Bytes& bytes, size_t offset, T value)
{
    std::memcpy (&bytes[offset], &value, sizeof (T));
}

/** The bytes in an allocation of exactly their size, loaded through an attached Memory. */
struct ExactFile
{
    // The allocation takes exactly bytes.size() bytes (one byte for an empty file, while the
    // Memory is still attached with size 0), so the address sanitizer reports any read past the
    // file. The pointer is passed as const, which attaches the bytes as constant.
    explicit ExactFile (const Bytes& bytes) : data (new std::uint8_t[bytes.empty() ? 1 : bytes.size()]), memory()
    {
        std::copy (bytes.begin(), bytes.end(), data.get());
        memory.attach (static_cast<const void*> (data.get()), bytes.size());
    }

    // data is declared before memory, so the Memory is destroyed first and the bytes outlive it.
    std::unique_ptr<std::uint8_t[]> data;
    Memory memory;
};

struct GoodFile
{
    const char* name;
    int channels, bits;
};

class WavFixture : public testing::TestWithParam<GoodFile>
{};

TEST_P (WavFixture, DecodesTheFirstChannelOfEveryFrame)
{
    const auto& f = GetParam();
    File::WAV wav;
    ASSERT_TRUE (wav.load (fixture (f.name).c_str()));
    EXPECT_EQ (wav.format.channels, f.channels);
    EXPECT_EQ (wav.format.samplerate, 8000);
    EXPECT_EQ (wav.format.bitrate, f.bits);

    // The buffer starts with 5 samples of 9, so the test shows that decoding replaces both the
    // size and every value.
    variable::buffer samples (5);
    samples.set (9);
    ASSERT_TRUE (wav >> samples);
    ASSERT_EQ (samples.size(), 64);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (samples[k].value, (k - 32) / 32.0f) << "frame " << k;

    // The same bytes attached in memory read the same.
    const auto bytes = readBytes (f.name);
    ExactFile exact (bytes);
    File::WAV fromMemory;
    ASSERT_TRUE (fromMemory.load (exact.memory));
    // decode into a default-constructed buffer must give the same samples as the file path's >>.
    variable::buffer again;
    ASSERT_TRUE (fromMemory.decode (again));
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (again[k].value, samples[k].value);
}

// Test names come from the file names: ".wav" is cut and each '-' becomes '_', since Google Test
// names allow only letters, digits and underscores; "pcm24-stereo-extensible.wav" becomes
// pcm24_stereo_extensible.
INSTANTIATE_TEST_SUITE_P (
    Formats, WavFixture,
    testing::Values (GoodFile { "pcm8-mono.wav", 1, 8 }, GoodFile { "pcm8-stereo.wav", 2, 8 },
                     GoodFile { "pcm16-mono.wav", 1, 16 }, GoodFile { "pcm16-stereo.wav", 2, 16 },
                     GoodFile { "pcm24-mono.wav", 1, 24 }, GoodFile { "pcm24-stereo.wav", 2, 24 },
                     GoodFile { "pcm24-stereo-extensible.wav", 2, 24 }, GoodFile { "pcm32-mono.wav", 1, 32 },
                     GoodFile { "pcm32-stereo-extensible.wav", 2, 32 }, GoodFile { "pcm16-3ch-extensible.wav", 3, 16 },
                     GoodFile { "float32-mono.wav", 1, 32 }, GoodFile { "float32-stereo.wav", 2, 32 }),
    [] (const auto& info) {
    std::string name = info.param.name;
    name = name.substr (0, name.size() - 4);
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
    });

TEST (WavFile, AnOddSizedFormatChunkIsPaddedAndStillRead)
{
    // pcm16-mono with one byte more in its "fmt " chunk, and the pad byte after it.
    Bytes bytes = readBytes ("pcm16-mono.wav");
    const size_t fmt = chunkAt (bytes, "fmt ");
    // Inserted after the 16-byte body: the extra format byte 0x77 and then its pad byte. The chunk
    // size becomes 17 and the RIFF size is corrected, so the reader has to step over 17 + 1 bytes
    // to find the data.
    bytes.insert (bytes.begin() + (long) fmt + 8 + 16, { 0x77, 0x00 });
    put<std::uint32_t> (bytes, fmt + 4, 17);
    put<std::uint32_t> (bytes, 4, (std::uint32_t) bytes.size() - 8);

    ExactFile exact (bytes);
    File::WAV wav;
    ASSERT_TRUE (wav.load (exact.memory));
    variable::buffer samples;
    ASSERT_TRUE (wav >> samples);
    ASSERT_EQ (samples.size(), 64);
    EXPECT_EQ (samples[0].value, -1.0f);
    EXPECT_EQ (samples[63].value, 31 / 32.0f);
}

TEST (WavFile, AnEncodingItCannotDecodeGivesSilenceOfTheRightLength)
{
    Bytes bytes = readBytes ("pcm16-mono.wav");
    // The format tag is the first field of the "fmt " body.
    put<std::uint16_t> (bytes, chunkAt (bytes, "fmt ") + 8, 7); // mu-law
    ExactFile exact (bytes);
    File::WAV wav;
    ASSERT_TRUE (wav.load (exact.memory));
    // 64 samples of 3, so an rms of 0 shows that silence was written, not that the buffer was left
    // alone.
    variable::buffer samples (64);
    samples.set (3);
    ASSERT_TRUE (wav >> samples);
    ASSERT_EQ (samples.size(), 64);
    EXPECT_EQ (samples.rms(), 0.0f);
}

struct BadFile
{
    const char* name;
    std::function<void (Bytes&)> edit;
    bool loads; // refused at decoding rather than at loading
};

TEST (WavFile, RefusesMalformedFilesWithoutReadingPastThem)
{
    auto fmtOf = [] (Bytes& b) { return chunkAt (b, "fmt "); };
    auto dataOf = [] (Bytes& b) { return chunkAt (b, "data"); };

    // Offsets into the "fmt " body: +2 channels, +12 block align, +14 bits per sample. The fixture
    // is 16-bit stereo, so its block align of 4 and its sample size of 16 must agree with each
    // other; 3 or 24 breaks that.
    const BadFile cases[] = {
        { "an empty file", [] (Bytes& b) { b.clear(); }, false },
        { "only part of the header", [] (Bytes& b) { b.resize (10); }, false },
        { "not RIFF", [] (Bytes& b) { std::memcpy (&b[0], "RIFX", 4); }, false },
        { "not WAVE", [] (Bytes& b) { std::memcpy (&b[8], "AVI ", 4); }, false },
        { "a format chunk shorter than 16 bytes", [&] (Bytes& b) { put<std::uint32_t> (b, fmtOf (b) + 4, 14); },
          false },
        { "a zero block align", [&] (Bytes& b) { put<std::uint16_t> (b, fmtOf (b) + 8 + 12, 0); }, false },
        { "a block align that disagrees with the sample size",
          [&] (Bytes& b) { put<std::uint16_t> (b, fmtOf (b) + 8 + 12, 3); }, false },
        { "a sample size that disagrees with the block align",
          [&] (Bytes& b) { put<std::uint16_t> (b, fmtOf (b) + 8 + 14, 24); }, false },
        { "a sample size that is not whole bytes", [&] (Bytes& b) { put<std::uint16_t> (b, fmtOf (b) + 8 + 14, 12); },
          false },
        { "no channels", [&] (Bytes& b) { put<std::uint16_t> (b, fmtOf (b) + 8 + 2, 0); }, false },
        { "a format chunk running past the end", [&] (Bytes& b) { put<std::uint32_t> (b, fmtOf (b) + 4, 0xFFFFFFF0u); },
          false },
        { "a data chunk running past the end", [&] (Bytes& b) { put<std::uint32_t> (b, dataOf (b) + 4, 0xFFFFFFFFu); },
          false },
        { "a truncated file", [] (Bytes& b) { b.resize (b.size() - 10); }, false },
        { "a chunk cut off before the data",
          [&] (Bytes& b) {
              // The inserted LIST header's size runs past the end of the file, so the walk cannot
              // reach the data chunk behind it.
              const size_t data = dataOf (b);
              const std::uint8_t list[] = { 'L', 'I', 'S', 'T', 0xF0, 0xFF, 0, 0 };
              b.insert (b.begin() + (long) data, std::begin (list), std::end (list));
          },
          false },
        { "no format chunk", [&] (Bytes& b) { std::memcpy (&b[fmtOf (b)], "junk", 4); }, true },
        { "no data chunk", [&] (Bytes& b) { std::memcpy (&b[dataOf (b)], "junk", 4); }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case edits a fresh copy of the same good file.
        Bytes bytes = readBytes ("pcm16-stereo.wav");
        c.edit (bytes);
        ExactFile exact (bytes);
        File::WAV wav;
        variable::buffer samples (3);
        samples.set (0.25f);
        // Load must match the case's flag, and decoding must fail in every case, including after a
        // failed load.
        EXPECT_EQ (wav.load (exact.memory), c.loads);
        EXPECT_FALSE (wav >> samples);
        EXPECT_EQ (samples.size(), 3) << "a refused file leaves the buffer alone";
        EXPECT_EQ (samples[0].value, 0.25f);
    }
}

struct LenientFile
{
    const char* what;
    const char* fixture;
    std::function<void (Bytes&)> edit;
};

TEST (WavFile, ReadsFilesWithAWrongRiffSizeOrACutOffChunkAfterTheData)
{
    // The data chunk's own size, inside the file, says what there is to read.
    auto none = [] (Bytes&) {};
    // Every case is read by the data chunk's own size, whatever the RIFF size says; "below the
    // form type" gives a RIFF size of 2, less than the 4 bytes of "WAVE".
    const LenientFile cases[] = {
        { "a RIFF size of 0 (a recorder that streams)", "pcm16-mono-riff-size-0.wav", none },
        { "a RIFF size covering the header alone", "pcm16-mono-riff-size-36.wav", none },
        { "a listing cut off after the data", "pcm16-mono-cut-off-tail.wav", none },
        { "a RIFF size below the form type", "pcm16-stereo.wav", [] (Bytes& b) { put<std::uint32_t> (b, 4, 2); } },
        { "a data chunk running past the RIFF size", "pcm16-stereo.wav",
          [] (Bytes& b) { put<std::uint32_t> (b, 4, (std::uint32_t) b.size() - 8 - 10); } },
        { "a RIFF size beyond the file", "pcm16-stereo.wav",
          [] (Bytes& b) { put<std::uint32_t> (b, 4, 0xFFFFFFFFu); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bytes bytes = readBytes (c.fixture);
        c.edit (bytes);
        ExactFile exact (bytes);
        File::WAV wav;
        variable::buffer samples;
        EXPECT_TRUE (wav.load (exact.memory));
        EXPECT_TRUE (wav >> samples);
        EXPECT_EQ (samples.size(), 64);
        // Mono and stereo fixtures both hold 64 frames, and only channel 0 is compared.
        for (int k = 0; k < samples.size(); ++k)
            EXPECT_EQ (samples[k].value, (k - 32) / 32.0f) << "frame " << k;
    }

    // A zero RIFF size loads from a path as well as from memory.
    File::WAV fromPath;
    EXPECT_TRUE (fromPath.load (fixture ("pcm16-mono-riff-size-0.wav").c_str()));
}

TEST (WavFile, RefusesMalformedExtensibleFormats)
{
    // The extension size field follows the 16-byte body. The second case keeps 18 body bytes,
    // drops the other 22 and corrects the RIFF size, leaving the chunk too short for the extension
    // it announces.
    const std::pair<const char*, std::function<void (Bytes&)>> cases[] = {
        { "an extension shorter than 22 bytes", [] (Bytes& b) { put<std::uint16_t> (b, chunkAt (b, "fmt ") + 8 + 16, 10); } },
        { "a format chunk too short for the extension", [] (Bytes& b) {
              const size_t fmt = chunkAt (b, "fmt ");
              put<std::uint32_t> (b, fmt + 4, 18);
              b.erase (b.begin() + (long) fmt + 8 + 18, b.begin() + (long) fmt + 8 + 40);
              put<std::uint32_t> (b, 4, (std::uint32_t) b.size() - 8);
          } },
    };
    for (auto& [name, edit] : cases)
    {
        SCOPED_TRACE (name);
        Bytes bytes = readBytes ("pcm24-stereo-extensible.wav");
        edit (bytes);
        ExactFile exact (bytes);
        File::WAV wav;
        EXPECT_FALSE (wav.load (exact.memory));
    }

    // An unknown sub-format loads and decodes as silence.
    Bytes bytes = readBytes ("pcm24-stereo-extensible.wav");
    // The sub-format GUID starts 24 bytes into the extensible body; flipping its last byte, 24 +
    // 15, leaves a GUID the reader does not know.
    bytes[chunkAt (bytes, "fmt ") + 8 + 24 + 15] ^= 0xFF;
    ExactFile exact (bytes);
    File::WAV wav;
    ASSERT_TRUE (wav.load (exact.memory));
    variable::buffer samples;
    ASSERT_TRUE (wav >> samples);
    EXPECT_EQ (samples.size(), 64);
    EXPECT_EQ (samples.rms(), 0.0f);
}

TEST (WavFile, LoadingAMissingFileFails)
{
    File::WAV wav;
    EXPECT_FALSE (wav.load ("/nonexistent/file.wav"));
    // A null path and an empty Memory fail as a missing file does.
    EXPECT_FALSE (wav.load (nullptr));
    Memory nothing;
    EXPECT_FALSE (wav.load (nothing));
}

TEST (Memory, LoadsOnlyRegularFilesAndNeverWaitsOnAFifo)
{
    const TestSupport::TemporaryFolder folder ("vemra-memory");
    // Opening a FIFO for reading blocks until a writer opens it, so a loader that opened one would
    // hang; each load below must return within 5 seconds.
    TestSupport::UnblockingFifo fifo (folder.path() / "sample.wav");
    ASSERT_TRUE (fifo.wasCreated());

    const std::pair<const char*, std::filesystem::path> refused[] = {
        { "a folder", folder.path() },
        { "a device", "/dev/null" },
        { "a FIFO", fifo.getPath() },
    };

    for (const auto& [what, target] : refused)
    {
        SCOPED_TRACE (what);
        const auto& path = target;
        Memory memory;
        // The region starts with 4 bytes, so a failed load is seen to empty it: size 0 and the
        // cursor at its end.
        ASSERT_TRUE (memory.create (4));
        bool loaded = true, loadedWav = true;
        EXPECT_TRUE (
            fifo.returnsWithoutWaiting ([&] { loaded = memory.load (path.c_str()); }, std::chrono::seconds (5)));
        EXPECT_FALSE (loaded);
        EXPECT_EQ (memory.size, 0u);
        EXPECT_TRUE (memory.finished());

        File::WAV wav;
        EXPECT_TRUE (
            fifo.returnsWithoutWaiting ([&] { loadedWav = wav.load (path.c_str()); }, std::chrono::seconds (5)));
        EXPECT_FALSE (loadedWav);
    }

    Memory empty;
    // An empty regular file loads, unlike the refused kinds, and gives a region of size 0.
    EXPECT_TRUE (empty.load (folder.write ("empty.wav", "").c_str())) << "an empty regular file is an empty region";
    EXPECT_EQ (empty.size, 0u);
}

TEST (Memory, ReadsAndWritesOnlyWhatFits)
{
    Memory memory;
    // 6 bytes: the 4-byte value fits, a second one does not with 2 left, and the 2-byte value
    // fills the rest.
    ASSERT_TRUE (memory.create (6));
    EXPECT_TRUE (memory.add<std::uint32_t> (0x11223344u));
    EXPECT_FALSE (memory.add<std::uint32_t> (5)) << "4 bytes do not fit in the 2 left";
    EXPECT_TRUE (memory.add<std::uint16_t> (0x5566));
    EXPECT_TRUE (memory.finished());

    memory.rewind();
    std::uint16_t low = 0;
    std::uint32_t rest = 0;
    EXPECT_TRUE (memory.get (low));
    // On a little-endian host the first two bytes of 0x11223344 read back as 0x3344; the skip then
    // passes 0x1122, leaving the cursor at 4 with 0x5566 left.
    EXPECT_EQ (low, 0x3344);
    EXPECT_TRUE (memory.skip (2));
    EXPECT_FALSE (memory.get (rest)) << "4 bytes asked, 2 left";
    EXPECT_TRUE (memory.finished()) << "a failed read leaves the cursor at the end";
    // With the cursor at the end, even a 1-byte skip fails.
    EXPECT_FALSE (memory.skip (1));

    const std::uint8_t readOnly[2] = { 1, 2 };
    // Constructing with constant bytes attaches them as constant, so they can be read but not
    // written.
    Memory attached (readOnly, 2);
    EXPECT_FALSE (attached.add<std::uint8_t> (9)) << "attached constant bytes are not written";
    std::uint8_t first = 0;
    EXPECT_TRUE (attached.get (first));
    EXPECT_EQ (first, 1);

    EXPECT_FALSE (memory.load ("/nonexistent/file"));
    // A failed load leaves the region empty.
    EXPECT_EQ (memory.size, 0u);
    ASSERT_TRUE (memory.load (fixture ("pcm8-mono.wav").c_str()));
    // 108 bytes: 12 of RIFF header, 24 of "fmt " chunk, 8 of data header and 64 one-byte frames.
    EXPECT_EQ (memory.size, 108u);
}
} // namespace
