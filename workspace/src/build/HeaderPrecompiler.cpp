#include "workspace/build/HeaderPrecompiler.h"

#include "platform/ChildProcess.h"
#include "tool/jobs/CompiledObject.h"
#include "tool/jobs/DependencyFile.h"
#include "tool/jobs/PrecompiledHeader.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Code
{
HeaderPrecompiler::~HeaderPrecompiler() { cancel(); }

HeaderPrecompiler& HeaderPrecompiler::getShared()
{
    static HeaderPrecompiler shared;
    return shared;
}

juce::File HeaderPrecompiler::find (const Request& request)
{
    const Tarpo::PrecompiledHeader entry (request.folder);
    const auto key = request.folder.getFullPathName();

    std::lock_guard<std::mutex> held (lock);

    // A header is looked for only while no maker of this instance may be publishing it; one
    // another process publishes appears whole, by rename.
    if (pending.count (key) == 0 && entry.header.existsAsFile())
        return entry.header;

    if (pending.count (key) != 0 || failedKeys.count (key) != 0)
        return {};

    pending.insert (key);
    queue.push_back (request);
    if (! worker.joinable())
        worker = std::thread ([this, mine = generation.load()] { run (mine); });
    changed.notify_all();
    return {};
}

void HeaderPrecompiler::discard (const juce::File& folder)
{
    const Tarpo::PrecompiledHeader entry (folder);
    const auto key = folder.getFullPathName();

    std::lock_guard<std::mutex> held (lock);

    // The first header discarded may be one an older compiler or a crash left; one made
    // since that discard and refused as well is one the compiler makes but will not take,
    // and making it again would cost every build a compile it throws away. A header another
    // build discarded already is not counted twice.
    if (! entry.header.existsAsFile())
        return;
    if (! refusedKeys.insert (key).second)
        failedKeys.insert (key);
    entry.header.deleteFile();
}

bool HeaderPrecompiler::hasFailed (const juce::File& folder) const
{
    std::lock_guard<std::mutex> held (lock);
    return failedKeys.count (folder.getFullPathName()) != 0;
}

bool HeaderPrecompiler::waitUntilIdle (int milliseconds) const
{
    std::unique_lock<std::mutex> held (lock);
    return changed.wait_for (held, std::chrono::milliseconds (milliseconds), [this] { return pending.empty(); });
}

void HeaderPrecompiler::cancel()
{
    // A worker of an older generation ends its compile and its loop; a find() meanwhile
    // starts a worker of the new one.
    std::thread ending;
    {
        std::lock_guard<std::mutex> held (lock);
        ++generation;
        queue.clear();
        pending.clear();
        changed.notify_all();
        ending = std::move (worker);
    }

    if (ending.joinable())
        ending.join();
}

void HeaderPrecompiler::run (int mine)
{
    for (;;)
    {
        Request request;
        {
            std::unique_lock<std::mutex> held (lock);
            changed.wait (held, [this, mine] { return generation != mine || ! queue.empty(); });
            if (generation != mine)
                return;
            request = std::move (queue.front());
            queue.pop_front();
        }

        const bool made = make (request, mine);

        std::lock_guard<std::mutex> held (lock);
        if (generation != mine)
            return;
        const auto key = request.folder.getFullPathName();
        pending.erase (key);
        if (! made)
            failedKeys.insert (key);
        changed.notify_all();
    }
}

bool HeaderPrecompiler::make (const Request& request, int mine)
{
    const auto cancelled = [this, mine] { return generation != mine; };

    const Tarpo::PrecompiledHeader entry (request.folder);

    if (! entry.writePrefix (request.prefix))
        return false;

    // A maker killed mid-compile (a host that crashed or was ended) leaves its staged files,
    // tens of megabytes each; one an hour old is no live maker's.
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& found : juce::RangedDirectoryIterator (entry.folder, false, "*.part.*", juce::File::findFiles))
        if (found.getModificationTime() < staleBefore)
            found.getFile().deleteFile();

    juce::File staged, stagedList;
    try
    {
        staged = Tarpo::stagedObjectFor (entry.header, ".part.pch");
        stagedList = Tarpo::stagedObjectFor (entry.list, ".part.d");
    }
    catch (const std::runtime_error&)
    {
        return false;
    }

    auto arguments = request.command;
    for (const auto& argument : entry.precompileArguments (staged, stagedList, false))
        arguments.push_back (argument.toStdString());

    // Nothing reads what the compiler says: a header it cannot make is no build's failure.
    Platform::ChildProcess compile;
    bool succeeded = false;
    if (compile.startArguments (arguments, 0, entry.folder.getFullPathName().toStdString()))
    {
        while (compile.isRunning() && ! cancelled())
            compile.waitForProcessToFinish (5);

        if (compile.isRunning())
            compile.kill();
        else
            succeeded = compile.getExitCode() == 0;
    }

    if (succeeded && ! cancelled() && entry.publish (staged, stagedList))
        return true;

    staged.deleteFile();
    stagedList.deleteFile();
    return false;
}
} // namespace Code

