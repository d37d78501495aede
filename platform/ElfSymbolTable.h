// Finds the function that contains an address by reading an ELF file's full symbol table,
// which also names the hidden and static functions a module does not export.
#pragma once

#include <cstdint>
#include <string>

namespace Platform
{
class ElfSymbolTable
{
public:
    struct Function
    {
        std::string name;               // as stored: mangled for C++ functions
        std::uint64_t address = 0;      // its link-time start address
    };

    /** Reads the 64-bit ELF file behind descriptor (from any position; the file offset is
        not moved) and looks for the function whose extent contains linkAddress, first in
        the full symbol table, then in the dynamic one. Returns false when the file is not
        a well-formed 64-bit ELF file or no function contains the address. */
    static bool findFunction (int descriptor, std::uint64_t linkAddress, Function& function);
};
} // namespace Platform
