// The library probe: a tiny program that opens one shared object, so that whatever its
// static constructors do (fault, trap, throw, exit) happens in this short-lived process
// and not in the host that wants to load it. The library comes as descriptor 3; the answer
// goes to descriptor 4: 'L' when the loader returned it, 'F' when the loader refused it.
// No answer means the library ended the process while it was being loaded.
//
// Started with the argument "sound", it goes on as a Sound host would: it creates the
// library's sound at 48000 Hz, asks it for its controls, their metadata, its presets and
// its channels, destroys it, and answers with the fields of SoundProbeFields.h. It checks
// nothing but what it must to stay within the sound's memory: the tool that reads the
// answer checks every count and text.
#include "platform/SoundProbeFields.h"

#include <miniplugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
constexpr int libraryDescriptor = 3, answerDescriptor = 4;

namespace Fields = Platform::SoundProbeFields;
namespace Abi = MiniPlugin::Sound::Exports;

void writeAll (const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (answerDescriptor, data, size);
        if (written <= 0)
        {
            if (written < 0 && errno == EINTR)
                continue;
            ::_exit (1);
        }
        data += written;
        size -= (std::size_t) written;
    }
}

/** Collects one field's bytes. */
class Field
{
public:
    Field& number (std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
        return *this;
    }

    Field& number (std::int32_t value) { return number ((std::uint32_t) value); }

    Field& number (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return number (bits);
    }

    /** A text the sound handed out: read no further than the longest text sent. */
    Field& text (const char* value)
    {
        const auto length = value != nullptr ? ::strnlen (value, Fields::maxText) : 0;
        number ((std::uint32_t) length);
        bytes.append (value != nullptr ? value : "", length);
        return *this;
    }

    Field& raw (const void* data, std::size_t size)
    {
        bytes.append (static_cast<const char*> (data), size);
        return *this;
    }

    void send (char tag)
    {
        const std::uint32_t size = (std::uint32_t) bytes.size();
        const char head[5] = { tag, (char) (size & 0xff), (char) ((size >> 8) & 0xff), (char) ((size >> 16) & 0xff),
                               (char) ((size >> 24) & 0xff) };
        writeAll (head, sizeof (head));
        writeAll (bytes.data(), bytes.size());
        bytes.clear();
    }

private:
    std::string bytes;
};

[[noreturn]] void end()
{
    Field().send (Fields::end);
    ::_exit (0);
}

template <typename Function>
Function find (void* library, const MiniPlugin::Sound::Export<Function>& which)
{
    return which.find ([library] (const char* name) { return ::dlsym (library, name); });
}

template <typename Function>
Function require (void* library, const MiniPlugin::Sound::Export<Function>& which)
{
    const auto function = find (library, which);
    if (function == nullptr)
    {
        Field().raw (which.name, std::strlen (which.name)).send (Fields::missing);
        end();
    }
    return function;
}

