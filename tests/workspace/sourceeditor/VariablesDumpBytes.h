// Variables dumps written byte by byte, as the line debugger writes them, for the reader's
// and the view's tests and benchmark: each call appends one element.
#pragma once

#include <cstdint>
#include <string>

namespace WorkspaceTest
{
class DumpBytes
{
public:
    DumpBytes& scope (int number) { return raw ({ '@', (char) number }); }
    DumpBytes& text (const std::string& value)
    {
        bytes += 'S';
        bytes += (char) value.size();
        bytes += value;
        return *this;
    }
    DumpBytes& integer (std::int32_t value) { return word ('i', value); }
    DumpBytes& compound (std::int32_t count) { return word ('C', count); }
    DumpBytes& floating() { return raw ({ 'f', 0, 0, 0, 0x3f }); }

    /** A name, a type and a text value. */
    DumpBytes& leaf (const std::string& name, const std::string& type, const std::string& value)
    {
        return text (name).text (type).text (value);
    }

    /** A unit type's record: name, type, the three elements the reader passes over, then a
        compound whose first member holds the value. */
    DumpBytes& unit (const std::string& name, const std::string& type, const std::string& value)
    {
        text (name).text (type).raw ({ 'b', 1 }).floating().raw ({ 'V', 2, 7 }).compound (1);
        return leaf ("value", "float", value);
    }

    DumpBytes& raw (const std::string& more)
    {
        bytes += more;
        return *this;
    }

    std::string bytes;

private:
    DumpBytes& word (char tag, std::int32_t value)
    {
        bytes += tag;
        for (int i = 0; i < 4; ++i)
            bytes += (char) (((std::uint32_t) value >> (8 * i)) & 0xff);
        return *this;
    }
};
} // namespace WorkspaceTest
