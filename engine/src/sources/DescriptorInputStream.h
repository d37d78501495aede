// A stream over a file descriptor the caller opened and checked (a regular file opened
// without waiting), so what is read is the file that was checked and never a FIFO or device
// put under its name afterwards. The stream owns and closes the descriptor.
#pragma once

#include <juce_core/juce_core.h>

namespace Engine
{
class DescriptorInputStream : public juce::InputStream
{
public:
    explicit DescriptorInputStream (int descriptor) noexcept;
    ~DescriptorInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    int descriptor;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};
} // namespace Engine
