// Reading the source-embedding job.
#include "jobs/BundleJob.h"

#include "tool/capsule/SourcePaths.h"
#include "tool/jobs/Optimisation.h"
#include "tool/json/JsonFile.h"
#include "tool/project/ProjectOptions.h"
#include "files/ToolError.h"

#include <filesystem>
#include <optional>

namespace Tarpo
{
namespace
{
// An absolute path text as a file, with "." and ".." parts and doubled or trailing slashes
// taken out, so that the lexical inside-a-folder tests of the job compare real parts.
std::optional<juce::File> absoluteFileOf (const juce::var& value)
{
    // Only a string that starts with a slash counts as absolute; a relative path or a non-string
    // yields nothing.
    if (! value.isString() || ! value.toString().startsWithChar ('/'))
        return std::nullopt;

    // lexically_normal keeps a trailing slash as an empty file name, so "/a/./b//c/" becomes
    // "/a/b/c/", and the next step strips it to "/a/b/c".
    auto path = std::filesystem::path (value.toString().toStdString()).lexically_normal();

    // The root "/" has no relative path and stays as it is.
    if (path.has_relative_path() && ! path.has_filename())
        path = path.parent_path();

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

bool isArrayOfTexts (const juce::var& value)
{
    if (! value.isArray())
        return false;

    // An empty array passes.
    for (const auto& item : *value.getArray())
        if (! item.isString())
            return false;

    return true;
}

[[noreturn]] void failInvalidJob (const juce::String& problem) { fail ("Invalid source embedding job: " + problem); }

void readArrays (const juce::var& json, BundleJob& job)
{
    const auto& dependencies = json["dependencies"];
    const auto& files = json["files"];

    // A missing key reads as void, which is not an array, so both keys are required.
    if (! isArrayOfTexts (dependencies) || ! isArrayOfTexts (files))
        fail ("Invalid source embedding job");

    for (const auto& item : *dependencies.getArray())
    {
        const auto file = absoluteFileOf (item);

        if (! file)
            fail ("Invalid source embedding job");

        job.dependencies.add (*file);
    }

    // Entries of "files" are kept as raw text; only their type is checked here.
    for (const auto& item : *files.getArray())
        job.files.add (item.toString());
}

void readFolders (const juce::var& json, BundleJob& job)
{
    const auto root = absoluteFileOf (json["root"]);
    const auto sdk = absoluteFileOf (json["sdk"]);

    // root must be an existing folder, and sdk must hold vemra.h directly.
    if (! root || ! sdk || ! root->isDirectory() || ! sdk->getChildFile ("vemra.h").existsAsFile())
        fail ("Missing source root / Vemra SDK");

    job.root = *root;
    job.sdk = *sdk;
}

void readEntry (const juce::var& json, BundleJob& job)
{
    const auto& entry = json["entry"];

    // This uses job.root, so readFolders must run first. The entry must both follow the path rules
    // and exist as a file below root.
    if (! entry.isString() || ! isSafeRelativePath (entry.toString())
        || ! job.root.getChildFile (entry.toString()).existsAsFile())
        fail ("Missing project entry source");

    job.entry = entry.toString();
}

void readOutput (const juce::var& json, BundleJob& job)
{
    const auto output = absoluteFileOf (json["output"]);

    if (! output)
        failInvalidJob ("\"output\" is not an absolute path");

    // The staging folder is made beside the output, and the whole SDK is listed after that.
    if (output->isAChildOf (job.sdk))
        failInvalidJob ("\"output\" lies inside the SDK");

    // The two are equal only when the output already has the .bin extension, as in "/x/cap.bin".
    if (*output == output->withFileExtension (".bin"))
        failInvalidJob ("\"output\" ends in .bin, the name of the capsule's data file");

    job.output = *output;
}

void readSourceTime (const juce::var& json, BundleJob& job)
{
    const auto& time = json["sourceTime"];

    // An absent key keeps the default of 0.
    if (time.isVoid())
        return;

    // Anything else would turn the check for sources saved during the compile off unseen.
    if (! time.isInt() && ! time.isInt64())
        failInvalidJob ("\"sourceTime\" is not an integer");

    // A negative time is clamped to 0, the value that means none.
    job.sourceTime = std::max ((juce::int64) time, (juce::int64) 0);
}
} // namespace

BundleJob readBundleJob (const juce::File& jobFile)
{
    const auto json = readJsonFile (jobFile);
    BundleJob job;

    // The order matters: readEntry uses job.root and readOutput uses job.sdk, and both are set by
    // readFolders.
    readArrays (json, job);
    readFolders (json, job);
    readEntry (json, job);

    // A missing or non-text name becomes empty, and checking it is left to checkSoundName.
    job.name = json["name"].isString() ? json["name"].toString() : juce::String();
    checkSoundName (job.name);

    readOutput (json, job);
    readSourceTime (json, job);

    job.kind = json["kind"];
    job.mode = json["mode"];

    // An invalid or absent setting leaves optimisation empty instead of failing the job.
    if (const auto& optimisation = json["optimisation"];
        optimisation.isString() && isValidOptimisation (optimisation.toString()))
        job.optimisation = optimisation.toString();

    return job;
}
} // namespace Tarpo
