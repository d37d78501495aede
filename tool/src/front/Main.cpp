// The Vemra Tarpo program: hands its arguments, read as UTF-8, to the tool's entry.
#include "tool/front/ToolMain.h"

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return Tarpo::runToolMain (arguments);
}
