/*
 * Hosts a legacy mini-plugin, effect or synth, through one template; LegacyKind supplies every
 * name in which the two differ. Each call into the object takes one of two paths. If a debugger is
 * attached, the call goes to it as an event. Otherwise the call runs under the crash guard, with
 * pushValues before it and takeBackValues after it only while the object is still callable. A load
 * runs in steps: openAndResolve opens the library and looks up its optional exports, readFacts
 * records what the load learned, and keepPlayingAfter or forgetFailedLoad settle the status after
 * a failure. Both kinds are instantiated at the end.
 */
#include "engine/hosts/LegacyHost.h"

#include "engine/hosts/GuardedCall.h"
#include "engine/hosts/SynthExports.h"
#include "hosts/ExportTable.h"
#include "hosts/LegacyCalls.h"
#include "hosts/LegacyKind.h"
#include "hosts/LibraryOpening.h"
#include "platform/Log.h"

#include <cerrno>

namespace Engine
{
template <typename Object, typename Exports>
bool LegacyHost<Object, Exports>::process (const float** inputs, float** outputs, int numSamples)
{
    using Kind = LegacyKind<Object>;

    // When the wait does not succeed, the block is left untouched and reported as fine; release is
    // skipped on this path, so it pairs only with a wait that succeeded.
    if (! wait (0))
        return true;

    // Stays true on the pass-through path, which cannot fail.
    bool ok = true;

    // A missing process export is reported (status 6) by the first block only; the blocks
    // after it pass through until the status is cleared or another library is loaded.
    const bool reportedMissing = exports.process == nullptr && this->status.code == statusExportMissing;

    // With a debugger attached, the whole block goes to it as a round trip at hostRate, tagged
    // with this kind's process event, and the local object is not called.
    if (isAttached())
        ok = runRoundTrip ({ inputs, outputs, numSamples, hostRate, Kind::processEvent }, *this);
    else if (canCall() && ! reportedMissing)
    {
        this->pushValues();
        // Values are taken back only when the guarded call returns statusOk, so a call that
        // faulted or timed out leaves them unread.
        ok = guardedCall (this->status, CallThread::audio, exports.process, Kind::processLabel, this->object, inputs,
                          outputs, (std::int32_t) numSamples)
            == statusOk;
        if (ok)
            this->takeBackValues();
    }
    else
        LegacyCalls::passThrough (inputs, outputs, numSamples);

    // Reached on every path past a successful wait.
    release();
    return ok;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::onControl (int index, float value)
{
    using Kind = LegacyKind<Object>;

    // The control reaches the debugger as an event holding the index and the float's bit word, and
    // the local object is not called.
    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Kind::controlEvent, (std::uint32_t) index, Debug::floatWord (value)));
        return;
    }

    if (canCall())
    {
        this->pushValues();
        guardedCall (this->status, CallThread::message, exports.onControl, Kind::onControlLabel, this->object,
                     (std::int32_t) index, value);
        // canCall is asked again because the guarded call may have faulted and changed the status;
        // values are taken back only from an object still callable.
        if (canCall())
            this->takeBackValues();
    }
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::onPreset (int index)
{
    using Kind = LegacyKind<Object>;

    // Same order as onControl: an attached debugger gets a preset event; otherwise the object is
    // called under the guard.
    if (isAttached())
    {
        appendEvent (Debug::makeEvent (Kind::presetEvent, (std::uint32_t) index));
        return;
    }

    if (canCall())
    {
        this->pushValues();
        guardedCall (this->status, CallThread::message, exports.onPreset, Kind::onPresetLabel, this->object,
                     (std::int32_t) index);
        if (canCall())
            this->takeBackValues();
    }
}

template <typename Object, typename Exports>
PluginStatus& LegacyHost<Object, Exports>::getStatus()
{
    // Any crash report still pending is printed before the status is handed out, so the caller
    // reads a code whose cause has been said.
    CrashReport::printPending (this->status);
    return this->status;
}

