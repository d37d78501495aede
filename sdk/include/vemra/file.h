// Audio files: the RIFF chunk records and the WAV reader, which loads a file (or bytes in
// memory), checks its structure, and decodes the first channel into a buffer.
//
// Every size, offset and count in a file is checked before it is used: a malformed or
// truncated file makes load() or the decoding return false, never read outside the file.
// The RIFF size, which recorders that stream leave wrong, is not one of them.
#pragma once

#include "buffer.h"
#include "memory.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemra
{
struct File
{
    /** What a loaded file holds: channels, frames per second and bits per sample. */
    struct Format
    {
        int channels = 0;
        int samplerate = 0;
        int bitrate = 0;
    };

#pragma pack(push, 1)
    /** A RIFF chunk header: a four-character id and the size of what follows it. */
    struct Chunk
    {
        char id[4];
        std::uint32_t size;

        bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }
    };

    /** The file header: a chunk and the four-character form type. */
    struct Header
    {
        Chunk chunk;
        char format[4];

        bool isWAV() const { return chunk.is ("RIFF") && std::memcmp (format, "WAVE", 4) == 0; }
        bool isAIFF() const { return chunk.is ("FORM") && std::memcmp (format, "AIFF", 4) == 0; }
    };
#pragma pack(pop)

    static_assert (sizeof (Chunk) == 8 && sizeof (Header) == 12, "RIFF records are packed");

    struct WAV;
};

/** A WAV file: PCM in 8, 16, 24 or 32 bits, or 32-bit float, plain or in the extensible
    format; the first channel of each frame is decoded. */
struct File::WAV
{
    enum Encoding : std::uint16_t
    {
        PCM = 1,
        Float = 3,
        Extensible = 0xFFFE
    };

#pragma pack(push, 1)
    /** The "fmt " chunk's first 16 bytes. */
    struct FormatChunk
    {
        std::uint16_t AudioFormat;
        std::uint16_t NumChannels;
        std::uint32_t SampleRate;
        std::uint32_t ByteRate;
        std::uint16_t BlockAlign;
        std::uint16_t BitsPerSample;
    };
#pragma pack(pop)

    static_assert (sizeof (FormatChunk) == 16, "the format chunk is packed");

    Header header {};
    FormatChunk fmt {};
    Format format;              // of the loaded file
    std::uint16_t encoding = 0; // the format code, the extensible format's sub-format resolved
    bool hasHeader = false, hasFormat = false, hasData = false;

    WAV() = default;
    WAV (const WAV&) = delete;
    WAV& operator= (const WAV&) = delete;

    /** Reads the file at path into memory of its own and checks it (see load (Memory&)). */
    bool load (const char* path)
    {
        forget();
        return owned.load (path) && read (owned);
    }

    /** Checks the bytes of a WAV file: "RIFF" ... "WAVE", then chunks that lie inside the
        file up to the format and the data, and a well-formed "fmt " chunk. False for anything
        else. The RIFF size is not used: the data chunk's own size, inside the file, says how
        much there is. The bytes must outlive the decoding. */
    bool load (Memory& memory)
    {
        forget();
        return read (memory);
    }

    /** Decodes the first channel of every whole frame into destination, resized to the number
        of frames. An encoding that cannot be decoded leaves it silent. False, with the
        destination untouched, without a loaded header, format or data. */
    bool decode (variable::buffer& destination) const
    {
        if (! hasHeader || ! hasFormat || ! hasData || fmt.BlockAlign == 0)
            return false;

        const std::size_t frames = dataSize / fmt.BlockAlign;
        if (frames > static_cast<std::size_t> (INT_MAX))
            return false;

        destination.resize (static_cast<int> (frames));
        destination.clear();

        const int bytes = fmt.BitsPerSample / 8;
        float* const samples = destination.data();
        const std::uint8_t* frame = data;

        for (std::size_t n = 0; n < frames; ++n, frame += fmt.BlockAlign)
            samples[n] = decodeSample (frame, bytes);

        return true;
    }

private:
    Memory owned;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;

    // The tail of the GUID of every standard extensible sub-format, after its 2-byte code.
    static constexpr std::uint8_t subFormatTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

    void forget()
    {
        header = {};
        fmt = {};
        format = {};
        encoding = 0;
        hasHeader = hasFormat = hasData = false;
        data = nullptr;
        dataSize = 0;
    }

