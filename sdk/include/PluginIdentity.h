// The identity record an exported plug-in carries as the last 152 bytes of its own file: a
// unique VST2 id and a display name of its own, so that several exported sounds live side
// by side in one host. The export appends it; the plug-in code inside the file reads it
// back from the module it runs in. Header-only, on the C library and the system's loader.
//
// A shared object's loader ignores bytes after the sections it maps, so the record costs the
// module nothing; a tool that rewrites the file (strip) drops it, and the module then has no
// identity of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
 #include <windows.h>
#elif defined(__APPLE__) || defined(__linux__)
 #include <climits>
 #include <cstdlib>
 #include <dlfcn.h>
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "the identity record is little-endian and read in place"
#endif

// Every module that compiles this header keeps its own copy of everything here, the record
// it read included: with default visibility, two exported plug-ins loaded into one host (or
// a host that compiled this header too) could share one module's copies and its record.
#if defined(__GNUC__)
 #pragma GCC visibility push(hidden)
#endif

namespace VemraPluginIdentity
{
constexpr std::uint32_t formatVersion = 1;
constexpr std::uint32_t footerSize = 152;
constexpr std::uint32_t effectType = 1;
constexpr std::uint32_t synthType = 2;
constexpr char magic[8] = { 'V', 'E', 'M', 'R', 'A', 'I', 'D', '1' }; // no terminator

/** 32-bit FNV-1a. */
constexpr std::uint32_t fnvOffsetBasis = 2166136261u;
constexpr std::uint32_t fnvPrime = 16777619u;

/** Stands in for a hash of 0, which is no valid VST2 id: 'VMRA'. */
constexpr std::uint32_t zeroHashId = 0x564D5241u;

constexpr std::size_t nameCapacity = 128;

#pragma pack(push, 1)
struct Footer
{
    char signature[8] = { 'V', 'E', 'M', 'R', 'A', 'I', 'D', '1' };
    std::uint32_t version = formatVersion;
    std::uint32_t size = footerSize;
    std::uint32_t type = effectType;
    std::uint32_t id = 0; // 0 is no valid id: a default record is not valid
    char name[nameCapacity] = {};
};
#pragma pack(pop)

static_assert (sizeof (Footer) == footerSize, "Vemra plugin identity footer layout changed");

/** Continues 32-bit FNV-1a over the bytes of a terminated text (none for null). */
inline std::uint32_t fnv1a (const char* text, std::uint32_t state = fnvOffsetBasis)
{
    if (text != nullptr)
        for (auto* byte = reinterpret_cast<const unsigned char*> (text); *byte != 0; ++byte)
            state = (state ^ *byte) * fnvPrime;
    return state;
}

/** The id of a name in a category: FNV-1a over category, ":" and name; never 0. */
inline std::uint32_t hash (const char* category, const char* name)
{
    const auto value = fnv1a (name, fnv1a (":", fnv1a (category)));
    return value != 0 ? value : zeroHashId;
}

/** The length of text cut to at most maxBytes without splitting a UTF-8 sequence: a
    sequence that would cross the cut is left out whole. */
inline std::size_t cutLength (const char* text, std::size_t maxBytes)
{
    if (const void* terminator = std::memchr (text, 0, maxBytes + 1))
        return static_cast<std::size_t> (static_cast<const char*> (terminator) - text);

    const std::size_t length = maxBytes;
    std::size_t start = length;
    while (start > 0 && length - start < 3 && (static_cast<unsigned char> (text[start - 1]) & 0xC0u) == 0x80u)
        --start;
    if (start == 0)
        return length;

    const auto lead = static_cast<unsigned char> (text[start - 1]);
    const std::size_t sequence = lead >= 0xF0u ? 4 : lead >= 0xE0u ? 3 : lead >= 0xC0u ? 2 : 1;
    return start - 1 + sequence > length ? start - 1 : length;
}

/** A record of the given type whose id is the hash of category and name; the name is cut
    to 127 bytes on a character boundary and always terminated (empty for null). */
inline Footer make (const char* name, std::uint32_t type, const char* category)
{
    Footer footer;
    footer.type = type;
    footer.id = hash (category, name);
    if (name != nullptr)
        std::memcpy (footer.name, name, cutLength (name, nameCapacity - 1));
    return footer;
}

/** The categories of the two kinds of exported plug-in. Only the export computes ids from
    them, so they fix the ids of every plug-in a user ever exported: never change them. */
constexpr const char* effectCategory = "works.vemra.vemra.effect";
constexpr const char* synthCategory = "works.vemra.vemra.synth";

inline Footer makeEffect (const char* name) { return make (name, effectType, effectCategory); }
inline Footer makeSynth (const char* name) { return make (name, synthType, synthCategory); }

inline bool valid (const Footer& footer)
{
    return std::memcmp (footer.signature, magic, sizeof (magic)) == 0 && footer.version == formatVersion
        && footer.size == footerSize && footer.id != 0 && std::memchr (footer.name, 0, nameCapacity) != nullptr;
}

/** Reads the record at the end of the file; true only for a valid one. */
inline bool read (const char* path, Footer& footer)
{
    if (path == nullptr || *path == 0)
        return false;

    std::FILE* file = std::fopen (path, "rb");
    if (file == nullptr)
        return false;

    const bool complete = std::fseek (file, -static_cast<long> (footerSize), SEEK_END) == 0
        && std::fread (&footer, 1, footerSize, file) == footerSize;
    std::fclose (file);
    return complete && valid (footer);
}

namespace detail
{
// Its address names the module this header is compiled into.
inline void moduleAnchor() {}
} // namespace detail

/** The full path of the module (shared object or program) that contains this code. False
    when it cannot be found or does not fit. */
inline bool currentModulePath (char* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return false;

#if defined(_WIN32)
    HMODULE module = nullptr;
    if (! ::GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR> (&detail::moduleAnchor), &module))
        return false;
    const DWORD length = ::GetModuleFileNameA (module, buffer, static_cast<DWORD> (capacity));
    return length > 0 && length < capacity;
#elif defined(__APPLE__)
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&detail::moduleAnchor), &info) == 0 || info.dli_fname == nullptr)
        return false;
    std::strncpy (buffer, info.dli_fname, capacity - 1);
    buffer[capacity - 1] = 0;
    return true;
