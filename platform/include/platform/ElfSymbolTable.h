// Reads an ELF file's symbol tables without loading it: finds the function that contains
// an address (the full table also names the hidden and static functions a module does not
// export), and lists what a shared object exports, so that a folder of libraries can be
// sorted without running any of their code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
class ElfSymbolTable
{
public:
    struct Function
    {
        std::string name;          // as stored: mangled for C++ functions
        std::uint64_t address = 0; // its link-time start address
    };

    /** Reads the 64-bit ELF file behind descriptor (from any position; the file offset is
        not moved) and looks for the function whose extent contains linkAddress, first in
        the full symbol table, then in the dynamic one. Returns false when the file is not
        a well-formed 64-bit ELF file or no function contains the address. */
    static bool findFunction (int descriptor, std::uint64_t linkAddress, Function& function);

    /** Reads the file behind descriptor (the file offset is not moved) and, when it is a
        64-bit x86-64 ELF shared object, fills names with the functions its dynamic symbol
        table defines and exports (global or weak, default or protected visibility) and
        returns true. Returns false, names empty, for anything else, including a shared
        object for another machine and one whose dynamic symbol table is malformed. */
    static bool readExportedFunctions (int descriptor, std::vector<std::string>& names);
};
} // namespace Platform
