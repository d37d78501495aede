// Names the code at an address for crash reports: the module that contains it, the
// address relative to that module (what addr2line and objdump expect), and the function.
#pragma once

#include <cstdint>
#include <string>

namespace Platform
{
class Symboliser
{
public:
    struct Location
    {
        std::uint64_t moduleAddress = 0; // the address as the module's file sees it; the
                                         // address itself when no module contains it
        std::string function;            // demangled, without its parameter list; empty
                                         // when unknown
        std::string moduleFile;          // the module's file (for a private copy, the
                                         // file it was copied from); empty when none
    };

    /** Describes the code at address. Reads the module's symbol table from disk (or from
        the descriptor kept for a private copy), so it allocates and does file I/O: call it
        from ordinary code, never from a signal handler. */
    static Location describe (std::uintptr_t address);

    /** A symbol name as people read it: demangled, with the parameter list and any
        qualifiers after it removed ("Faults::divide(int, int)" gives "Faults::divide").
        Names that are not mangled come back unchanged. */
    static std::string readableName (const std::string& symbol);
};
} // namespace Platform
