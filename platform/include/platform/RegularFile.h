// Reading a file whole without being held by what stands at its path. Opening a FIFO for
// reading waits for a writer, and reading a device may never end; every whole-file read of
// a path that comes from a user's folders (mini-plugins, sources, project files, the files
// the build tool recovers from) opens without waiting and reads only regular files.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{
/** Opens path for reading, without waiting (O_NONBLOCK) and close-on-exec, and keeps the
    descriptor only when it is a regular file; the descriptor, the caller's to close, then
    reads in blocking mode. Fails naming the path and why ("... is not a regular file"). */
Result<int> openRegularFile (const std::string& path);

/** The whole content of the regular file at path. Fails, naming the path and why, when it
    cannot be opened, is not a regular file, holds more than maxBytes or fails to read. */
Result<std::string> readRegularFile (const std::string& path, std::size_t maxBytes);

/** Reads exactly size bytes at offset of the open file into buffer, past interruptions and
    short reads. Fails, naming the file by name and why, when it cannot be read or ends
    before the last byte. */
Result<void> readAt (int descriptor, const std::string& name, std::uint64_t offset, void* buffer, std::uint64_t size);
} // namespace Platform
