// Naming the code at an address from the module's own symbol table, as crash reports do.
#include "platform/ElfSymbolTable.h"
#include "platform/Symboliser.h"
#include "platform/fixtures/FaultingLibrary.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// An address and size as nm prints them in hexadecimal; both stay 0 when no symbol matches.
struct NmSymbol
{
    std::uint64_t address = 0;
    std::uint64_t size = 0;
};

// The independent reference: binutils' nm on the built file.
NmSymbol nmSymbol (const std::filesystem::path& file, const std::string& demangledPrefix)
{
    // With -C nm gives demangled names, and with -S it adds a size column between the address and
    // the type.
    const auto listed = TestSupport::runTool ({ "nm", "-C", "-S", file.string() });
    std::istringstream lines (listed.output);
    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream fields (line);
        std::string address, size, type, name;
        fields >> address >> size >> type;
        std::getline (fields >> std::ws, name);
        // The first line whose name starts with the prefix wins; the prefix Faults::divide( also
        // matches the function's parameter list.
        if (name.rfind (demangledPrefix, 0) == 0)
            return { std::stoull (address, nullptr, 16), std::stoull (size, nullptr, 16) };
    }
    return {};
}

// faults builds the library and loads it in SetUp; the reference members are bound to its members,
// so they are declared after it.
class SymboliserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        ASSERT_TRUE (faults.buildAndOpen (failure)) << failure;
    }

    FaultingLibrary faults;
    const std::filesystem::path& fixture = faults.file;
    const Platform::DynamicLibrary& library = faults.library;
    TestSupport::TemporaryFolder& folder = faults.folder;
};

TEST_F (SymboliserTest, AHiddenFunctionOfAPrivateCopyIsNamedWithTheFileItWasCopiedFrom)
{
    // divideByZero's only instruction jumps into the hidden Faults::divide; find where.
    const auto exported = reinterpret_cast<std::uintptr_t> (library.getFunction ("divideByZero"));
    const auto exportedAt = nmSymbol (fixture, "divideByZero");
    const auto hidden = nmSymbol (fixture, "Faults::divide(");
    ASSERT_NE (hidden.size, 0u);

    // The load base is the runtime address of divideByZero minus its address in the file; adding
    // the hidden function's address and half its size gives a runtime address inside that
    // function. For example, runtime 0x7f0000001100 with file address 0x1100 gives base
    // 0x7f0000000000, and hidden 0x1200 with size 0x20 gives 0x7f0000001210.
    const std::uintptr_t inside = exported - exportedAt.address + hidden.address + hidden.size / 2;
    const auto where = Platform::Symboliser::describe (inside);

    EXPECT_EQ (where.function, "Faults::divide");
    EXPECT_EQ (where.moduleFile, fixture.string());
    // moduleAddress is the address within the file, not in memory.
    EXPECT_EQ (where.moduleAddress, hidden.address + hidden.size / 2);
}

TEST_F (SymboliserTest, AFunctionOfTheProgramItselfIsNamed)
{
    // One past the entry point, so the address lies inside nmSymbol and is not just its start.
    const auto where = Platform::Symboliser::describe (reinterpret_cast<std::uintptr_t> (&nmSymbol) + 1);

    char program[PATH_MAX];
    // realpath resolves the /proc/self/exe link to the file path that moduleFile is compared with.
    ASSERT_NE (::realpath ("/proc/self/exe", program), nullptr);
    EXPECT_EQ (where.function, "(anonymous namespace)::nmSymbol");
    EXPECT_EQ (where.moduleFile, program);
}

TEST_F (SymboliserTest, AnAddressOutsideEveryModuleHasNeitherFunctionNorModule)
{
    // Address 0x10 lies in no loaded module, and moduleAddress just repeats the input.
    const auto where = Platform::Symboliser::describe (0x10);
    EXPECT_EQ (where.function, "");
    EXPECT_EQ (where.moduleFile, "");
    EXPECT_EQ (where.moduleAddress, 0x10u);
}

TEST_F (SymboliserTest, DamagedFilesNameNothing)
{
    std::ifstream in (fixture, std::ios::binary);
    const std::string whole ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto hidden = nmSymbol (fixture, "Faults::divide(");

    auto sectionsFarAway = whole;
    const std::uint64_t farAway = 0x7fffffff00ull;
    std::memcpy (sectionsFarAway.data() + 0x28, &farAway, sizeof (farAway)); // e_shoff

    const std::pair<const char*, std::string> damaged[] = {
        { "empty", "" },
        { "text", "just some text, not an object file" },
        { "header cut short", whole.substr (0, 40) },
        { "sections cut off", whole.substr (0, whole.size() / 2) },
        { "section table beyond the end", sectionsFarAway },
    };

    for (const auto& [what, contents] : damaged)
    {
        SCOPED_TRACE (what);
        const auto file = folder.write ("damaged.so", contents);
        const int fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);

        Platform::ElfSymbolTable::Function function;
        // Each damaged file must give no function, even though the address is that of a real
        // function in the intact file.
        EXPECT_FALSE (Platform::ElfSymbolTable::findFunction (fd, hidden.address, function));
        ::close (fd);
    }
}

TEST (SymbolNames, ReadAsWrittenInSourceWithoutParameters)
{
    // Each mangled name must come back as namespace and name only, with no parameters and no const
    // qualifier; a name that is not mangled passes through unchanged.
    const std::pair<const char*, const char*> names[] = {
        { "_ZN6Faults6divideEii", "Faults::divide" },
        { "_ZNK3Foo3barEv", "Foo::bar" },
        { "_ZN12_GLOBAL__N_13fooEi", "(anonymous namespace)::foo" },
        { "_ZN3FooclEi", "Foo::operator()" },
        { "_ZN3Foo7processEPPKfPPfi", "Foo::process" },
        { "readNull", "readNull" },
    };

    for (const auto& [symbol, readable] : names)
        EXPECT_EQ (Platform::Symboliser::readableName (symbol), readable) << symbol;
}
} // namespace
