// The event side of sounds and notes: the handlers a sound overrides to react to control
// changes, presets and MIDI, and the entry points the adapters call.
#pragma once

namespace vemra
{
/** The result type of event handlers: event control (int index, float value) override. */
using event = void;

/** The base of sounds and notes. A host calls the public onX entry points; each calls the
    protected user event of the same kind, which does nothing unless overridden. */
struct Controller
{
    virtual ~Controller() = default;

    virtual void onControl (int index, float value) { control (index, value); }
    virtual void onPreset (int index) { preset (index); }
    virtual void onMIDI (int status, int byte1, int byte2) { midi (status, byte1, byte2); }

protected:
    /** Control index has just been set to value. */
    virtual event control (int index, float value)
    {
        (void) index;
        (void) value;
    }

    /** Preset index has just been applied. */
    virtual event preset (int index) { (void) index; }

    /** A MIDI message arrived (a controller change is status 0xB0). */
    virtual event midi (int status, int byte1, int byte2)
    {
        (void) status;
        (void) byte1;
        (void) byte2;
    }
};
} // namespace vemra
