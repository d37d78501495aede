// What an exported plug-in carries behind its shell: the shell's own ELF image, then the
// built sound as one whole ELF image, then the identity record as the file's last bytes.
// The shell takes the sound out only when every part measures exactly (its own image and
// the sound's from their headers, the record at size - 152), so a cut, stripped or padded
// file is refused with its reason instead of loading whatever bytes lie there. The sound is
// handed on as an anonymous copy, which the usual loader then opens as any built sound.
#pragma once

#include "PluginIdentity.h"
#include "platform/AnonymousFile.h"
#include "platform/Result.h"

#include <cstdint>
#include <string>

class ExportPayload
{
public:
    VemraPluginIdentity::Footer record; // valid, of the type asked for
    Platform::AnonymousFile sound;      // the built sound alone, opened as sound.getPath()

    /** Takes the file at path apart as an export whose record has the given type
        (VemraPluginIdentity::effectType or synthType). Fails, naming the file and why, when
        it has no valid record of that type (a bare shell, an export stripped of its record),
        when the shell or the sound is not one whole ELF image, or when the sound does not end
        exactly where the record begins. Reads the file once; the copy lives in memory where
        the system allows. */
    static Platform::Result<ExportPayload> open (const std::string& path, std::uint32_t type);

    /** The file of the module this code is linked into, as dladdr named it and realpath
        resolved it while the module was loading: a host may change its working folder
        before it creates a plug-in, and a relative name would then find another file. Empty
        when it could not be resolved. */
    static const char* ownFile() noexcept;
};
