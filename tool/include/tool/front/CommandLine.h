// The command line of Vemra Tarpo: the verb and its arguments, checked and turned into one
// record per verb. The plug-ins start the tool with these forms; nothing else is accepted.
#pragma once

#include <juce_core/juce_core.h>

#include <variant>

namespace Tarpo
{
/** prepare: target binary, workspace, compiler driver, adapter folder, live-channel header,
    buffered flag, optional optimisation (checked by the verb, not here). */
struct PrepareArguments
{
    juce::File target, workspace;
    juce::String compiler;
    juce::File adapterFolder, channelHeader;
    bool buffered = false;     // only the text "1" means buffered
    juce::String optimisation; // empty when not given
};

/** install: the workspace folder. */
struct InstallArguments
{
    juce::File workspace;
};

/** restore and deploy: the workspace folder or a session file such as the journal. */
struct RestoreArguments
{
    juce::File workspaceOrSessionFile;
    bool deploy = false;
};

/** bundle: the source-embedding job file. */
struct BundleArguments
{
    juce::File job;
};

/** rebuild: the workspace and an optional optimisation, already checked. */
struct RebuildArguments
{
    juce::File workspace;
    juce::String optimisation; // empty when not given
};

/** inspect: the mini-plugin binary and the JSON file to write. */
struct InspectArguments
{
    juce::File binary, output;
};

/** recover: the binary with an embedded project and the folder to create. */
struct RecoverArguments
{
    juce::File binary, destination;
};

using Command = std::variant<PrepareArguments, InstallArguments, RestoreArguments, BundleArguments, RebuildArguments,
                             InspectArguments, RecoverArguments>;

/** The command of the arguments that follow the program's path (verb first). Raises
    "Vemra Tarpo: missing command/arguments" when there is no verb or nothing after it,
    "Unknown Tarpo command" for another verb (compared case-sensitively), "<verb> arguments"
    when prepare, bundle, rebuild, inspect or recover get a wrong count, and "Invalid
    optimisation setting" for a rebuild optimisation that is not valid. Arguments beyond
    the first are ignored by install, restore and deploy. */
Command parseCommandLine (const juce::StringArray& arguments);

/** A path argument as a file: absolute paths as they stand, relative ones against the
    current folder; an empty text gives juce::File(), which no file operation accepts. */
juce::File fileFromArgument (const juce::String& text);
} // namespace Tarpo