namespace Code
{
namespace
{
juce::String escapedForMake (const juce::String& path)
{
    juce::String text;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '$')
            text << "$$";
        else if (c == ' ' || c == '#' || c == ':' || c == '\\')
            text << "\\" << juce::String::charToString (c);
        else
            text << juce::String::charToString (c);
    }
    return text;
}

void addHasIncludeNames (const juce::String& text, juce::StringArray& names)
{
    static const juce::String test ("__has_include(\"");
    for (int index = text.indexOf (test); index >= 0; index = text.indexOf (index + 1, test))
    {
        const auto start = index + test.length();
        const auto end = text.indexOfChar (start, '"');
        if (end > start)
            names.addIfNotAlreadyThere (text.substring (start, end));
    }
}
} // namespace

bool HeaderPrecompiler::writeSdkContent (juce::MemoryOutputStream& key, const juce::File& includeFolder,
                                         const juce::File& objectFolder, juce::StringArray& optionalFiles)
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (includeFolder, true, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        const auto relative = file.getRelativePathFrom (includeFolder);
        if (file.isAChildOf (objectFolder) || relative.startsWithChar ('.') || relative.contains ("/."))
            continue;
        files.add (file);
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    for (const auto& file : files)
    {
        juce::MemoryBlock content;
        if (! file.loadFileAsData (content))
            return false;

        key.writeString (file.getRelativePathFrom (includeFolder));
        key.writeInt64 ((juce::int64) content.getSize());
        key.write (content.getData(), content.getSize());
        addHasIncludeNames (content.toString(), optionalFiles);
    }
    return true;
}

bool HeaderPrecompiler::isRefusal (const juce::String& output)
{
    // Clang refuses a header with an error of its own, before any line of the unit: the
    // header or one of its inputs not what it was built from, or options it was not built
    // with. An error of the unit's code names a location and never counts.
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("error: ") && ! line.startsWith ("fatal error: "))
            continue;
        if (line.contains ("PCH file") || line.contains ("AST file")
            || line.contains ("has been modified since the precompiled header"))
            return true;
    }
    return false;
}

bool HeaderPrecompiler::mergeDependencies (const juce::File& unitList, const juce::File& folder)
{
    const Tarpo::PrecompiledHeader entry (folder);
    const auto inputs = entry.readInputs();
    if (inputs.isEmpty())
        return false;

    juce::StringArray paths;
    try
    {
        paths = Tarpo::parseDependencyFile (unitList.loadFileAsString());
    }
    catch (const std::runtime_error&)
    {
        return false;
    }

    paths.removeString (entry.prefix.getFullPathName());
    paths.removeString (entry.header.getFullPathName());
    for (const auto& input : inputs)
        paths.addIfNotAlreadyThere (input);

    juce::String text ("unit.o:");
    for (const auto& path : paths)
        text << " \\\n  " << escapedForMake (path);
    return unitList.replaceWithText (text + "\n", false, false, "\n");
}
} // namespace Code
