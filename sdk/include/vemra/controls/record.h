// The flat part of a control collection: the record that hosts read, laid out byte for byte
// as the mini-plugin's control list.
#pragma once

#include "../control.h"

#include <cstddef>
#include <cstdint>

namespace vemra
{
namespace internal
{
/** The flat part of a collection, laid out as the mini-plugin's control list. */
struct ControlsRecord
{
    std::uint32_t count = 0;
    Control items[128];
    float value[128] {};
    Array<Control::Group, 10> groups;
};

static_assert (sizeof (ControlsRecord) == 552032, "vemra::Controls must match the mini-plugin record");
static_assert (offsetof (ControlsRecord, items) == 4 && offsetof (ControlsRecord, value) == 550916
                   && offsetof (ControlsRecord, groups) == 551428,
               "vemra::Controls field layout must match the mini-plugin record");
} // namespace internal
} // namespace vemra
