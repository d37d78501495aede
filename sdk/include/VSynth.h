// The adapter that makes a synth written with the DSP library into a mini-plugin of the
// legacy synth ABI: VSynth wraps the synth (its post-processing runs as the synth's effect
// step) and one note wrapper per slot of the synth's 128 notes, which hosts drive one by
// one. A DSP note reads its controls through its synth's collection, so notes and synth
// share one ledger: the VSynth's.
#pragma once

#include "VSound.h"

class VSynth : public MiniPlugin::Synth
{
public:
    using Held = vemra::adapters::Held<vemra::Synth, vemra::Stereo::Synth>;

    explicit VSynth (std::unique_ptr<vemra::Synth> mono) : synth (std::move (mono)) { construct (synth.mono->notes); }
    explicit VSynth (std::unique_ptr<vemra::Stereo::Synth> stereo) : synth (std::move (stereo))
    {
        construct (synth.stereo->notes);
    }

    ~VSynth() override
    {
        for (auto*& note : notes)
            delete std::exchange (note, nullptr);
    }

    void process (const float** inputs, float** outputs, int frames) override
    {
        const bool through = vemra::adapters::startBlock (synth, inputs, outputs, frames);

        if (! synth.present())
            return;

        apply();
        vemra::adapters::runBlock (debug, vemra::Debug::Synth, synth, through, inputs, outputs, frames);
        refresh();
    }

    void onControl (int index, float value) override
    {
        if (! synth.present())
            return;

        apply();

        if (index >= 0 && index < vemra::adapters::Ledger::shared (parameters, synth))
            synth.setControl (index, parameters.items[index].set (value).value);

        synth.plugin().onControl (index, value);
        refresh();
    }

    void onPreset (int preset) override
    {
        if (! synth.present())
            return;

        apply();
        synth.plugin().onPreset (preset);
        refresh();
    }

    void setSampleRate (float rate) override { vemra::fs = rate; }
    float getSampleRate() const override { return vemra::fs.f; }

    /** Hands the values a host changed in the record to the synth (and so to its notes). */
    void apply() { ledger.apply (parameters, synth); }

    /** Publishes the synth's values, which its notes may have changed, to the record. */
    void refresh() { ledger.refresh (parameters, synth); }

    const Held& held() const { return synth; }

private:
    vemra::adapters::Ledger ledger;
    Held synth;

    template <class NOTES>
    void construct (NOTES& dspNotes);
};

//==============================================================================
/** One slot of the synth's notes as a legacy note; the DSP note may be missing. */
template <class DSP_NOTE>
class VNote : public MiniPlugin::Note
{
public:
    VNote (VSynth& owner, DSP_NOTE* wrapped) : MiniPlugin::Note (&owner), adapter (owner), note (wrapped) {}

    void onStartNote (int pitch, float velocity) override
    {
        if (note == nullptr)
            return;

        adapter.apply();
        note->start (vemra::Pitch (static_cast<float> (pitch)), vemra::Velocity (velocity));
        adapter.refresh();
    }

    bool onStopNote (float velocity) override { return note == nullptr || note->release (vemra::Velocity (velocity)); }

    void onControlChange (int controller, int value) override
    {
        if (note != nullptr)
            note->controlChange (controller, value);
    }

    void onControl (int index, float value) override
    {
        if (note == nullptr)
            return;

        adapter.apply();

        const auto& held = adapter.held();

        if (index >= 0 && index < vemra::adapters::Ledger::shared (parameters, held))
            held.setControl (index, parameters.items[index].set (value).value);

        note->onControl (index, value);
        adapter.refresh();
    }

    void onPreset (int preset) override
    {
        if (note == nullptr)
            return;

        adapter.apply();
        note->onPreset (preset);
        adapter.refresh();
    }

    bool process (float** outputs, int channelCount, int frames) override
    {
        // The note's loop adds into its buffers, so they start silent; a mono note's right
        // channel is the left one's copy, written whole after the loop, so it is not cleared.
        const bool plays = note != nullptr && channelCount >= 2;
        const bool copiesRight = plays && std::is_base_of_v<vemra::Note, DSP_NOTE>;

        for (int channel = 0; channel < channelCount; ++channel)
            if (! (copiesRight && channel == 1))
                vemra::adapters::copyChannel (nullptr, outputs[channel], frames);

        if (! plays)
            return false;

        adapter.apply();
        bool sounding = false;

        vemra::adapters::runWithDebug (adapter.debug, frames, vemra::Debug::Notes, [&] (const auto&) {
            vemra::buffer left (outputs[0], frames);
            vemra::buffer right (outputs[1], frames);

            if constexpr (std::is_base_of_v<vemra::Note, DSP_NOTE>)
            {
                sounding = note->process (left);
                vemra::adapters::copyChannel (outputs[0], outputs[1], frames);
            }
            else
            {
                sounding = note->process (vemra::Stereo::buffer (left, right));
            }
        });

        adapter.refresh();
        return sounding;
    }

private:
    VSynth& adapter;
    DSP_NOTE* note;
};

template <class NOTES>
void VSynth::construct (NOTES& dspNotes)
{
    vemra::adapters::describe (*this, synth.plugin());
    refresh();

    using DspNote = std::remove_pointer_t<std::decay_t<decltype (dspNotes.items[0])>>;
    const auto available = std::min<std::uint32_t> (dspNotes.count, 128);

    for (std::uint32_t n = 0; n < 128; ++n)
        notes[n] = new VNote<DspNote> (*this, n < available ? dspNotes.items[n] : nullptr);

    vemra::adapters::recordGraphAndConsole (debug);
}
