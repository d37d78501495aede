// Parsing and checking the command line.
#include "tool/front/CommandLine.h"

#include "tool/jobs/Optimisation.h"
#include "files/ToolError.h"

namespace Tarpo
{
namespace
{
void requireCount (const juce::String& verb, int count, int fewest, int most)
{
    // The message is the verb followed by " arguments", for example "bundle arguments".
    if (count < fewest || count > most)
        fail (verb + " arguments");
}
} // namespace

juce::File fileFromArgument (const juce::String& text)
{
    // An empty argument becomes a default File rather than the working folder.
    if (text.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (text))
        return juce::File (text);

    // Relative paths resolve against the working folder at parse time.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

Command parseCommandLine (const juce::StringArray& arguments)
{
    // A verb given alone is refused here, so every verb below has at least one argument. install,
    // restore and deploy rely on this and ignore any extra arguments.
    if (arguments.size() < 2)
        fail ("Vemra Tarpo: missing command/arguments");

    const auto& verb = arguments[0];
    const auto count = arguments.size() - 1;
    // Index 0 is the first argument after the verb.
    const auto argument = [&arguments] (int index) { return arguments[index + 1]; };
    const auto file = [&argument] (int index) { return fileFromArgument (argument (index)); };

    if (verb == "prepare")
    {
        // The sixth argument is a flag that is true only for the exact text "1". The optional
        // seventh argument defaults to empty.
        requireCount (verb, count, 6, 7);
        return PrepareArguments { file (0),
                                  file (1),
                                  argument (2),
                                  file (3),
                                  file (4),
                                  argument (5) == "1",
                                  count == 7 ? argument (6) : juce::String() };
    }

    if (verb == "install")
        return InstallArguments { file (0) };

    // Both verbs share one argument type and are told apart by the deploy flag.
    if (verb == "restore" || verb == "deploy")
        return RestoreArguments { file (0), verb == "deploy" };

    if (verb == "bundle")
    {
        requireCount (verb, count, 1, 1);
        return BundleArguments { file (0) };
    }

    if (verb == "rebuild")
    {
        requireCount (verb, count, 1, 2);
        const auto optimisation = count == 2 ? argument (1) : juce::String();

        // An empty optimisation means none was given; one that is given must be valid.
        if (count == 2 && ! isValidOptimisation (optimisation))
            fail ("Invalid optimisation setting");

        return RebuildArguments { file (0), optimisation };
    }

    if (verb == "inspect")
    {
        requireCount (verb, count, 2, 2);
        return InspectArguments { file (0), file (1) };
    }

    if (verb == "recover")
    {
        requireCount (verb, count, 2, 2);
        return RecoverArguments { file (0), file (1) };
    }

    fail ("Unknown Tarpo command");
}
} // namespace Tarpo
