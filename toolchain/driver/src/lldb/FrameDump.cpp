#include "FrameDump.h"

#include "engine/debug/VariablesDumpWriter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Toolchain
{
namespace
{
const char* orEmpty (const char* text) { return text != nullptr ? text : ""; }

bool isInteger (lldb::BasicType type)
{
    switch (type)
    {
        case lldb::eBasicTypeSignedChar:
        case lldb::eBasicTypeUnsignedChar:
        case lldb::eBasicTypeShort:
        case lldb::eBasicTypeUnsignedShort:
        case lldb::eBasicTypeInt:
        case lldb::eBasicTypeUnsignedInt:
        case lldb::eBasicTypeLong:
        case lldb::eBasicTypeUnsignedLong:
        case lldb::eBasicTypeLongLong:
        case lldb::eBasicTypeUnsignedLongLong:
        case lldb::eBasicTypeChar:
        case lldb::eBasicTypeChar16:
        case lldb::eBasicTypeChar32:
        case lldb::eBasicTypeWChar: return true;
        default: return false;
    }
}

class FrameWriter
{
public:
    explicit FrameWriter (Debug::State& block) : writer (block.text, Debug::textCapacity) {}

    void writeVariables (std::vector<lldb::SBValue>& variables)
    {
        int used = 0;
        for (std::size_t i = 0; i < variables.size() && used < frameDumpRecords && writer.hasRoom(); ++i)
        {
            auto& variable = variables[i];
            // lldb's value types are numbered as the dump's scopes are.
            writer.scope ((int) variable.GetValueType());
            used += write (variable, orEmpty (variable.GetName()), 1,
                           shareOf (frameDumpRecords - used, variables.size() - i));
        }
    }

    std::size_t size() const noexcept { return writer.size(); }

private:
    // What one of `count` siblings may spend of what is left: an even share, at least one
    // record, so a large first member (a sound's controls) never crowds out the members
    // after it. What a sibling leaves unspent goes to those after it.
    static int shareOf (int left, std::size_t count) noexcept
    {
        return std::max (1, left / (int) std::max<std::size_t> (count, 1));
    }

    /** Writes the value and as much of what it holds as `budget` records allow; the
        records written. */
    int write (lldb::SBValue value, const std::string& name, int level, int budget)
    {
        if (! writer.hasRoom() || budget <= 0)
            return 0;

        value = value.GetNonSyntheticValue();
        const std::string type = orEmpty (value.GetTypeName());
        auto canonical = value.GetType().GetCanonicalType();

        if (canonical.IsPointerType() || canonical.IsReferenceType())
        {
            // Only `this` is sure to point at a live object; any other pointer may be stale or
            // lead round in a cycle, so it shows as its address.
            if (name == "this" && level == 1)
                if (auto object = value.Dereference(); object.IsValid())
                    return writeCompound (object, name, type, level, budget);
            writer.text (name, type, orEmpty (value.GetValue()));
            return 1;
        }

        if (value.GetNumChildren() > 0)
            return writeCompound (value, name, type, level, budget);

        // A type spelled unsigned char keeps lldb's character literal, which the view reads
        // as a byte; every other integer, a std::uint8_t among them (lldb shows it as a
        // character too), goes as its number when it fits the dump's 32 bits.
        const auto basic = canonical.GetBasicType();
        if (isInteger (basic)
            && ! (basic == lldb::eBasicTypeUnsignedChar && type.find ("unsigned char") != std::string::npos))
        {
            lldb::SBError error;
            if ((canonical.GetTypeFlags() & lldb::eTypeIsSigned) != 0)
            {
                const auto number = value.GetValueAsSigned (error, 0);
                if (error.Success() && number >= std::numeric_limits<std::int32_t>::min()
                    && number <= std::numeric_limits<std::int32_t>::max())
                {
                    writer.integer (name, type, (std::int32_t) number);
                    return 1;
                }
            }
            else
            {
                const auto number = value.GetValueAsUnsigned (error, 0);
                if (error.Success() && number <= (std::uint64_t) std::numeric_limits<std::int32_t>::max())
                {
                    writer.integer (name, type, (std::int32_t) number);
                    return 1;
                }
            }
        }

        writer.text (name, type, orEmpty (value.GetValue()));
        return 1;
    }

    int writeCompound (lldb::SBValue value, const std::string& name, const std::string& type, int level, int budget)
    {
        if (! writer.beginCompound (name, type))
            return 0;

        int used = 1;
        if (level < frameDumpLevels)
        {
            std::vector<lldb::SBValue> members;
            collectMembers (value, members);
            for (std::size_t i = 0; i < members.size() && used < budget && writer.hasRoom(); ++i)
                used += write (members[i], orEmpty (members[i].GetName()), level + 1,
                               shareOf (budget - used, members.size() - i));
        }
        writer.endCompound();
        return used;
    }

    // The members of an object with its base classes' members in their place, up to the
    // number of children a compound sends.
    static void collectMembers (lldb::SBValue value, std::vector<lldb::SBValue>& members, int baseLevel = 0)
    {
        const auto bases = baseLevel < 16 ? value.GetType().GetCanonicalType().GetNumberOfDirectBaseClasses() : 0u;
        const auto count = value.GetNumChildren();
        for (std::uint32_t i = 0; i < count && members.size() < (std::size_t) Debug::VariablesDumpFormat::maxChildren;
             ++i)
        {
            auto child = value.GetChildAtIndex (i, lldb::eNoDynamicValues, false);
            if (i < bases)
                collectMembers (child, members, baseLevel + 1);
            else
                members.push_back (child);
        }
    }

    Debug::VariablesDumpWriter writer;
};
} // namespace

void writeFrameDump (lldb::SBFrame frame, Debug::State& block)
{
    std::vector<lldb::SBValue> variables;
    if (frame.IsValid())
    {
        // The frame's own variables first: the unit's statics may be many and large.
        for (const bool statics : { false, true })
        {
            auto list = frame.GetVariables (! statics, ! statics, statics, true);
            for (std::uint32_t i = 0; i < list.GetSize(); ++i)
                variables.push_back (list.GetValueAtIndex (i));
        }
    }

    FrameWriter writer (block);
    writer.writeVariables (variables);

    std::atomic_ref<std::uint64_t> (block.textLength).store (writer.size(), std::memory_order_relaxed);
    block.setFlags (Debug::variablesReadyFlag);
}
} // namespace Toolchain
