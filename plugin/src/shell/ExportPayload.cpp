/*
 * Splits an exported plug-in file into its checked identity record and an anonymous in-memory copy
 * of the built sound. open() opens the file and passes the descriptor to takeApart, which checks
 * the record at the file's end and its type. It then measures the shell's ELF image from the start
 * and the sound's from where the shell ends, and requires the sound to stop exactly at the record.
 * Only then are the sound's bytes read and copied. ownFile() returns the module path a load-time
 * constructor resolved.
 */
#include "plugin/ExportPayload.h"

#include "platform/ElfExtent.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Filled before any code of the module can run: no destructor, so nothing is torn down
// while a host still asks for the module's name during its exit.
char resolvedOwnFile[4096] = {};

// Runs as the module loads, before a host can call the entry or change its working folder. On
// failure the buffer is emptied, so ownFile() returns "" and the shell refuses.
__attribute__ ((constructor)) void resolveOwnFile()
{
    if (! VemraPluginIdentity::currentModulePath (resolvedOwnFile, sizeof (resolvedOwnFile)))
        resolvedOwnFile[0] = 0;
}

const char* kindOf (std::uint32_t type)
{
    return type == VemraPluginIdentity::effectType ? "an effect"
        : type == VemraPluginIdentity::synthType   ? "a synth"
                                                   : "no kind";
}

// The parts of an export, checked; the descriptor is the caller's.
Platform::Result<ExportPayload> takeApart (int descriptor, const std::string& path, std::uint32_t type)
{
    using VemraPluginIdentity::footerSize;

    struct stat info = {};
    // The length comes from the same descriptor every later read uses.
    if (::fstat (descriptor, &info) != 0)
        return Platform::Failure { "cannot read " + path + ": " + std::strerror (errno), errno };
    const auto length = (std::uint64_t) info.st_size;

    ExportPayload payload;
    const auto noRecord = Platform::Failure { path
                                              + " carries no identity record: it is a shell without a sound, "
                                                "or an export stripped of its record" };
    // Checking this first also keeps length - footerSize from wrapping below zero.
    if (length < footerSize)
        return noRecord;
    if (auto read = Platform::readAt (descriptor, path, length - footerSize, reinterpret_cast<char*> (&payload.record),
                                      footerSize);
        ! read)
        return read.failure();
    if (! VemraPluginIdentity::valid (payload.record))
        return noRecord;
    if (payload.record.type != type)
        return Platform::Failure { path + " carries the identity record of " + kindOf (payload.record.type)
                                   + ", but this shell plays " + kindOf (type) };

    // The shell's extent, taken from its ELF headers, is the offset where the sound begins.
    const auto shell = Platform::ElfExtent::measure (descriptor, path);
    if (! shell)
        return shell.failure();

    const auto soundStart = shell.value();
    const auto recordStart = length - footerSize;
    // For example, a 200152-byte file with a 200000-byte shell and a 152-byte record leaves no
    // sound and is refused.
    if (soundStart >= recordStart)
        return Platform::Failure { path + " carries no built sound between its shell and its identity record" };

    const auto sound = Platform::ElfExtent::measure (descriptor, path, soundStart);
    if (! sound)
        return sound.failure();
    // Equality is required in both directions: a sound measuring 5000 bytes in a 5008-byte gap
    // means padding, and is refused.
    if (sound.value() != recordStart - soundStart)
        return Platform::Failure { path + ": the built sound behind the shell is " + std::to_string (sound.value())
                                   + " bytes, but " + std::to_string (recordStart - soundStart)
                                   + " bytes lie between the shell and the identity record" };

    std::string bytes;
    // The buffer size is the measured extent, which is already proven equal to the gap.
    bytes.resize ((std::size_t) sound.value());
    if (auto read = Platform::readAt (descriptor, path, soundStart, bytes.data(), bytes.size()); ! read)
        return read.failure();

    if (auto created = payload.sound.create ("vemra-export"); ! created)
        return Platform::Failure { "cannot copy the sound of " + path + ": " + created.error(), created.errorNumber() };
    if (auto written = payload.sound.writeProgram (bytes.data(), bytes.size()); ! written)
        return Platform::Failure { "cannot copy the sound of " + path + ": " + written.error(), written.errorNumber() };
    return payload;
}
} // namespace

Platform::Result<ExportPayload> ExportPayload::open (const std::string& path, std::uint32_t type)
{
    const auto opened = Platform::openRegularFile (path);
    if (! opened)
        return opened.failure();

    // The descriptor is closed whatever the outcome; the payload keeps its own copy and never
    // needs it again.
    auto taken = takeApart (opened.value(), path, type);
    ::close (opened.value());
    return taken;
}

const char* ExportPayload::ownFile() noexcept { return resolvedOwnFile; }
