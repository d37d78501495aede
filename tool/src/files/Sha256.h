// SHA-256 for file identity, manifests and capsule checksums. The tool hashes every byte it
// carries several times, so it uses the system's cryptography library, which runs on the
// processor's SHA instructions where they exist.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarpo
{
class Sha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();

    Sha256 (const Sha256&) = delete;
    Sha256& operator= (const Sha256&) = delete;

    /** Adds bytes to the hash. */
    void update (const void* data, size_t size);

    /** The digest of everything added; the object must not be used afterwards. */
    Digest finish();

    /** The digest of the bytes in one call. */
    static Digest of (const void* data, size_t size);

    /** The digest as 64 lower-case hexadecimal digits. */
    static std::string hex (const Digest& digest);

private:
    void* context = nullptr;
};
} // namespace Tarpo