[[noreturn]] void describeSound (void* library)
{
    Field().send (Fields::loaded);

    const auto getABIVersion = require (library, Abi::getMiniPluginABIVersion);
    const std::uint32_t abi = getABIVersion();
    Field().number (abi).send (Fields::abiVersion);
    if (abi != MiniPlugin::ABI_VERSION)
        end();

    const auto create = require (library, Abi::soundCreate);
    const auto destroy = require (library, Abi::soundDestroy);
    const auto getControls = require (library, Abi::getControls);
    const auto getNumChannels = require (library, Abi::soundGetNumChannels);

    const auto metadataVersion = find (library, Abi::soundGetControlMetadataVersion);
    const auto key = find (library, Abi::soundGetControlKey);
    const auto scope = find (library, Abi::soundGetControlScope);
    const auto scopeStart = find (library, Abi::soundGetControlScopeStart);
    const auto scopeSize = find (library, Abi::soundGetControlScopeSize);
    const auto isInput = find (library, Abi::soundIsControlInput);
    const auto canonical = find (library, Abi::soundGetControlCanonicalIndex);
    const auto presetCount = find (library, Abi::soundGetNumPresets);
    const auto presetName = find (library, Abi::soundGetPresetName);
    const auto presetValueCount = find (library, Abi::soundGetPresetValueCount);
    const auto presetValue = find (library, Abi::soundGetPresetControlValue);

    std::uint32_t present = 0;
    const void* optional[] = { (const void*) metadataVersion,  (const void*) key,         (const void*) scope,
                               (const void*) scopeStart,       (const void*) scopeSize,   (const void*) isInput,
                               (const void*) canonical,        (const void*) presetCount, (const void*) presetName,
                               (const void*) presetValueCount, (const void*) presetValue };
    for (std::uint32_t bit = 0; bit < sizeof (optional) / sizeof (optional[0]); ++bit)
        if (optional[bit] != nullptr)
            present |= 1u << bit;
    Field().number (present).send (Fields::optional);

    const MiniPlugin::Handle sound = create (48000.0f);
    if (sound == nullptr)
    {
        Field().send (Fields::createdNothing);
        end();
    }
    Field().send (Fields::created);

    // Only the used controls travel: the whole record is over half a megabyte, and every
    // build's verification waits for this answer.
    const MiniPlugin::Parameters* record = getControls (sound);
    const std::uint32_t count = record != nullptr ? record->count : 0;
    Field controls;
    if (record != nullptr)
        controls.number (count)
            .raw (record->items, sizeof (record->items[0]) * std::min (count, MiniPlugin::MAX_PARAMETERS))
            .raw (&record->groups, sizeof (record->groups));
    controls.send (Fields::controls);

    // A count the tool refuses is not walked.
    const bool countUsable = record != nullptr && count <= MiniPlugin::MAX_PARAMETERS;

    if (metadataVersion != nullptr)
    {
        const std::uint32_t version = metadataVersion (sound);
        Field().number (version).send (Fields::metadataVersion);

        for (std::int32_t i = 0; countUsable && version != 0 && i < (std::int32_t) count; ++i)
            Field()
                .text (key != nullptr ? key (sound, i) : nullptr)
                .text (scope != nullptr ? scope (sound, i) : nullptr)
                .number (scopeStart != nullptr ? scopeStart (sound, i) : 0)
                .number (scopeSize != nullptr ? scopeSize (sound, i) : 0)
                .number (isInput != nullptr ? isInput (sound, i) : 0)
                .number (canonical != nullptr ? canonical (sound, i) : 0)
                .send (Fields::controlMetadata);
    }

    if (countUsable && presetCount != nullptr && presetName != nullptr)
    {
        const std::int32_t presets = presetCount (sound);
        Field().number (presets).send (Fields::presetCount);

        for (std::int32_t p = 0; p >= 0 && presets <= Fields::maxPresets && p < presets; ++p)
        {
            Field preset;
            preset.text (presetName (sound, p));
            const std::int32_t values = presetValueCount != nullptr && presetValue != nullptr
                ? presetValueCount (sound, p)
                : 0;
            preset.number (values);
            for (std::int32_t v = 0; values <= Fields::maxPresetValues && v < values; ++v)
                preset.number (presetValue (sound, p, v));
            preset.send (Fields::preset);
        }
    }

    Field().number (getNumChannels (sound)).send (Fields::channels);

    destroy (sound);
    Field().send (Fields::destroyed);

    // Without unloading it or running any exit handler: nothing more is asked of it.
    end();
}
} // namespace

int main (int argc, char* argv[])
{
    // Nothing the library starts may hold the answer open after we are gone.
    ::fcntl (libraryDescriptor, F_SETFD, FD_CLOEXEC);
    ::fcntl (answerDescriptor, F_SETFD, FD_CLOEXEC);

    const bool sound = argc > 1 && std::strcmp (argv[1], "sound") == 0;
    void* library = ::dlopen ("/proc/self/fd/3", RTLD_NOW | RTLD_LOCAL);

    if (sound)
    {
        if (library != nullptr)
            describeSound (library);

        const char* reason = ::dlerror();
        const char* said = reason != nullptr ? reason : "the loader gave no reason";
        Field().raw (said, ::strnlen (said, Fields::maxText)).send (Fields::refused);
        end();
    }

    const char reply = library != nullptr ? 'L' : 'F';
    [[maybe_unused]] const auto written = ::write (answerDescriptor, &reply, 1);

    // Without unloading it or running any exit handler: only loading is being tried.
    ::_exit (0);
}
