/*
 * Ending a drag returns the wheel to its centre, unless that centre is zero.
 */
#include "editor/widgets/Wheel.h"

namespace Ui
{
void Wheel::stoppedDragging()
{
    if (centre != 0.0f)
        setValue (centre, juce::sendNotificationAsync);
}
} // namespace Ui
