/*
 * Turns a code address into its module's file, the address relative to that module's load base,
 * and a readable function name. describe asks the loader for the module, takes the file from
 * ModuleRegistry or else from the main program or moduleFileContaining, searches its ELF symbols,
 * and falls back to the loader's symbol name.
 */
#include "platform/Symboliser.h"

#include "platform/ElfSymbolTable.h"
#include "platform/ModuleInfo.h"
#include "platform/ModuleRegistry.h"

#include <climits>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <unistd.h>

namespace Platform
{
namespace
{
std::string demangle (const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> demangled (
        abi::__cxa_demangle (symbol.c_str(), nullptr, nullptr, &status), &std::free);
    // When demangling fails, as for a plain C name, the symbol comes back unchanged.
    return status == 0 && demangled != nullptr ? std::string (demangled.get()) : symbol;
}

// Cuts "(params) const &" off the end of a demangled name, counting brackets backwards
// so that "operator()(int)" and "(anonymous namespace)::f(int)" keep their own ones.
std::string withoutParameters (const std::string& name)
{
    const auto close = name.find_last_of (')');
    if (close == std::string::npos)
        return name;

    int depth = 0;
    // Walks back from the last ')': in "f(int) const" depth rises at index 5 and returns to zero
    // at the '(' at index 1, giving "f".
    for (auto i = close + 1; i-- > 0;)
    {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0)
            return i == 0 ? name : name.substr (0, i);
    }

    return name;
}
std::string mainProgramFile()
{
    char resolved[PATH_MAX];
    return ::realpath ("/proc/self/exe", resolved) != nullptr ? std::string (resolved) : std::string();
}
} // namespace

std::string Symboliser::readableName (const std::string& symbol)
{
    const std::string demangled = demangle (symbol);
    // Only names that demangled lose their parameter list; an unmangled name such as "main" is
    // returned as is.
    return demangled == symbol ? symbol : withoutParameters (demangled);
}

Symboliser::Location Symboliser::describe (std::uintptr_t address)
{
    Location location;
    // Without a module the absolute address stays as moduleAddress and the function stays empty.
    location.moduleAddress = address;

    Dl_info info {};
    link_map* module = nullptr;
    if (::dladdr1 (reinterpret_cast<void*> (address), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0
        || module == nullptr)
        return location;

    location.moduleAddress = address - module->l_addr;

    const std::string loadedName = info.dli_fname != nullptr ? info.dli_fname : "";
    int descriptor = -1;
    // Whatever descriptor ends up here, from the registry or from open, is closed at the end of
    // describe.
    if (! ModuleRegistry::find (loadedName, location.moduleFile, descriptor))
    {
        // The main program's entry has no name of its own; the loader substitutes argv[0].
        const bool isMainProgram = module->l_name == nullptr || module->l_name[0] == 0;
        location.moduleFile = isMainProgram ? mainProgramFile()
                                            : moduleFileContaining (reinterpret_cast<void*> (address));
        descriptor = ::open (location.moduleFile.c_str(), O_RDONLY | O_CLOEXEC);
    }

    ElfSymbolTable::Function function;
    // The ELF symbol table wins; the loader's dli_sname is used only when the file could not be
    // opened or held no matching function.
    if (descriptor >= 0 && ElfSymbolTable::findFunction (descriptor, location.moduleAddress, function))
        location.function = readableName (function.name);
    else if (info.dli_sname != nullptr)
        location.function = readableName (info.dli_sname);

    if (descriptor >= 0)
        ::close (descriptor);

    return location;
}
} // namespace Platform
