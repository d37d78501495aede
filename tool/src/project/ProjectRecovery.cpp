// Recovery writes through descriptors: each folder is opened without following links and
// each file is created exclusively inside it, so another process that plants a link in the
// new folder while it fills cannot redirect a write.
#include "tool/project/ProjectRecovery.h"

#include "tool/capsule/CapsuleReader.h"
#include "tool/capsule/SourceCapsule.h"
#include "tool/capsule/SourcePaths.h"
#include "tool/files/FileHelpers.h"
#include "files/ToolError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tarpo
{
namespace
{
class Descriptor
{
public:
    explicit Descriptor (int descriptorToOwn) noexcept : descriptor (descriptorToOwn) {}
    ~Descriptor()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    Descriptor (Descriptor&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        std::swap (descriptor, other.descriptor);
        return *this;
    }

    bool isOpen() const noexcept { return descriptor >= 0; }
    int get() const noexcept { return descriptor; }

    /** Closes the descriptor and returns false when the close reported an error. */
    bool close() noexcept
    {
        const auto result = ::close (descriptor);
        descriptor = -1;
        return result == 0 || errno == EINTR;
    }

private:
    int descriptor;
};

[[noreturn]] void failToRecover() { fail ("Could not recover source"); }

void checkSoundProject (const juce::var& manifest)
{
    const auto& entry = manifest["entry"];
    const auto& kind = manifest["kind"];

    if (! entry.isString() || ! isSafeRelativePath (entry.toString()) || ! kind.isString()
        || kind.toString() != "sound")
        fail ("Connect requires an embedded Sound project");
}

// The destination itself is made with mkdir, not "create if missing": a folder that
// appeared since the first check belongs to someone else.
Descriptor createDestination (const juce::File& destination)
{
    if (! ensureDirectory (destination.getParentDirectory())
        || ::mkdir (destination.getFullPathName().toRawUTF8(), 0777) != 0)
        fail ("Could not create live workspace");

    Descriptor folder (
        ::open (destination.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (! folder.isOpen())
        fail ("Could not create live workspace");

    return folder;
}

Descriptor openSubfolder (const Descriptor& parent, const char* name)
{
    if (::mkdirat (parent.get(), name, 0777) != 0 && errno != EEXIST)
        failToRecover();

    Descriptor folder (::openat (parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

    if (! folder.isOpen())
        failToRecover();

    return folder;
}

void writeAll (const Descriptor& file, ByteView bytes)
{
    while (! bytes.empty())
    {
        const auto written = ::write (file.get(), bytes.data(), bytes.size());

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            failToRecover();

        bytes = bytes.subspan ((size_t) written);
    }
}

// The entry's name was checked to be a safe relative path, so its parts are plain names.
void writeEntry (const Descriptor& destination, const CapsuleEntry& entry)
{
    const auto parts = juce::StringArray::fromTokens (entry.name, "/", "");
    Descriptor folder (::dup (destination.get()));

    if (! folder.isOpen())
        failToRecover();

    for (int i = 0; i < parts.size() - 1; ++i)
        folder = openSubfolder (folder, parts[i].toRawUTF8());

    Descriptor file (::openat (folder.get(), parts[parts.size() - 1].toRawUTF8(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));

    if (! file.isOpen())
        failToRecover();

    writeAll (file, viewOf (entry.bytes));

    if (! file.close())
        failToRecover();
}
} // namespace

juce::var recoverEmbeddedProject (const juce::File& binary, const juce::File& destination)
{
    if (pathExists (destination))
        fail ("Recovery directory already exists");

    const auto capsule = readSourceCapsule (binary);
    const auto contents = unpackSourceCapsule (viewOf (capsule));
    checkSoundProject (contents.manifest);

    const auto folder = createDestination (destination);

    for (const auto& entry : contents.entries)
        writeEntry (folder, entry);

    return contents.manifest;
}
} // namespace Tarpo
