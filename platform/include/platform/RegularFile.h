// Reading a file whole without being held by what stands at its path. Opening a FIFO for
// reading waits for a writer, and reading a device may never end; every whole-file read of
// a path that comes from a user's folders (mini-plugins, sources, project files, the files
// the build tool recovers from) opens without waiting and reads only regular files.
#pragma once

#include <cstddef>
#include <string>

namespace Platform
{
/** Opens path for reading, without waiting (O_NONBLOCK) and close-on-exec, and keeps the
    descriptor only when it is a regular file; the descriptor then reads in blocking mode.
    Returns -1 with error naming the path and why ("... is not a regular file"). */
int openRegularFile (const std::string& path, std::string& error);

/** Reads the whole regular file at path into bytes. False, with error naming the path and
    why, when it cannot be opened, is not a regular file, holds more than maxBytes or fails
    to read. */
bool readRegularFile (const std::string& path, std::string& bytes, std::size_t maxBytes, std::string& error);
} // namespace Platform