#elif defined(__linux__)
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&detail::moduleAnchor), &info) == 0 || info.dli_fname == nullptr)
        return false;

    // The loader names a program by how it was started, which need not be a path.
    const char* named = std::strchr (info.dli_fname, '/') != nullptr ? info.dli_fname : "/proc/self/exe";
    char* resolved = ::realpath (named, nullptr);
    if (resolved == nullptr)
        return false;

    // A cut path would name another file.
    const std::size_t length = std::strlen (resolved);
    const bool fits = length < capacity;
    if (fits)
        std::memcpy (buffer, resolved, length + 1);
    std::free (resolved);
    return fits;
#else
    return false;
#endif
}

/** The running module's record, read once; the default (not valid) one when it has none. */
inline const Footer& current()
{
    static const Footer footer = [] {
        char path[1024];
        Footer record;
        if (! currentModulePath (path, sizeof (path)) || ! read (path, record))
            return Footer {};
        return record;
    }();
    return footer;
}

/** The running module's file name without folder and extension ("Pad.mk2" for
    /any/folder/Pad.mk2.so), found once; empty when the path cannot be found. */
inline const char* currentModuleName()
{
    struct Name
    {
        char text[nameCapacity] = {};
    };

    static const Name name = [] {
        Name found;
        char path[1024];
        if (! currentModulePath (path, sizeof (path)))
            return found;

        const char* base = path;
        for (const char* c = path; *c != 0; ++c)
            if (*c == '/' || *c == '\\')
                base = c + 1;

        std::memcpy (found.text, base, cutLength (base, nameCapacity - 1));
        if (char* stop = std::strrchr (found.text, '.'))
            *stop = 0;
        return found;
    }();
    return name.text;
}

/** The record's name when the running module has a valid record, else the fallback. */
inline const char* displayName (const char* fallback)
{
    const Footer& footer = current();
    return valid (footer) ? footer.name : fallback;
}

/** The id to present: the cached id when it is set; else the record's id; else the fallback
    applied to the module's name. Either of the latter is stored into the cache. Cache is a
    std::uint32_t or an atomic one (read and written once each). */
template <typename Cache, typename Fallback>
std::uint32_t resolve (Cache& cachedId, Fallback fallback)
{
    const std::uint32_t cached = cachedId;
    if (cached != 0)
        return cached;

    const Footer& footer = current();
    const std::uint32_t id = valid (footer) ? footer.id : static_cast<std::uint32_t> (fallback (currentModuleName()));
    cachedId = id;
    return id;
}
} // namespace VemraPluginIdentity

#if defined(__GNUC__)
 #pragma GCC visibility pop
#endif
