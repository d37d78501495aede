/*
 * Holds the calls shared by hosts of legacy mini-plugins. openSupported() opens the library,
 * queries its version under a crash guard and rejects old versions. passThrough() copies stereo
 * input to output. readBackground() and refreshBackground() fetch a Base64 background picture and
 * keep it in the status. readDebugData() first fills a debug request from shared memory. It then
 * asks the mini-plugin, inside a crash guard, only for the parts still missing.
 */
#include "hosts/LegacyCalls.h"

#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/MiniPluginAlerts.h"
#include "hosts/ExportTable.h"
#include "hosts/LibraryOpening.h"
#include "platform/Log.h"

#include <vemra/console.h>
#include <vemra/foreigngraph.h>
#include <vemra/graph.h>

#include <cerrno>
#include <cstring>

namespace Engine::LegacyCalls
{
// The word packs major, minor and patch into its low three bytes. For example, 0x00020700 reads as
// 0.7.2 and is supported, while 0x00010700 reads as 0.7.1 and is not. Any version with a nonzero
// major is supported.
bool isSupportedVersion (std::uint32_t word)
{
    const auto major = word & 0xff;
    const auto minor = (word >> 8) & 0xff;
    const auto patch = (word >> 16) & 0xff;
    return major != 0 || minor > 7 || (minor == 7 && patch > 1);
}

int openSupported (PluginStatus& status, Platform::DynamicLibrary& library, MiniPlugin::GetVersionFunction& getVersion,
                   std::uint32_t& version, juce::String& path, bool quiet, const LoadWarnings& warnings)
{
    // The lambda returns its code so each failing case can both warn and return in one statement.
    // quiet suppresses only the alert, not the returned status.
    const auto warn = [&] (const char* text, int code) {
        if (! quiet)
            MiniPluginAlerts::get().showWarning (warnings.title, text);
        return code;
    };

    switch (LibraryOpening::open (status, library, path))
    {
        case LibraryOpening::Result::notFound: return warn (warnings.notFound, statusNotFound);
        case LibraryOpening::Result::notLoadable: return warn (warnings.loadFailed, statusLoadFailed);
        // Only this case also logs the library's own error text before warning.
        case LibraryOpening::Result::openFailed:
            Platform::Log::error (status.shown ("Could not load library (" + path.toStdString() + "): Error "
                                                + library.getLastError() + "\n"));
            return warn (warnings.loadFailed, statusLoadFailed);
        case LibraryOpening::Result::opened: break;
    }

    // getVersion is optional. When it is absent, word stays 0, which fails isSupportedVersion and
    // gives statusOutdated.
    ExportTable (library).resolve (getVersion, "getVersion");

    std::uint32_t word = 0;
    // A crash inside getVersion ends the open with statusCrashed before version is written.
    if (getVersion != nullptr
        && ! guardedRun (status, CallThread::message, "getVersion", entryOf (getVersion), [&] { word = getVersion(); }))
        return statusCrashed;

    version = word;
    return isSupportedVersion (word) ? statusOk : statusOutdated;
}

void passThrough (const float** inputs, float** outputs, int numSamples) noexcept
{
    // Copies only the first two channels. It skips a null channel and a channel processed in
    // place. memmove tolerates buffers that overlap.
    if (inputs == nullptr || outputs == nullptr || numSamples <= 0)
        return;

    for (int channel = 0; channel < 2; ++channel)
        if (inputs[channel] != nullptr && outputs[channel] != nullptr && inputs[channel] != outputs[channel])
            std::memmove (outputs[channel], inputs[channel], sizeof (float) * (size_t) numSamples);
}

bool readBackground (MiniPlugin::GetBackgroundFunction getBackground, PluginStatus& callStatus,
                     juce::MemoryBlock& picture)
{
    if (getBackground == nullptr)
        return false;

    const char* data = nullptr;
    std::int32_t size = 0;
    std::int32_t result = 0;
    size_t length = 0;

    // The text's length is measured inside the guard, bounded by the size it claims.
    const bool ran = guardedRun (callStatus, CallThread::message, "getBackground", entryOf (getBackground), [&] {
        result = getBackground (&data, &size);
        // strnlen stops at the claimed size, so a missing terminator cannot run the scan further.
        if (result != 0 && data != nullptr && size > 0)
            length = strnlen (data, (size_t) size);
    });

    juce::MemoryOutputStream decoded;
    // The call fails on a crash, a zero result, empty text or invalid Base64. In each case picture
    // is left untouched.
    if (! ran || result == 0 || length == 0
        || ! juce::Base64::convertFromBase64 (decoded, juce::String::fromUTF8 (data, (int) length)))
        return false;

    picture.replaceAll (decoded.getData(), decoded.getDataSize());
    return true;
}

void refreshBackground (MiniPlugin::GetBackgroundFunction getBackground, bool libraryOpen, PluginStatus& status,
                        const char* what, juce::MemoryBlock& picture)
{
    // With neither an open library nor a loaded plugin, the status becomes statusNotFound and
    // picture is not changed.
    if (! libraryOpen && ! status.loaded)
    {
        status.code = statusNotFound;
        return;
    }

    if (getBackground == nullptr)
    {
        Platform::Log::out ("Could not get background from " + std::string (what) + " (" + std::string (status.name)
                            + "):\n " + std::to_string (errno));
        status.code = statusNoBackground;
    }
    else if (juce::MemoryBlock decoded; readBackground (getBackground, status, decoded))
    {
        // The block is resized only when the size differs; its contents are then overwritten
        // whole.
        if (status.background.getSize() != decoded.getSize())
            status.background.setSize (decoded.getSize());

        status.background.copyFrom (decoded.getData(), 0, decoded.getSize());
    }

    // A failed read leaves the previously kept background in place, so picture still receives it
    // whenever one exists.
    if (status.background.getSize() > 0)
        picture = status.background;
}

int readDebugData (DebugCopies& copies, Debug::SharedMemory<Debug::State>* shared, bool callable,
                   MiniPlugin::GetDebugDataFunction getDebugData, MiniPlugin::Effect* object, PluginStatus& status,
                   const float** debugAudio, IPlugin::GraphDestination* graph, vemra::Console** console)
{
    // A null graph destination asks for no graph, and a null console for no console. Each becomes
    // a null target in the request.
    DebugCopies::Request request (debugAudio, graph != nullptr ? &graph->graph : nullptr,
                                  graph != nullptr ? &graph->written : nullptr, console);
    // The shared-memory copy is taken first; the mini-plugin is called only for what that leaves
    // missing.
    copies.takeShared (shared != nullptr ? shared->get() : nullptr, request);

    // When shared memory already completed the request, or the plugin may not be called, its count
    // is returned as it is.
    if (request.isComplete() || ! callable)
        return request.count;

    // An optional export, whose absence the load has said.
    if (getDebugData == nullptr)
        return request.count;

    const float* foreignAudio = nullptr;
    std::int32_t foreignCount = 0;
    vemra::Graph* foreignGraph = nullptr;
    vemra::Console* foreignConsole = nullptr;

    // The pointers come from the mini-plugin and may lead anywhere: what they point at is
    // read, copied into the host's own buffers (a changed graph straight into the caller's
    // destination), inside the same guard as the call.
    Platform::Fault fault;
    const bool ran = Platform::CrashGuard::call (
        [&] {
        // Each part the request already holds, and each part the caller did not ask for, gets a
        // null out-pointer. The mini-plugin is therefore asked only for the rest.
        getDebugData (object, request.haveAudio ? nullptr : &foreignAudio, request.haveAudio ? nullptr : &foreignCount,
                      request.haveGraph || graph == nullptr ? nullptr : &foreignGraph,
                      request.haveConsole || console == nullptr ? nullptr : &foreignConsole);
        copies.takeForeign (request, foreignAudio, foreignCount, foreignGraph, foreignConsole);
        },
        fault);

    if (! ran)
    {
        // Reported once: the status halts the mini-plugin until it is cleared or reloaded. The
        // block path asks for debug data after every block, so the report waits for the next
        // status call.
        CrashReport::crashed (status, CallThread::audio, "getDebugData", fault,
                              reinterpret_cast<std::uintptr_t> (getDebugData));
        return request.count;
    }

    // finish() gives the final count of parts delivered, once both sources have been tried.
    return copies.finish (request);
}
} // namespace Engine::LegacyCalls
