#include "engine/sources/TestSource.h"

#include "sources/DescriptorInputStream.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "resources/EmbeddedResources.h"

namespace Engine
{
TestSource::TestSource() { formatManager.registerBasicFormats(); }

TestSource::~TestSource() { transport.setSource (nullptr); }

bool TestSource::loadFile (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    // Opening a FIFO waits for a writer and a device never ends: the file is opened without
    // waiting and must be regular, and the reader reads that same file through its descriptor.
    const auto descriptor = Platform::openRegularFile (path.toStdString());
    if (! descriptor)
    {
        Platform::Log::out ("Could not load the test file: " + descriptor.error() + "\n");
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> fileReader (
        formatManager.createReaderFor (std::make_unique<DescriptorInputStream> (descriptor.value())));

    const juce::ScopedLock scope (lock);
    return attachReader (std::move (fileReader));
}

bool TestSource::loadResource (const char* type, const char* resourceName)
{
    const juce::ScopedLock scope (lock);
    transport.setSource (nullptr);
    reader.reset();

    const auto* resource = EmbeddedResources::find (type, resourceName);
    if (resource == nullptr)
        return false;

    // The bytes are part of this module's image, which outlives every reader: the stream
    // reads them in place instead of from a copy.
    auto stream = std::make_unique<juce::MemoryInputStream> (resource->data, resource->size, false);
    return attachReader (std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream))));
}

bool TestSource::attachReader (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    // A looping source of no samples would divide by its length on the audio thread.
    if (newReader == nullptr || newReader->lengthInSamples <= 0 || newReader->sampleRate <= 0.0)
        return false;

    const double rate = newReader->sampleRate;
    transport.setSource (nullptr);
    reader = std::make_unique<juce::AudioFormatReaderSource> (newReader.release(), true);
    reader->setLooping (true);

    // Two channels even for a mono file: the reader copies its one channel to the right, so
    // a mono sound reaches both sides instead of leaving the right one as the host passed it.
    transport.setSource (reader.get(), 0, nullptr, rate, 2);
    return true;
}

void TestSource::prepare (int samplesPerBlock, double sampleRate)
{
    const juce::ScopedLock scope (lock);

    // The transport sizes its resampler's buffer before it sets the new rate ratio; a
    // second pass sizes it for the ratio it will run at, so the first block that reads
    // faster than before does not grow the buffer on the audio thread.
    transport.prepareToPlay (samplesPerBlock, sampleRate);
    transport.prepareToPlay (samplesPerBlock, sampleRate);
}

void TestSource::release()
{
    const juce::ScopedLock scope (lock);
    transport.releaseResources();
}

void TestSource::playFromStart()
{
    const juce::ScopedLock scope (lock);
    transport.setPosition (0.0);
    transport.start();
}

void TestSource::setPosition (double seconds)
{
    const juce::ScopedLock scope (lock);
    transport.setPosition (seconds);
}

bool TestSource::tryRender (const juce::AudioSourceChannelInfo& destination)
{
    const juce::ScopedTryLock scope (lock);
    if (! scope.isLocked())
        return false;

    transport.getNextAudioBlock (destination);
    return true;
}
} // namespace Engine