    bool read (Memory& memory)
    {
        memory.rewind();
        if (memory.start == nullptr || ! memory.get (header) || ! header.isWAV())
            return false;

        hasHeader = true;

        // Recorders that stream leave the RIFF size at 0, or at the size of the header alone,
        // so chunks are walked to the end of the file, and only until the format and the data
        // are both known: whatever follows complete data (a listing cut off when a recording
        // stopped, bytes appended after the RIFF form) is not read.
        const std::size_t end = memory.size;

        for (std::size_t offset = sizeof (Header); end - offset >= sizeof (Chunk) && ! (hasFormat && hasData);)
        {
            Chunk chunk;
            std::memcpy (&chunk, memory.start + offset, sizeof (chunk));
            const std::size_t body = offset + sizeof (Chunk);

            if (chunk.size > end - body)
                return false;

            if (chunk.is ("fmt ") && ! readFormat (memory.start + body, chunk.size))
                return false;

            if (chunk.is ("data") && ! hasData)
            {
                data = memory.start + body;
                dataSize = chunk.size;
                hasData = true;
            }

            const std::size_t next = body + chunk.size + (chunk.size & 1);
            if (next >= end)
                break;
            offset = next;
        }

        return true;
    }

    bool readFormat (const std::uint8_t* bytes, std::uint32_t size)
    {
        if (size < sizeof (FormatChunk))
            return false;

        std::memcpy (&fmt, bytes, sizeof (fmt));
        encoding = fmt.AudioFormat;

        if (fmt.AudioFormat == Extensible)
        {
            // The extension: its size, the valid bits, the channel mask and the sub-format GUID.
            std::uint16_t extension = 0;
            if (size >= 18)
                std::memcpy (&extension, bytes + 16, 2);
            if (size < 40 || extension < 22)
                return false;

            std::uint16_t subFormat;
            std::memcpy (&subFormat, bytes + 24, 2);
            encoding = std::memcmp (bytes + 26, subFormatTail, sizeof (subFormatTail)) == 0 ? subFormat : 0;
        }

        const bool decodable = encoding == PCM || encoding == Float;
        if (fmt.NumChannels == 0 || fmt.BlockAlign == 0 || fmt.BitsPerSample == 0)
            return false;

        // A sample size that disagrees with the frame size would walk frames through the
        // wrong bytes.
        if (decodable && (fmt.BitsPerSample % 8 != 0 || fmt.BlockAlign != fmt.NumChannels * (fmt.BitsPerSample / 8)))
            return false;

        format = { fmt.NumChannels, static_cast<int> (fmt.SampleRate), fmt.BitsPerSample };
        hasFormat = true;
        return true;
    }

    float decodeSample (const std::uint8_t* at, int bytes) const
    {
        if (encoding == Float)
        {
            if (bytes != 4)
                return 0;
            float value;
            std::memcpy (&value, at, 4);
            return value;
        }

        if (encoding != PCM)
            return 0;

        switch (bytes)
        {
            // Over 128, not 255: full scale reads as -1 to 1, as every other size does.
            case 1: return (static_cast<float> (at[0]) - 128.0f) / 128.0f;
            case 2:
            {
                std::int16_t value;
                std::memcpy (&value, at, 2);
                return static_cast<float> (value) / 32768.0f;
            }
            case 3:
            {
                // Little-endian 24 bits, sign-extended through the top byte of a 32-bit word.
                const std::uint32_t word = (static_cast<std::uint32_t> (at[0]) << 8)
                    | (static_cast<std::uint32_t> (at[1]) << 16) | (static_cast<std::uint32_t> (at[2]) << 24);
                std::int32_t value;
                std::memcpy (&value, &word, 4);
                return static_cast<float> (value / 256) / 8388608.0f;
            }
            case 4:
            {
                std::int32_t value;
                std::memcpy (&value, at, 4);
                return static_cast<float> (static_cast<double> (value) / 2147483648.0);
            }
            default: return 0;
        }
    }
};

/** Decodes a loaded WAV file into the buffer (see File::WAV::decode). */
inline bool operator>> (const File::WAV& file, variable::buffer& destination) { return file.decode (destination); }
} // namespace vemra
