#include "LiveInstance.h"

void LiveInstance::destroyDsp()
{
    if (dsp != nullptr && module != nullptr)
        module->destroy (dsp);
    dsp = nullptr;
    rate = 0.0f;
}
