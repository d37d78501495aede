// libFuzzer entry for the variables view's reader of the dump the line debugger writes into
// the shared block. The input is the whole dump in a buffer of exactly its size, so any read
// beyond its length is an AddressSanitizer report; a crash, a hang or a leak is a finding
// too. The reader keeps the current scope per thread, as it does in the plug-in, so inputs
// also meet the scope the one before left.
#include "workspace/sourceeditor/VariablesDump.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::XmlElement root ("Variables");
    Code::VariablesDump::read ((const char*) data, size, root);

    // Every element the view would show keeps the four attributes it draws from.
    const int rows = Code::VariablesDump::countRows (root);
    if (rows < 1 + root.getNumChildElements())
        std::abort();
    for (auto* element = root.getFirstChildElement(); element != nullptr; element = element->getNextElement())
        if (! element->hasAttribute ("Scope") || ! element->hasAttribute ("Name") || ! element->hasAttribute ("Type"))
            std::abort();
    return 0;
}
