// SHA-256 through OpenSSL's EVP interface.
#include "files/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace Tarpo
{
namespace
{
EVP_MD_CTX* contextOf (void* context) { return static_cast<EVP_MD_CTX*> (context); }
} // namespace

Sha256::Sha256() : context (EVP_MD_CTX_new())
{
    // Both fail only when memory runs out; that is an exception like any failed allocation.
    if (context == nullptr || EVP_DigestInit_ex (contextOf (context), EVP_sha256(), nullptr) != 1)
    {
        // OpenSSL frees a null context as a no-op, so this single call covers both kinds of
        // failure.
        EVP_MD_CTX_free (contextOf (context));
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free (contextOf (context)); }

void Sha256::update (const void* data, size_t size)
{
    // Empty input skips the call, so a null pointer with size 0 is accepted.
    if (size > 0 && EVP_DigestUpdate (contextOf (context), data, size) != 1)
        throw std::bad_alloc();
}

Sha256::Digest Sha256::finish()
{
    Digest digest {};
    unsigned int length = 0;

    // A length other than 32 is treated like a failure, so the returned array is always fully
    // written.
    if (EVP_DigestFinal_ex (contextOf (context), digest.data(), &length) != 1 || length != digest.size())
        throw std::bad_alloc();

    return digest;
}

Sha256::Digest Sha256::of (const void* data, size_t size)
{
    Sha256 hash;
    hash.update (data, size);
    return hash.finish();
}

std::string Sha256::hex (const Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (digest.size() * 2);

    for (const auto byte : digest)
    {
        // High nibble first: the byte 0xa7 gives "a7", so 32 bytes give 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}
} // namespace Tarpo
