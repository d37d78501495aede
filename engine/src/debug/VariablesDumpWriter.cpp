/*
 * Serialises named, typed values into a byte buffer of fixed capacity as tagged records: the name
 * and type as length-prefixed texts, three placeholder byte entries for some types, then the
 * value. writeHead reserves room for the whole record up front. Once anything does not fit, full
 * is set, and every later record and scope change is dropped. A compound writes a placeholder
 * count, which endCompound patches in place with the number of records counted inside it.
 */
#include "engine/debug/VariablesDumpWriter.h"

namespace Debug
{
using namespace VariablesDumpFormat;

namespace
{
std::string_view withoutLibraryNamespace (std::string_view type, char* buffer, std::size_t size) noexcept
{
    constexpr std::string_view prefix = "vemra::";
    std::size_t length = 0;
    // Drops every occurrence of the prefix, so "std::vector<vemra::Point>" becomes
    // "std::vector<Point>", and output stops at size bytes; only the unit check sees this form,
    // while the type is written as given.
    for (std::size_t i = 0; i < type.size() && length < size;)
    {
        if (type.substr (i).starts_with (prefix))
        {
            i += prefix.size();
            continue;
        }
        buffer[length++] = type[i++];
    }
    return { buffer, length };
}

std::size_t textSize (std::string_view text) noexcept { return 2 + VariablesDumpWriter::fitText (text).size(); }
} // namespace

std::string_view VariablesDumpWriter::fitText (std::string_view text) noexcept
{
    if (text.size() <= 255)
        return text;
    std::size_t length = 255;
    // Not inside a UTF-8 sequence: back to the byte that starts a character.
    while (length > 0 && ((unsigned char) text[length] & 0xc0) == 0x80)
        --length;
    return text.substr (0, length);
}

void VariablesDumpWriter::scope (int number)
{
    if (full || number == lastScope)
        return;
    if (capacity - used < 2)
    {
        full = true;
        return;
    }
    put (scopeTag);
    put ((char) number);
    lastScope = number;
    counted();
}

bool VariablesDumpWriter::writeHead (std::string_view name, std::string_view type, std::size_t valueSize)
{
    char stripped[256];
    const bool units = hasUnitElements (withoutLibraryNamespace (fitText (type), stripped, sizeof (stripped)));
    // Each text costs 2 bytes of tag and length beyond its own bytes, and the three placeholder
    // pairs cost 6; an integer's value is 5 bytes, a tag and a word.
    const std::size_t size = textSize (name) + textSize (type) + (units ? 6 : 0) + valueSize;
    if (full || capacity - used < size)
    {
        full = true;
        return false;
    }
    putText (name);
    putText (type);
    // The reader passes over these three without reading them.
    if (units)
        for (int i = 0; i < 3; ++i)
        {
            put (byteTag);
            put (0);
        }
    counted();
    return true;
}

void VariablesDumpWriter::text (std::string_view name, std::string_view type, std::string_view value)
{
    if (writeHead (name, type, textSize (value)))
        putText (value);
}

void VariablesDumpWriter::integer (std::string_view name, std::string_view type, std::int32_t value)
{
    if (writeHead (name, type, 5))
        putWord (integerTag, value);
}

bool VariablesDumpWriter::beginCompound (std::string_view name, std::string_view type)
{
    if (! writeHead (name, type, 5))
        return false;
    // countAt is where the count's four bytes start, just after the tag; writeHead has already
    // counted the compound's own head in its parent.
    open.push_back ({ used + 1, 0 });
    putWord (compoundTag, 0);
    return true;
}

void VariablesDumpWriter::endCompound()
{
    if (open.empty())
        return;
    const auto compound = open.back();
    open.pop_back();
    const auto end = used;
    used = compound.countAt - 1;
    putWord (compoundTag, compound.records);
    used = end;
}

void VariablesDumpWriter::counted() noexcept
{
    if (! open.empty())
        ++open.back().records;
}

void VariablesDumpWriter::putText (std::string_view text) noexcept
{
    const auto fitted = fitText (text);
    put (textTag);
    put ((char) fitted.size());
    for (const char c : fitted)
        put (c);
}

void VariablesDumpWriter::putWord (char tag, std::int32_t value) noexcept
{
    put (tag);
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        put ((char) (((std::uint32_t) value >> (8 * i)) & 0xff));
}
} // namespace Debug
