// The rules themselves are the driver's, so the tool and the driver always agree.
#include "tool/project/ProjectOptions.h"

#include "tool/project/CompilerOptions.h"
#include "files/ToolError.h"

namespace Tarpo
{
void checkProjectCompilerOption (const juce::String& option)
{
    if (! isProjectCompilerOption (option.toStdString()))
        fail ("Unsupported compiler option: " + option);
}

void checkSoundName (const juce::String& name)
{
    if (! isIdentifierName (name.toStdString()))
        fail ("Invalid source class name");
}
} // namespace Tarpo
