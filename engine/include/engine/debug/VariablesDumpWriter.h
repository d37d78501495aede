// Writes the variables dump of a stopped frame into the shared block's text area, record by
// record: a variable's name, its type and either its value text, its integer or a compound
// whose records follow. A record that does not fit whole is not written, and neither is
// anything after it, so the area always ends between whole records; a compound's count is
// patched to the records really written in it.
#pragma once

#include "engine/debug/VariablesDumpFormat.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Debug
{
class VariablesDumpWriter
{
public:
    VariablesDumpWriter (char* area, std::size_t capacity) noexcept : area (area), capacity (capacity) {}

    /** A scope record, written only when the scope differs from the last one written. */
    void scope (int number);

    void text (std::string_view name, std::string_view type, std::string_view value);
    void integer (std::string_view name, std::string_view type, std::int32_t value);

    /** Starts a compound record: the records written up to its `endCompound` are its
        children. False (and nothing written) when even its head does not fit. */
    bool beginCompound (std::string_view name, std::string_view type);
    void endCompound();

    /** False once a record did not fit: every later one is dropped too. */
    bool hasRoom() const noexcept { return ! full; }
    std::size_t size() const noexcept { return used; }

    /** Texts are cut to what one length byte holds, at a character's start. */
    static std::string_view fitText (std::string_view text) noexcept;

private:
    bool writeHead (std::string_view name, std::string_view type, std::size_t valueSize);
    void put (char byte) noexcept { area[used++] = byte; }
    void putText (std::string_view text) noexcept;
    void putWord (char tag, std::int32_t value) noexcept;
    void counted() noexcept;

    char* area;
    std::size_t capacity, used = 0;
    bool full = false;
    int lastScope = -1;
    struct Open
    {
        std::size_t countAt;
        std::int32_t records;
    };
    std::vector<Open> open;
};
} // namespace Debug
