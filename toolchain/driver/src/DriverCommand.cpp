// Command-line translation for the driver.
#include "toolchain/driver/DriverCommand.h"

#include "tool/project/CompilerOptions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Toolchain
{
namespace
{
// Options that stand alone and reach the compiler unchanged.
constexpr std::array<std::string_view, 14> plainOptions {
    "-c",         "-g",  "-shared", "-MMD", "-MD", "-fexceptions", "-fdiagnostics-show-template-tree",
    "-std=c++17", "-O0", "-O1",     "-O2",  "-O3", "-Os",          "-Oz"
};

// Options whose value is the next argument.
constexpr std::array<std::string_view, 6> optionsWithValue { "-o", "-I", "-iquote", "-MF", "-include-pch", "-x" };

// Windows-only options with no ELF counterpart: debug-format and import-library requests.
bool isDroppedOption (std::string_view option)
{
    // These are dropped without a refusal, so a caller's Windows-style command still compiles;
    // "-Wl,--pdb=" is matched as a prefix, so every PDB path is dropped with it.
    return option == "-gcodeview" || option == "-dll" || option.starts_with ("-Wl,--pdb=");
}

template <size_t size>
bool isOneOf (const std::array<std::string_view, size>& list, std::string_view text)
{
    // Exact match only: "-O2" is found, "-O2x" is not.
    return std::find (list.begin(), list.end(), text) != list.end();
}

bool isAssemblyInput (std::string_view input) { return input.ends_with (".s") || input.ends_with (".S"); }

// Objects and libraries only reach the linker; every other input is compiled first.
bool isLinkerInput (std::string_view input)
{
    // The ".so." search catches versioned shared objects such as "libm.so.6"; an input such as
    // "a.cpp" or "b.s" counts as compiled.
    return input.ends_with (".o") || input.ends_with (".a") || input.ends_with (".so")
        || input.find (".so.") != std::string_view::npos;
}

// Collects state across the arguments of one run (mode flags, input kinds, the first error), so
// each instance serves one command line.
class Translator
{
public:
    DriverCommand run (const std::vector<std::string>& arguments)
    {
        // Stops at the first refusal, so the error reported is the earliest one and later
        // arguments are not looked at.
        for (size_t i = 0; i < arguments.size() && command.error.empty(); ++i)
        {
            const auto& argument = arguments[i];

            // An option that takes a value swallows the next argument whatever it is, so in "-o
            // -c" the "-c" is the output name and does not set isCompile.
            if (! isOneOf (optionsWithValue, argument))
            {
                take (argument);
                continue;
            }

            // A value option as the last argument, as in "-c a.cpp -o", is refused with "Missing
            // value after -o".
            if (i + 1 == arguments.size())
                refuse ("Missing value after " + argument);
            else
                takeWithValue (argument, arguments[++i]);
        }

        // Platform options are added only when nothing was refused.
        if (command.error.empty())
            addPlatformOptions();

        return command;
    }

private:
    void refuse (const std::string& text) { command.error = text; }

    void pass (const std::string& argument) { command.compilerArguments.push_back (argument); }

    void takeWithValue (const std::string& option, const std::string& value)
    {
        // Only C++ and C++ header input kinds are accepted: "-x c" is refused.
        if (option == "-x" && value != "c++-header" && value != "c++")
            return refuse ("Unsupported compiler option: -x " + value);

        pass (option);
        pass (value);
    }

    void take (const std::string& argument)
    {
        static constexpr std::string_view forcedSymbol = "-Wl,/include:";
        static constexpr std::string_view soundName = "-DPLUGIN_NAME=";

        // Both flags are set before any filtering; both options are also in plainOptions, so they
        // still reach the compiler.
        if (argument == "-shared")
            isLink = true;
        else if (argument == "-c")
            isCompile = true;

        if (isDroppedOption (argument))
            return;

        if (argument.starts_with (forcedSymbol))
            return keepSymbol (argument.substr (forcedSymbol.size()));

        // A valid sound name is not passed here; it still has to be accepted by one of the checks
        // below or it is refused.
        if (argument.starts_with (soundName)
            && ! Tarpo::isIdentifierName (std::string_view (argument).substr (soundName.size())))
            return refuse ("Invalid sound name: " + argument.substr (soundName.size()));

        // Anything not starting with '-' is an input and is always passed.
        if (! argument.starts_with ("-"))
        {
            if (! isLinkerInput (argument))
            {
                compilesAnInput = true;
                // Once any compiled input is not assembly, this stays false.
                allCompiledInputsAreAssembly = allCompiledInputsAreAssembly && isAssemblyInput (argument);
            }

            return pass (argument);
        }

        if (isOneOf (plainOptions, argument) || Tarpo::isProjectCompilerOption (argument) || isPathOption (argument))
            return pass (argument);

        refuse ("Unsupported compiler option: " + argument);
    }

    static bool isPathOption (std::string_view argument)
    {
        if (argument.starts_with ("-ffile-prefix-map="))
            return argument.find ('=', 18) != std::string_view::npos;

        // Joined include paths such as "-Isrc"; a bare "-I" was already consumed with its value by
        // run.
        return argument.starts_with ("-I") && argument.size() > 2;
    }

    void keepSymbol (const std::string& symbol)
    {
        if (! Tarpo::isIdentifierName (symbol))
            return refuse ("Invalid symbol name: " + symbol);

        pass ("-Wl,--undefined=" + symbol);
    }

    void addPlatformOptions()
    {
        auto& list = command.compilerArguments;

        // "-shared -c" counts as a compile, not a link.
        const bool links = isLink && ! isCompile;

        if (links)
        {
            // STK is the system's shared library; a mini-plugin that calls none of it (every
            // DSP-language sound) does not depend on it.
            list.insert (list.end(), { "-Wl,--push-state,--as-needed", "-lstk", "-Wl,--pop-state" });
            list.push_back ("-Wl,--no-undefined");
        }

        // A link that also compiles sources ("-shared x.cpp") needs the compile options as
        // much as a compile does.
        if (links && ! compilesAnInput)
            return;

        // Every compile gets "-fPIC"; the visibility options are added only when some compiled
        // input is C++ rather than assembly.
        std::vector<std::string> added { "-fPIC" };

        if (! allCompiledInputsAreAssembly)
        {
            added.push_back ("-fvisibility=hidden");
            added.push_back ("-fvisibility-inlines-hidden");
        }

        // Inserted at the front, so the caller's own options that follow can still override them.
        list.insert (list.begin(), added.begin(), added.end());
    }

    DriverCommand command;
    // allCompiledInputsAreAssembly starts true, so a compile with no compiled input gets only
    // "-fPIC".
    bool isLink = false, isCompile = false, compilesAnInput = false, allCompiledInputsAreAssembly = true;
};
} // namespace

DriverCommand DriverCommand::parse (const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return { Mode::compiler, {}, "No command given" };

    const auto& first = arguments.front();

    // The mode comes from the first argument alone; anything else goes through the Translator.
    if (first == "-lldb")
    {
        // "-lldb <program> -- <its arguments>"
        if (arguments.size() < 4 || arguments[2] != "--")
            return { Mode::debugger, {}, "Usage: -lldb <program> -- <arguments>" };
        // Everything after "-lldb" is kept, the "--" included.
        return { Mode::debugger, { arguments.begin() + 1, arguments.end() }, {} };
    }

    if (first == "-host")
        return { Mode::harness, arguments, {} };

    // Only as the sole argument; with others it is checked by the Translator like any option.
    if (arguments.size() == 1 && first == "--print-compiler")
        return { Mode::printCompiler, {}, {} };

    // Passed to the compiler as is, with no platform options added.
    if (arguments.size() == 1 && first == "--version")
        return { Mode::compiler, { first }, {} };

    return Translator().run (arguments);
}
} // namespace Toolchain
