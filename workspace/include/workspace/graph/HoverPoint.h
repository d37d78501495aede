// One drawn point of a graph view's last series, as the hover readout finds it.
#pragma once

#include <cmath>

namespace Code
{
struct HoverPoint
{
    float screenX = 0, screenY = 0; // component pixels; NaN for a point that was not drawn
    double x = 0, y = 0;            // its values (an infinite y as drawn: +-2147483647)

    bool isDrawn() const noexcept { return ! std::isnan (screenX); }
};
} // namespace Code
