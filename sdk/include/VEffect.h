// The adapter that makes an effect written with the DSP library into a mini-plugin of the
// legacy effect ABI. It keeps the same ledger as VSound, but the effect's own events see
// every control and preset number a host sends, and the library's sample rate is the only
// one it keeps.
#pragma once

#include "VSound.h"

class VEffect : public MiniPlugin::Effect
{
public:
    using Held = vemra::adapters::Held<vemra::Effect, vemra::Stereo::Effect>;

    explicit VEffect (std::unique_ptr<vemra::Effect> mono) : effect (std::move (mono)) { construct(); }
    explicit VEffect (std::unique_ptr<vemra::Stereo::Effect> stereo) : effect (std::move (stereo)) { construct(); }

    void process (const float** inputs, float** outputs, int frames) override
    {
        const bool through = vemra::adapters::startBlock (effect, inputs, outputs, frames);

        if (! effect.present())
            return;

        ledger.apply (parameters, effect);
        vemra::adapters::runBlock (debug, vemra::Debug::Effect, effect, through, inputs, outputs, frames);
        ledger.refresh (parameters, effect);
    }

    void onControl (int index, float value) override
    {
        if (! effect.present())
            return;

        ledger.apply (parameters, effect);

        if (index >= 0 && index < vemra::adapters::Ledger::shared (parameters, effect))
            effect.setControl (index, parameters.items[index].set (value).value);

        effect.plugin().onControl (index, value);
        ledger.refresh (parameters, effect);
    }

    void onPreset (int preset) override
    {
        if (! effect.present())
            return;

        ledger.apply (parameters, effect);
        effect.plugin().onPreset (preset);
        ledger.refresh (parameters, effect);
    }

    void setSampleRate (float rate) override { vemra::fs = rate; }
    float getSampleRate() const override { return vemra::fs.f; }

    bool isStereo() const { return effect.isStereo(); }
    const Held& held() const { return effect; }

private:
    vemra::adapters::Ledger ledger;
    Held effect;

    void construct()
    {
        vemra::adapters::describe (*this, effect.plugin());
        ledger.refresh (parameters, effect);
        vemra::adapters::recordGraphAndConsole (debug);
    }
};