template <typename Object, typename Exports>
int LegacyHost<Object, Exports>::getStatusCode()
{
    CrashReport::printPending (this->status);
    return this->status.code;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::getBackground (juce::MemoryBlock& picture)
{
    LegacyCalls::refreshBackground (exports.getBackground, this->library.isOpen(), this->status,
                                    LegacyKind<Object>::what, picture);
}

template <typename Object, typename Exports>
int LegacyHost<Object, Exports>::getDebugData (const float** debugAudio, IPlugin::GraphDestination* graph,
                                               vemra::Console** console)
{
    // canCall tells the shared reader whether the export may be called at all; outputs the
    // attached debugger's block holds are taken from there instead.
    return LegacyCalls::readDebugData (debugCopies, getBlock(), canCall(), exports.getDebugData, this->object,
                                       this->status, debugAudio, graph, console);
}

//==============================================================================
template <typename Object, typename Exports>
int LegacyHost<Object, Exports>::openAndResolve (PluginStatus& status, Platform::DynamicLibrary& library,
                                                 Exports& found, std::uint32_t& version, juce::String& path, bool quiet)
{
    using Kind = LegacyKind<Object>;

    // openSupported's failure code (1, 3, 9 or 10) is returned unchanged, and no export is looked
    // up.
    if (const int failure = LegacyCalls::openSupported (status, library, found.getVersion, version, path, quiet,
                                                        Kind::warnings);
        failure != statusOk)
        return failure;

    // Every export is optional here: a missing one is said where it is called.
    ExportTable table (library);
    // Even create and destroy are only resolved, not required: a library lacking them still opens,
    // and destroyObject checks destroy for null.
    table.resolve (found.create, Kind::createExport);
    table.resolve (found.destroy, Kind::destroyExport);
    table.resolve (found.process, Kind::processExport);
    table.resolve (found.onControl, Kind::onControlExport);
    table.resolve (found.onPreset, Kind::onPresetExport);
    table.resolve (found.getBackground, "getBackground");
    table.resolve (found.getDebugData, "getDebugData");
    return statusOk;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::nameCandidate (PluginStatus& next, const char* nameOrPath)
{
    CrashReport::printPending (this->status);

    // Legacy loads are never of the sound kind; effectKind is the inverse of synth. The shown path
    // carries over, and the name is the one asked for, else the current full path or name.
    next.soundKind = false;
    next.effectKind = ! LegacyKind<Object>::synth;
    next.shownPath = this->status.shownPath;
    next.setName (LibraryOpening::nameToLoad (nameOrPath, this->status));
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::destroyObject (PluginStatus& reportTo, const Exports& with, Object* doomed,
                                                 bool markFailure)
{
    using Kind = LegacyKind<Object>;

    // Without a destroy export, errno is logged with this kind's line end; either failure marks
    // statusDestroyFailed only when markFailure is set.
    if (with.destroy == nullptr)
    {
        Platform::Log::out (std::string ("Could not destroy ") + Kind::what + " (" + reportTo.name + "):\n "
                            + std::to_string (errno) + Kind::logLineEnd);
        if (markFailure)
            reportTo.code = statusDestroyFailed;
    }
    else if (! guardedRun (reportTo, CallThread::message, Kind::destroyExport, entryOf (with.destroy),
                           [&] { with.destroy (doomed); })
             && markFailure)
    {
        reportTo.code = statusDestroyFailed;
    }
}

template <typename Object, typename Exports>
LoadFacts LegacyHost<Object, Exports>::readFacts (const Exports& found, std::uint32_t version, PluginStatus& status)
{
    LoadFacts fresh;
    fresh.loaded = true;
    // Bit 24 of the version word flags a debug build; for example, 0x01000000 sets debugBuild.
    fresh.debugBuild = ((version >> 24) & 1) != 0;
    LegacyCalls::readBackground (found.getBackground, status, fresh.background);
    return fresh;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::keepPlayingAfter (int failure) noexcept
{
    // Not found and load failed leave the code as it was; a crash becomes statusCreateFailed, and
    // any other failure is stored as it is.
    if (failure != statusNotFound && failure != statusLoadFailed)
        this->status.code = failure == statusCrashed ? statusCreateFailed : failure;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::forgetFailedLoad (int failure, const PluginStatus& asked)
{
    auto& status = this->status;
    // The status is named after the asked full path, else its name. Exports, version and facts are
    // cleared before the library closes, so nothing points into it afterwards.
    status.setName (asked.fullPath.isNotEmpty() ? asked.fullPath : asked.getName());
    status.loaded = false;
    exports = {};
    version = 0;
    facts = {};
    this->closeLibrary();
    // A failed load resets the code to statusOk, not found keeps the old code, and any other
    // failure is stored.
    if (failure == statusLoadFailed)
        status.code = statusOk;
    else if (failure != statusNotFound)
        status.code = failure;
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::noteMissingDebugData()
{
    if (exports.getDebugData == nullptr)
        CrashReport::noteMissingExport (this->status, "getDebugData()");
}

template <typename Object, typename Exports>
void LegacyHost<Object, Exports>::tellRate (float rate)
{
    // Skips an object that cannot be called and a rate it already has. objectRate is set before
    // the call, so a rate whose call faults is not tried again.
    if (! canCall() || rate == objectRate)
        return;

    objectRate = rate;
    auto* created = this->object;
    this->pushValues();
    if (guardedRun (this->status, CallThread::audio, LegacyKind<Object>::setSampleRateLabel, nullptr,
                    [created, rate] { created->setSampleRate (rate); }))
        this->takeBackValues();
}

// The effect uses the default Exports type; the synth uses SynthExports.
template class LegacyHost<MiniPlugin::Effect>;
template class LegacyHost<MiniPlugin::Synth, SynthExports>;
} // namespace Engine
