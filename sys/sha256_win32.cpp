#include "sys/sha256.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <new>

namespace {

// Opened once for the process and never closed: opening the provider costs far more than a small file's hash.
BCRYPT_ALG_HANDLE sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? opened
                                                                                                         : nullptr;
    }();
    return provider;
}

bool hashInto(std::string_view bytes, UCHAR (&digest)[32]) {
    const BCRYPT_ALG_HANDLE provider = sha256Provider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!provider || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) return false;
    bool hashed = true;
    // BCryptHashData takes a ULONG count: a larger text goes in parts.
    for (std::size_t at = 0; hashed && at < bytes.size();) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        hashed = BCRYPT_SUCCESS(
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)), part, 0));
        at += part;
    }
    hashed = hashed && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    BCryptDestroyHash(hash);
    return hashed;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    UCHAR digest[32];
    if (!hashInto(bytes, digest)) throw std::bad_alloc();
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (const UCHAR b : digest)
        hex += {kDigits[b >> 4], kDigits[b & 15]};
    return hex;
}
