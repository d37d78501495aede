/*
 * Reads a sound's optional part and picture exports, each call under a crash guard. readNumber and
 * readScope turn a missing or faulting export into a fallback value or empty text. read uses them
 * to build one ControlPart per control. readBackground decodes the Base64 picture text, and only a
 * fault inside the call makes it return false.
 */
#include "hosts/SoundParts.h"

#include "engine/hosts/GuardedCall.h"
#include "platform/CrashGuard.h"

#include <cstring>

namespace Engine
{
namespace
{
template <typename Function, typename... Arguments>
int readNumber (Function* function, int fallback, Arguments... arguments)
{
    if (function == nullptr)
        return fallback;
    int result = fallback;
    Platform::Fault fault;
    const bool ran = Platform::CrashGuard::call ([&] { result = (int) function (arguments...); }, fault);
    // A fault and a missing export both give the fallback, so callers cannot tell them apart.
    return ran ? result : fallback;
}

juce::String readScope (const SoundPlugin::Exports& from, MiniPlugin::Handle instance, int index)
{
    if (from.getControlScope == nullptr)
        return {};

    // The 257 zeroed bytes hold at most 256 copied ones. Copying inside the guard also catches a
    // fault while reading the sound's memory.
    char text[257] = {};
    size_t length = 0;
    Platform::Fault fault;
    const bool ran = Platform::CrashGuard::call (
        [&] {
        if (const char* scope = from.getControlScope (instance, index))
        {
            // No further than a caption's worth.
            length = strnlen (scope, 256);
            std::memcpy (text, scope, length);
        }
        },
        fault);
    return ran ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}
} // namespace

void SoundParts::read (const SoundPlugin::Exports& from, MiniPlugin::Handle instance, int count, LoadFacts& into)
{
    into.partsNamed = from.getControlScope != nullptr;
    // Any nonzero version counts; a missing or faulting export reads as 0.
    into.partsMeant = readNumber (from.getControlMetadataVersion, 0, instance) != 0;
    into.controls.clear();

    for (int i = 0; i < count; ++i)
    {
        LoadFacts::ControlPart part;
        part.scope = readScope (from, instance, i);
        part.start = readNumber (from.getControlScopeStart, 0, instance, i);
        // A sound that gives no size means all its controls.
        part.size = readNumber (from.getControlScopeSize, count, instance, i);
        part.input = readNumber (from.isControlInput, 0, instance, i) != 0;
        into.controls.push_back (part);
    }
}

bool SoundParts::readBackground (const SoundPlugin::Exports& from, PluginStatus& callStatus, juce::MemoryBlock& picture)
{
    // Cleared first, so every return, including a fault, leaves no earlier picture behind.
    picture.reset();

    if (from.getBackground == nullptr)
        return true;

    const char* data = nullptr;
    std::int32_t size = 0;
    juce::String text;

    // The text is read, bounded by the size it claims, inside the guard.
    if (! guardedRun (callStatus, CallThread::message, "getBackground", entryOf (from.getBackground), [&] {
            from.getBackground (&data, &size);
            // A size of 0 or 1 is taken as no text at all.
            if (data != nullptr && size > 1)
                text = juce::String::fromUTF8 (data, (int) strnlen (data, (size_t) size));
        }))
        return false;

    juce::MemoryOutputStream decoded;
    // Text that is not valid Base64 leaves picture empty, yet the call still returns true.
    if (text.isNotEmpty() && juce::Base64::convertFromBase64 (decoded, text))
        picture.append (decoded.getData(), decoded.getDataSize());
    return true;
}
} // namespace Engine
